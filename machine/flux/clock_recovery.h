#pragma once
// Clock recovery: the bitcells a data separator makes of a track's flux, following the motor's
// drift and the jitter of the transitions, and finding the cell grid again after a stretch with
// no transitions to follow.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/flux/flux_track.h"

// How a phase-locked loop follows the transitions.
struct LoopSettings {
    double phase_gain = 0;     // the share of a phase error the cell grid moves by
    double frequency_gain = 0; // the share of the error per cell the clock moves by
    // After a run of more cells than MFM has (four) between two transitions, the loop has
    // nothing to follow: the clock moves this share of the way back to the nominal cell instead
    // of following the run's error. 0: the clock follows every run.
    double lock_return = 0;
};

// How a track is decoded: by two loops of different settings over the same revolutions, the
// second's cells decoded only when the first's leave a sector unsound; and whether a sector bad
// in every copy may be rebuilt from the majority of its copies' bytes when the CRC of the result
// is right.
struct DecoderSettings {
    LoopSettings first;
    LoopSettings second;
    bool second_decode = true;
    bool rebuild_from_majority = true;
};

// The decoder's own settings. The first loop corrects the grid's phase strongly, so that it
// finds a data field written by another drive (at another speed and phase) within the field's
// sync; the second corrects both gently, so that the jitter of a worn disk passes through it.
// Both pull the clock a fifth of the way back to the nominal cell after each run longer than
// MFM has, so that a weak area or a stretch of unformatted surface leaves the grid where the
// next field begins.
constexpr DecoderSettings quillet_decoder = {
    {0.4, 0.02, 0.2},
    {0.05, 0.005, 0.2},
    true,
    true,
};

// A track's cells as one loop recovered them: its revolutions one after the other as the disk
// turned, packed as BitcellTrack packs them.
struct LoopCells {
    std::vector<uint8_t> cells;
    size_t cell_count = 0;
    // Where each revolution's cells begin, and (last) where the last one ends.
    std::vector<size_t> revolution_starts;
    std::vector<RevolutionSpan> spans; // how much of a turn each revolution holds
};

// A track's cells as the decoder's loops recovered them from the same revolutions: passes[0] by
// the first loop, passes[1] by the second (left empty when the settings want no second decode).
struct RecoveredCells {
    DecoderSettings settings = quillet_decoder;
    LoopCells passes[2];
};

// One loop's state from one revolution to the next.
struct LoopState {
    double clock = 0; // the cell's length now, in ns; 0 before the first revolution
    double phase = 0; // time since the last transition's place on the cell grid
};

// The state of each of the decoder's loops.
struct ClockLoop {
    LoopState loops[2];
};

// Recovers the cells of every revolution of `track` into `recovered`, with the decoder's
// settings that `recovered` holds. Each revolution's nominal cell is the 2DD cell scaled by the
// revolution's index time (a drive turning faster or slower than 300 a minute); within it, a
// phase-locked loop follows the speed and the transitions.
void recover_cells(const FluxTrack& track, RecoveredCells& recovered);

// The same a revolution at a time, so that a track's flux need not be held whole: each
// revolution in the order the disk turned, then the end.
void recover_revolution(const FluxRevolution& revolution, ClockLoop& loop,
                        RecoveredCells& recovered);
void recover_end(RecoveredCells& recovered);

// One loop's recovery of one revolution, appended to `cells`.
void recover_loop_revolution(const FluxRevolution& revolution, const LoopSettings& settings,
                             LoopState& state, LoopCells& cells);
