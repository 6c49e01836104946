#pragma once
// Clock recovery: the bitcells a data separator makes of a track's flux, following the motor's
// drift and the jitter of the transitions.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/flux/flux_track.h"

// A track's cells, its revolutions one after the other as the disk turned, packed as
// BitcellTrack packs them.
struct RecoveredCells {
    std::vector<uint8_t> cells;
    size_t cell_count = 0;
    // Where each revolution's cells begin, and (last) where the last one ends.
    std::vector<size_t> revolution_starts;
};

// The loop's state from one revolution to the next.
struct ClockLoop {
    double clock = 0; // the cell's length now, in ns; 0 before the first revolution
    double phase = 0; // time since the last transition's place on the cell grid
};

// Recovers the cells of every revolution of `track` into `recovered`. Each revolution's nominal
// cell is the 2DD cell scaled by the revolution's index time (a drive turning faster or slower
// than 300 a minute); within it, a phase-locked loop follows the speed and the transitions.
void recover_cells(const FluxTrack& track, RecoveredCells& recovered);

// The same a revolution at a time, so that a track's flux need not be held whole: each
// revolution in the order the disk turned, then the end.
void recover_revolution(const FluxRevolution& revolution, ClockLoop& loop,
                        RecoveredCells& recovered);
void recover_end(RecoveredCells& recovered);
