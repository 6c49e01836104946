#pragma once
// The PC/AT BIOS disk services (INT 13h): whole 9-sector tracks. Results: 0, or the status.

#include <cstdint>

#include "platform/far_memory.h"

uint16_t at_read_track(uint16_t cylinder, uint16_t head, FarAddress buffer, uint8_t drive);
uint16_t at_write_track(uint16_t cylinder, uint16_t head, FarAddress buffer, uint8_t drive);
