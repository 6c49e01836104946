// Decoding a track: cells, then fields, then the sectors chosen from their copies.

#include "machine/flux/track_decoder.h"

#include <algorithm>

#include "machine/flux/clock_recovery.h"
#include "machine/flux/mfm.h"
#include "machine/flux/sector_choice.h"

namespace {

// The track's cells twice over, so that a search can run past the end into the beginning.
std::vector<uint8_t> cells_twice_round(const BitcellTrack& track) {
    const size_t count = track.cell_count;
    std::vector<uint8_t> twice((2 * count + 7) / 8, 0);
    std::copy(track.cells.begin(), track.cells.begin() + (count + 7) / 8, twice.begin());
    if (count % 8 == 0) {
        std::copy(track.cells.begin(), track.cells.begin() + count / 8, twice.begin() + count / 8);
        return twice;
    }
    for (size_t cell = 0; cell < count; ++cell) {
        if (track.cells[cell / 8] & (0x80 >> cell % 8)) {
            const size_t at = count + cell;
            twice[at / 8] |= static_cast<uint8_t>(0x80 >> at % 8);
        }
    }
    return twice;
}

} // namespace

std::vector<FluxSector> decode_flux_track(const FluxTrack& track) {
    return decode_flux_track(track, quillet_decoder);
}

std::vector<FluxSector> decode_flux_track(const FluxTrack& track, const DecoderSettings& settings) {
    RecoveredCells recovered;
    recovered.settings = settings;
    recover_cells(track, recovered);
    return decode_recovered_cells(recovered);
}

namespace {

// Every ID field in one loop's cells, placed in the revolution its sync begins in.
void place_copies(const LoopCells& pass, int pass_number, std::vector<PlacedIdCopy>& placed) {
    std::vector<MfmIdCopy> found;
    mfm_find_ids(pass.cells.data(), pass.cell_count, pass.cell_count, {}, found);
    const std::vector<size_t>& starts = pass.revolution_starts;
    for (MfmIdCopy& id : found) {
        const size_t revolution =
            static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), id.cell) -
                                starts.begin()) -
            1;
        const size_t length = starts[revolution + 1] - starts[revolution];
        const double angle =
            length ? static_cast<double>(id.cell - starts[revolution]) / length : 0.0;
        placed.push_back(PlacedIdCopy{std::move(id), angle, pass_number});
    }
}

bool all_sound(const std::vector<FluxSector>& sectors) {
    return std::all_of(sectors.begin(), sectors.end(), [](const FluxSector& sector) {
        return sector.status == FluxSectorStatus::sound;
    });
}

} // namespace

std::vector<FluxSector> decode_recovered_cells(const RecoveredCells& recovered) {
    std::vector<PlacedIdCopy> placed;
    const bool rebuild = recovered.settings.rebuild_from_majority;
    place_copies(recovered.passes[0], 0, placed);
    std::vector<FluxSector> sectors = choose_sectors(placed, rebuild);
    if (!recovered.settings.second_decode || all_sound(sectors)) {
        return sectors;
    }
    // The second loop's copies join the first's: a sector either reads sound is sound.
    place_copies(recovered.passes[1], 1, placed);
    return choose_sectors(placed, rebuild);
}

std::vector<FluxSector> decode_bitcell_track(const BitcellTrack& track) {
    if (track.cell_count == 0 || track.cells.size() < (track.cell_count + 7) / 8) {
        return {};
    }
    const std::vector<uint8_t> twice = cells_twice_round(track);
    std::vector<WeakRange> weak = track.weak;
    for (const WeakRange& range : track.weak) {
        weak.push_back(WeakRange{range.first_cell + track.cell_count, range.cell_count});
    }
    std::vector<MfmIdCopy> found;
    mfm_find_ids(twice.data(), 2 * track.cell_count, track.cell_count, weak, found);
    std::vector<PlacedIdCopy> placed;
    for (MfmIdCopy& id : found) {
        const double angle = static_cast<double>(id.cell) / track.cell_count;
        placed.push_back(PlacedIdCopy{std::move(id), angle, 0});
    }
    return choose_sectors(placed, quillet_decoder.rebuild_from_majority);
}

FluxOutcome decode_source_track(FluxSource& source, int cylinder, int head,
                                std::vector<FluxSector>& sectors, std::string& reason) {
    sectors.clear();
    RecoveredCells recovered;
    ClockLoop loop;
    bool bitstream = false;
    TrackTaker take;
    take.revolution = [&](const FluxRevolution& revolution) {
        recover_revolution(revolution, loop, recovered);
    };
    take.cells = [&](const BitcellTrack& cells) {
        sectors = decode_bitcell_track(cells);
        bitstream = true;
    };
    const FluxOutcome outcome = source.read_track(cylinder, head, take, reason);
    if (outcome != FluxOutcome::done) {
        sectors.clear();
        return outcome;
    }
    if (!bitstream) {
        recover_end(recovered);
        sectors = decode_recovered_cells(recovered);
    }
    return outcome;
}
