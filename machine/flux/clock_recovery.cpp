// Clock recovery by a phase-locked loop over the intervals between transitions.
//
// Each interval is rounded to a whole number of cells of the loop's clock; what is left over
// (the phase error) moves the cell grid part of the way towards the transition and the clock a
// little towards the period the transitions keep. The grid follows slow drift and lets each
// transition's own jitter pass: a transition that is late does not make the next one late.

#include "machine/flux/clock_recovery.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "machine/flux/mfm.h"

namespace {

// How far from the revolution's nominal cell the clock may wander.
constexpr double clock_range = 0.10;
// A longer silence (an unformatted stretch, a capture's overflow) still counts its cells, but no
// more than this many at a time, so that a damaged capture cannot make the cells unbounded.
constexpr uint64_t longest_run_cells = 4096;
// No drive turns a revolution of more cells than this (four 2DD turns): a damaged capture's
// revolution is cut there, so that a track's cells stay bounded by its revolutions.
constexpr size_t most_cells_per_revolution = 4 * mfm_revolution_ns / mfm_cell_ns;

// 1 / n for the runs MFM has (2 to 4 cells) and a few more: a division less per transition.
constexpr double reciprocals[] = {0,       1,       1.0 / 2, 1.0 / 3, 1.0 / 4,
                                  1.0 / 5, 1.0 / 6, 1.0 / 7, 1.0 / 8};

// The longest run MFM has between two transitions, in cells.
constexpr uint64_t longest_mfm_run = 4;

void append_cells(LoopCells& recovered, uint64_t zeros) {
    const size_t one = recovered.cell_count + zeros;
    if (one / 8 >= recovered.cells.size()) {
        recovered.cells.resize(std::max<size_t>(one / 8 + 1, recovered.cells.size() * 2), 0);
    }
    recovered.cells[one / 8] |= static_cast<uint8_t>(0x80 >> (one % 8));
    recovered.cell_count = one + 1;
}

// The cell of a revolution whose index time is index_ns; an index time far from any drive's
// (a capture's missing or damaged index) leaves the nominal cell.
double nominal_cell_ns(const FluxRevolution& revolution) {
    const double ratio = static_cast<double>(revolution.index_ns) / mfm_revolution_ns;
    if (ratio < 0.5 || ratio > 2.0) {
        return mfm_cell_ns;
    }
    return mfm_cell_ns * ratio;
}

} // namespace

namespace {

// Loops of these settings over one revolution, stepping through its intervals together: neither
// waits on the other's arithmetic, so a second loop costs little more time than one. Each
// loop's clock and phase are locals, so that they stay in registers while the cells' bytes are
// written.
template <size_t loops>
void run_loops(const FluxRevolution& revolution, const LoopSettings* const (&settings)[loops],
               LoopState* const (&states)[loops], LoopCells* const (&recovered)[loops]) {
    const double nominal = nominal_cell_ns(revolution);
    const double slowest = nominal * (1 + clock_range);
    const double fastest = nominal * (1 - clock_range);
    double clock[loops];
    double phase[loops];
    double kept_phase[loops];
    double frequency_gain[loops];
    double lock_return[loops];
    size_t revolution_end[loops];
    for (size_t n = 0; n < loops; ++n) {
        recovered[n]->revolution_starts.push_back(recovered[n]->cell_count);
        recovered[n]->spans.push_back(revolution.span);
        clock[n] = std::clamp(states[n]->clock == 0 ? nominal : states[n]->clock, fastest, slowest);
        phase[n] = states[n]->phase;
        kept_phase[n] = 1 - settings[n]->phase_gain;
        frequency_gain[n] = settings[n]->frequency_gain;
        lock_return[n] = settings[n]->lock_return;
        revolution_end[n] = recovered[n]->cell_count + most_cells_per_revolution;
    }
    for (uint32_t interval : revolution.intervals_ns) {
        for (size_t n = 0; n < loops; ++n) {
            if (recovered[n]->cell_count >= revolution_end[n]) {
                continue;
            }
            const double elapsed = interval + phase[n];
            // Truncation rounds here: elapsed / clock + 0.5 is never below 0.
            const uint64_t whole = static_cast<uint64_t>(elapsed / clock[n] + 0.5);
            if (whole < 1) {
                // A transition too close to the last to be a cell of its own: it moves nothing.
                phase[n] = elapsed;
                continue;
            }
            const double error = elapsed - static_cast<double>(whole) * clock[n];
            append_cells(*recovered[n], std::min<uint64_t>(whole - 1, longest_run_cells));
            if (whole > longest_mfm_run && lock_return[n] > 0) {
                // Lock is lost: what the run's length says of the clock is not to be trusted.
                clock[n] += (nominal - clock[n]) * lock_return[n];
            } else {
                const double per_cell = whole < std::size(reciprocals)
                                            ? error * reciprocals[whole]
                                            : error / static_cast<double>(whole);
                clock[n] = std::clamp(clock[n] + frequency_gain[n] * per_cell, fastest, slowest);
            }
            phase[n] = error * kept_phase[n];
        }
    }
    for (size_t n = 0; n < loops; ++n) {
        states[n]->clock = clock[n];
        states[n]->phase = phase[n];
    }
}

} // namespace

void recover_loop_revolution(const FluxRevolution& revolution, const LoopSettings& settings,
                             LoopState& state, LoopCells& recovered) {
    run_loops<1>(revolution, {&settings}, {&state}, {&recovered});
}

void recover_revolution(const FluxRevolution& revolution, ClockLoop& loop,
                        RecoveredCells& recovered) {
    const DecoderSettings& settings = recovered.settings;
    if (!settings.second_decode) {
        recover_loop_revolution(revolution, settings.first, loop.loops[0], recovered.passes[0]);
        return;
    }
    run_loops<2>(revolution, {&settings.first, &settings.second}, {&loop.loops[0], &loop.loops[1]},
                 {&recovered.passes[0], &recovered.passes[1]});
}

void recover_end(RecoveredCells& recovered) {
    for (LoopCells& pass : recovered.passes) {
        pass.revolution_starts.push_back(pass.cell_count);
        pass.cells.resize(pass.cell_count / 8 + 1);
    }
}

void recover_cells(const FluxTrack& track, RecoveredCells& recovered) {
    const DecoderSettings settings = recovered.settings;
    recovered = RecoveredCells{};
    recovered.settings = settings;
    ClockLoop loop;
    for (const FluxRevolution& revolution : track.revolutions) {
        recover_revolution(revolution, loop, recovered);
    }
    recover_end(recovered);
}
