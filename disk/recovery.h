#pragma once
// Sector-by-sector recovery of a track whose whole transfer failed: every sector that can be
// moved is moved, every one that cannot is named on the standard error stream, and when reading
// it is marked in the track buffer and in the error map.

#include <cstdint>

#include "disk/disk_format.h"

constexpr int error_map_bytes = total_sectors(disk_2dd9);

// The first bytes of the slot of a sector that could not be read; its error code follows.
constexpr char unreadable_mark[] = "_ErrSec_";
constexpr int unreadable_mark_length = sizeof unreadable_mark - 1;

// What fills a sector's slot before it is read, repeated over its 512 bytes: the bytes after
// the mark of a sector that delivered no data.
constexpr char unread_fill[] = "_NoData_";
constexpr int unread_fill_length = sizeof unread_fill - 1;

// The V command's error map, one error code per disk sector; nullptr outside that command.
extern uint8_t* error_map;

// The error code of an INT 13h status, and of a DISK-BIOS status (by its high nibble).
uint8_t at_error_code(uint8_t status);
uint8_t pc98_error_code(uint8_t status);

// One sector read into its slot of buffer ((sector - 1) x 512 bytes on) with the BIOS's usual
// attempts: three INT 13h calls, or one DISK-BIOS READ DATA with its own retries. 0 when it
// read; else the INT 13h status of the last attempt, or FF00h plus the DISK-BIOS status.
uint8_t at_read_sector_in_slot(uint16_t cylinder, uint16_t head, uint16_t sector, uint8_t* buffer,
                               uint8_t drive);
uint16_t pc98_read_sector_in_slot(uint16_t cylinder, uint16_t head, uint16_t sector,
                                  uint8_t* buffer);

// Each gives the number of sectors that could not be moved.
int at_recover_read_track(uint16_t cylinder, uint16_t head, uint8_t* buffer, uint8_t drive);
int at_recover_write_track(uint16_t cylinder, uint16_t head, uint8_t* buffer, uint8_t drive);
int pc98_recover_read_track(uint16_t cylinder, uint16_t head, uint8_t* buffer);
int pc98_recover_write_track(uint16_t cylinder, uint16_t head, uint8_t* buffer);
