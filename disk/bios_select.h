#pragma once
// The disk BIOS that the options chose (Settings.disk_bios): the one place where the way to the
// disk is picked. Identifying the disk, whole-track transfers, single sectors and the recovery
// of a track, each through that BIOS, and the status of each as the copy commands act on it.

#include <cstdint>

#include "disk/disk_format.h"
#include "disk/track_sectors.h"
#include "host/far_memory.h"

enum TransferStatus : int16_t {
    XFER_OK = 0,        // the whole track moved
    XFER_NOT_READY = 1, // not ready, time-out or write protection: the command gives up
    XFER_ERROR = 2,     // any other error: the track is transferred again sector by sector
};

// What the disk in the drive is, as the chosen BIOS senses it.
enum SensedDisk : int16_t {
    SENSED_MSX = 0,       // a disk of one of the MSX formats, 9 or 8 sectors a track
    SENSED_2HD = 2,       // PC/AT only: more sectors a track than 2DD holds
    SENSED_NOT_READY = 3, // PC/AT only: a probe found the drive not ready
};

// The status of a PC-98 layer result (0, or FF00h plus the DISK-BIOS status).
TransferStatus pc98_transfer_status(uint16_t result, bool writing);

// The status of a PC/AT layer result (0, or the INT 13h status).
TransferStatus at_transfer_status(uint16_t result, bool writing);

// True when the options chose a disk BIOS (/98 or /AT) rather than DOS.
bool disk_bios_chosen();

// Identifies the drive and the disk in it through the chosen BIOS (the PC/AT one unless /98):
// its sectors a track, then its format (sense_disk_format). For a disk of an MSX format it
// stores the format in *format and disk_in_drive, sets the geometry of the rest of the command
// (track_length, and the PC/AT path's sectors a track) and prints the line that names the
// format, then the line that names the BIOS. SENSED_2HD and SENSED_NOT_READY set and print
// nothing. With /98 a drive or medium that cannot be copied ends the program with its own
// message (pc98_check_drive).
SensedDisk identify_disk(uint8_t drive, const MsxFormat** format);

// The disk put in at the prompt of a multi-disk run, sensed as identify_disk sensed the first,
// printing nothing and keeping the geometry and disk_in_drive; its format goes into *format.
// With /98 any medium but 2DD ends the program with the message identify_disk would have
// printed for it (pc98_sense_next_disk).
SensedDisk sense_next_disk(uint8_t drive, const MsxFormat** format);

// Reads one whole track into the buffer (track_length bytes, sector 1 first).
TransferStatus read_track(uint16_t cylinder, uint16_t head, FarAddress buffer, uint8_t drive);

// Writes the first track_length bytes of the buffer as one whole track.
TransferStatus write_track(uint16_t cylinder, uint16_t head, FarAddress buffer, uint8_t drive);

// Reads sector `sector` (1 on) of a cylinder and head into its slot of buffer ((sector - 1) x
// 512 bytes on) with the BIOS's usual attempts. XFER_OK when it read; XFER_NOT_READY when the
// drive stopped answering; XFER_ERROR for any other failure. The slot holds the sector only for
// XFER_OK. With DOS (or any value that names no BIOS) nothing is read: XFER_NOT_READY.
TransferStatus read_sector_in_slot(uint16_t cylinder, uint16_t head, uint16_t sector,
                                   uint8_t* buffer, uint8_t drive);

// Reads the track again one sector at a time, marking the sectors that cannot be read. Gives
// the number of those sectors.
int recover_read_track(uint16_t cylinder, uint16_t head, uint8_t* buffer, uint8_t drive);

// Writes the track again one sector at a time, reporting the sectors that cannot be written.
// Gives those sectors.
TrackSectors recover_write_track(uint16_t cylinder, uint16_t head, uint8_t* buffer, uint8_t drive);
