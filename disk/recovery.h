#pragma once
// Sector-by-sector recovery of a track whose whole transfer failed: every sector that can be
// moved is moved, every one that cannot is named on the standard error stream, and when reading
// it is marked in the track buffer and in the error map (disk/error_map.h).

#include <cstdint>

#include "disk/track_sectors.h"

// One sector read into its slot of buffer ((sector - 1) x 512 bytes on) with the BIOS's usual
// attempts: three INT 13h calls, or one DISK-BIOS READ DATA with its own retries. 0 when it
// read; else the INT 13h status of the last attempt, or FF00h plus the DISK-BIOS status.
uint8_t at_read_sector_in_slot(uint16_t cylinder, uint16_t head, uint16_t sector, uint8_t* buffer,
                               uint8_t drive);
uint16_t pc98_read_sector_in_slot(uint16_t cylinder, uint16_t head, uint16_t sector,
                                  uint8_t* buffer);

// Each gives the number of sectors that could not be read.
int at_recover_read_track(uint16_t cylinder, uint16_t head, uint8_t* buffer, uint8_t drive);
int pc98_recover_read_track(uint16_t cylinder, uint16_t head, uint8_t* buffer);

// Each gives the sectors that could not be written.
TrackSectors at_recover_write_track(uint16_t cylinder, uint16_t head, uint8_t* buffer,
                                    uint8_t drive);
TrackSectors pc98_recover_write_track(uint16_t cylinder, uint16_t head, uint8_t* buffer);
