#pragma once
// The PC-98 DISK-BIOS (INT 1Bh): READ ID, READ DATA, WRITE DATA, and whole-track transfers
// on the unit that drive identification found. Results: 0 for success, FF00h plus the BIOS
// status for a failure.

#include <cstdint>

#include "disk/disk_format.h"

#include "host/far_memory.h"

enum Pc98Media : int16_t {
    PC98MEDIA_NONE = -1,
    PC98MEDIA_2HD = 0,
    PC98MEDIA_2DD9 = 1,
    PC98MEDIA_2DD8 = 2,
};

// Mode bits: the high nibble of the command byte.
constexpr uint8_t PC98_MODE_MULTI_TRACK = 0x80;
constexpr uint8_t PC98_MODE_MFM = 0x40;
constexpr uint8_t PC98_MODE_RETRY = 0x20;
constexpr uint8_t PC98_MODE_SEEK = 0x10;

// MFM, with the BIOS's retries and its own seek: the mode of every transfer the copies make, of
// a whole track or of one sector, and of a READ ID in MFM.
constexpr uint8_t PC98_MFM_MODE = PC98_MODE_MFM | PC98_MODE_RETRY | PC98_MODE_SEEK;

// The length code (N) of a 512-byte sector.
constexpr uint16_t PC98_LENGTH_CODE_512 = 2;

// The unit and medium of the command, set by pc98_check_drive before the first transfer.
extern uint16_t pc98_daua;
extern int16_t pc98_media;

// The sectors a track of that medium, as the format of that many: the 8-sector 2DD one for
// PC98MEDIA_2DD8, else the 9-sector one.
const MsxFormat& pc98_medium_format();

// The bytes one whole-track transfer moves: 4608 or 4096.
extern uint16_t track_length;

// READ ID on a cylinder and head. On success stores the ID's C, H, R and N; on failure
// stores nothing.
uint16_t pc98_read_id(uint8_t mode, uint16_t daua, uint16_t cylinder, uint16_t head,
                      uint16_t* id_cylinder, uint16_t* id_head, uint16_t* id_sector,
                      uint16_t* id_length);

// READ DATA of byte_count bytes from a sector on.
uint16_t pc98_read_data(uint8_t mode, uint16_t daua, uint16_t byte_count, uint16_t cylinder,
                        uint16_t head, uint16_t sector, uint16_t length_code, FarAddress buffer);

// WRITE DATA of byte_count bytes from a sector on.
uint16_t pc98_write_data(uint8_t mode, uint16_t daua, uint16_t byte_count, uint16_t cylinder,
                         uint16_t head, uint16_t sector, uint16_t length_code, FarAddress buffer);

// One whole track of the medium in pc98_daua, read in one READ DATA.
uint16_t pc98_read_track(uint16_t cylinder, uint16_t head, FarAddress buffer);

// One whole track written in one WRITE DATA.
uint16_t pc98_write_track(uint16_t cylinder, uint16_t head, FarAddress buffer);
