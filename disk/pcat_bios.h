#pragma once
// The PC/AT BIOS disk services (INT 13h): whole tracks of at_sectors_per_track sectors, and
// single sectors with the path's own attempts. Results: 0, or the status.

#include <cstdint>

#include "host/far_memory.h"

// Sectors a track holds on the disk being copied: 9, or 8 once at_sense_media found an
// 8-sector disk. Both the whole-track calls and the recovery use it.
extern uint16_t at_sectors_per_track;

uint16_t at_read_track(uint16_t cylinder, uint16_t head, FarAddress buffer, uint8_t drive);
uint16_t at_write_track(uint16_t cylinder, uint16_t head, FarAddress buffer, uint8_t drive);

// One sector into or from the 512 bytes at slot, the identical call made up to three times while
// it fails, since the BIOS makes no retry of its own. 0, or the status (AH) of the last attempt.
uint8_t at_read_sector(uint16_t cylinder, uint16_t head, uint16_t sector, FarAddress slot,
                       uint8_t drive);
uint8_t at_write_sector(uint16_t cylinder, uint16_t head, uint16_t sector, FarAddress slot,
                        uint8_t drive);
