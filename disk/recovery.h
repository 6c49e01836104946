#pragma once
// Sector-by-sector recovery of a track whose whole transfer failed: every sector that can be
// moved is moved, every one that cannot is named on the standard error stream, and when reading
// it is marked in the track buffer and in the error map.

#include <cstdint>

#include "disk/disk_format.h"

constexpr int error_map_bytes = total_sectors(disk_2dd9);

// The V command's error map, one error code per disk sector; nullptr outside that command.
extern uint8_t* error_map;

// The error code of an INT 13h status, and of a DISK-BIOS status (by its high nibble).
uint8_t at_error_code(uint8_t status);
uint8_t pc98_error_code(uint8_t status);

// Each gives the number of sectors that could not be moved.
int at_recover_read_track(uint16_t cylinder, uint16_t head, uint8_t* buffer, uint8_t drive);
int at_recover_write_track(uint16_t cylinder, uint16_t head, uint8_t* buffer, uint8_t drive);
int pc98_recover_read_track(uint16_t cylinder, uint16_t head, uint8_t* buffer);
int pc98_recover_write_track(uint16_t cylinder, uint16_t head, uint8_t* buffer);
