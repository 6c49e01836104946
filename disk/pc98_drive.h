#pragma once
// PC-98 drive identification: a drive letter's DA/UA from the system, the device class and
// density through which its medium answers, and the medium's class.

#include <cstdint>

#include "disk/disk_format.h"
#include "disk/pc98_bios.h"

// The DA/UA the system's drive table holds for a drive index (0 = A).
uint8_t pc98_drive_daua(uint8_t drive);

// Up to six READ IDs over three DA/UAs and two densities. Gives the last one's result; stores
// its DA/UA and density flag (40h MFM, 0 FM), and the length code when one answered.
uint16_t pc98_probe_id(uint16_t unit, uint16_t cylinder, uint16_t head, uint16_t* daua,
                       uint16_t* density, uint16_t* length_code);

// The class of the medium in a unit; stores the DA/UA that answered unless none did.
Pc98Media pc98_sense_media(uint16_t unit, uint16_t* daua);

// Returns only for a medium of 9 or 8 sectors a track in one of the MSX formats, after setting
// pc98_daua, pc98_media, disk_in_drive (sense_disk_format) and track_length, and printing the
// line that names the format ("1DD 9 sector formated."); otherwise prints its message and ends
// the program with status 1.
void pc98_check_drive(uint8_t drive);

// The medium put into the unit of pc98_check_drive at a prompt for the next disk, sensed as the
// first one was but printing nothing, after setting
// pc98_daua to the DA/UA it answered through; any other medium ends the program with status 1
// and the message pc98_check_drive would have printed for it. Gives its format, leaving
// disk_in_drive as it was.
const MsxFormat& pc98_sense_next_disk();
