#pragma once
// What a copy through a disk BIOS records of a sector it could not read, in the three places the
// record goes: the error map (one error code per disk sector), the sector's slot in the track
// buffer and so in the virtual disk file (the "_ErrSec_" mark, then the code), and the error
// image written from the map (one byte per sector: 0Fh where no failure was recorded, otherwise
// the code with its lowest bit cleared). The one home of the codes, the marks and the bytes; the
// error image file itself is image/error_image.h. Here, below the commands, because the recovery
// of disk/ marks the sectors while it reads them.

#include <cstdint>

#include "disk/disk_format.h"

// The error codes of a sector, named by the failure each stands for.
constexpr uint8_t error_code_none = 0;
constexpr uint8_t error_code_write_protected = 1;
constexpr uint8_t error_code_not_ready = 2;
constexpr uint8_t error_code_crc = 4;
constexpr uint8_t error_code_seek = 6;
constexpr uint8_t error_code_sector_missing = 8;
constexpr uint8_t error_code_bad_command = 10;
constexpr uint8_t error_code_write_fault = 11;
constexpr uint8_t error_code_other = 12;

// The error code of an INT 13h status, and of a DISK-BIOS status (by its high nibble).
uint8_t at_error_code(uint8_t status);
uint8_t pc98_error_code(uint8_t status);

// One entry per sector of the largest format (2DD 9 sector); a smaller disk leaves the entries
// past its last sector unused, so its error image has 0Fh there.
constexpr int error_map_bytes = largest_disk_sectors;

// The V command's error map, one error code per disk sector; nullptr outside that command.
extern uint8_t* error_map;

// The first bytes of the slot of a sector that could not be read; its error code follows.
constexpr char unreadable_mark[] = "_ErrSec_";
constexpr int unreadable_mark_length = sizeof unreadable_mark - 1;

// What fills a sector's slot before it is read, repeated over its 512 bytes: the bytes after
// the mark of a sector that delivered no data.
constexpr char unread_fill[] = "_NoData_";
constexpr int unread_fill_length = sizeof unread_fill - 1;

// The error image's byte of a sector where no failure was recorded.
constexpr uint8_t error_image_sound = 0x0F;

// The error image's byte of an error code.
constexpr uint8_t error_image_byte(uint8_t code) {
    return code == error_code_none ? error_image_sound : static_cast<uint8_t>(code & 0xFE);
}
