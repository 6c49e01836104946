#pragma once
// Reading back what a command has just written (option /V): every sector that differs from what
// was written, or cannot be read back, is named on the standard error stream as
// "Verify Error in sector N." by its logical sector number on the disk. Nothing here ends the
// program; the caller decides the run's status from the count. A read-back that finds the
// drive not ready (the disk taken out, the device gone) names no sector: the caller ends the run
// as it does for a write that finds it so.

#include <cstdint>

#include "disk/track_sectors.h"

// What a verification gives when the drive is not ready.
constexpr int verify_not_ready = -1;

// Reads a track just written through the disk BIOS of the options back into readback (at least
// track_length bytes) and compares it with the first track_length bytes of written. A track that
// cannot be read back whole is read again one sector at a time. Gives the number of sectors that
// failed, and adds them to *failed; or verify_not_ready.
int verify_track(uint16_t cylinder, uint16_t head, const uint8_t* written, uint8_t* readback,
                 uint8_t drive, TrackSectors* failed);

// Reads count logical sectors from start back through DOS into readback (count x 512 bytes) and
// compares them with written; when the run cannot be read back whole, each sector is read on
// its own. Gives the sectors that failed, or verify_not_ready.
int verify_dos_sectors(const uint8_t* written, uint8_t* readback, uint8_t drive_number,
                       uint16_t count, uint32_t start);
