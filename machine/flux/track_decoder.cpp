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

// The cells of one turn, whatever the drive's speed: a revolution's cells are sized by its turn.
constexpr double turn_cells = static_cast<double>(mfm_revolution_ns) / mfm_cell_ns;

// The ID fields found in one loop's cells, each placed in the revolution its sync begins in.
void place_found(const LoopCells& pass, int pass_number, std::vector<MfmIdCopy>& found,
                 std::vector<PlacedIdCopy>& placed) {
    const std::vector<size_t>& starts = pass.revolution_starts;
    for (MfmIdCopy& id : found) {
        const size_t revolution =
            static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), id.cell) -
                                starts.begin()) -
            1;
        const size_t length = starts[revolution + 1] - starts[revolution];
        double angle = length ? static_cast<double>(id.cell - starts[revolution]) / length : 0.0;
        // A part of a turn is placed from its index pulse by the cells a turn holds (its cells
        // are sized by the turn): before the pulse for the flux that ends at it.
        const RevolutionSpan span = revolution < pass.spans.size() ? pass.spans[revolution]
                                                                   : RevolutionSpan::index_to_index;
        if (span == RevolutionSpan::to_index) {
            angle = 1.0 - static_cast<double>(starts[revolution + 1] - id.cell) / turn_cells;
        } else if (span == RevolutionSpan::from_index) {
            angle = static_cast<double>(id.cell - starts[revolution]) / turn_cells;
        }
        placed.push_back(PlacedIdCopy{std::move(id), angle, pass_number});
    }
}

// Every ID field in one loop's cells, placed.
void place_copies(const LoopCells& pass, int pass_number, std::vector<PlacedIdCopy>& placed) {
    std::vector<MfmIdCopy> found;
    mfm_find_ids(pass.cells.data(), pass.cell_count, pass.cell_count, {}, found);
    place_found(pass, pass_number, found, placed);
}

bool all_sound(const std::vector<FluxSector>& sectors) {
    return std::all_of(sectors.begin(), sectors.end(), [](const FluxSector& sector) {
        return sector.status == FluxSectorStatus::sound;
    });
}

// The sectors from the first loop's ID fields, found in all its cells; when they leave a sector
// unsound, the second loop's copies join them.
std::vector<FluxSector> decode_with_first_found(const RecoveredCells& recovered,
                                                std::vector<MfmIdCopy>& first_found) {
    std::vector<PlacedIdCopy> placed;
    const bool rebuild = recovered.settings.rebuild_from_majority;
    place_found(recovered.passes[0], 0, first_found, placed);
    std::vector<FluxSector> sectors = choose_sectors(placed, rebuild);
    if (!recovered.settings.second_decode || all_sound(sectors)) {
        return sectors;
    }
    // The second loop's copies join the first's: a sector either reads sound is sound.
    place_copies(recovered.passes[1], 1, placed);
    return choose_sectors(placed, rebuild);
}

// True when the copies hold a sound one of every sector of the format (records 1 to
// format_sectors of this cylinder and head) and of every other ID among them: no revolution
// more can change what is chosen of them, since the first sound copy of a sector is its data.
bool every_sector_sound(const std::vector<MfmIdCopy>& copies, int cylinder, int head,
                        int format_sectors) {
    auto sound_copy_of = [&](const MfmIdCopy& id) {
        return std::any_of(copies.begin(), copies.end(), [&](const MfmIdCopy& copy) {
            return copy.cylinder == id.cylinder && copy.head == id.head &&
                   copy.record == id.record && copy.size_code == id.size_code && copy.has_data &&
                   copy.data_sound;
        });
    };
    for (int record = 1; record <= format_sectors; ++record) {
        const bool found = std::any_of(copies.begin(), copies.end(), [&](const MfmIdCopy& copy) {
            return copy.cylinder == cylinder && copy.head == head && copy.record == record;
        });
        if (!found) {
            return false;
        }
    }
    return std::all_of(copies.begin(), copies.end(), sound_copy_of);
}

} // namespace

std::vector<FluxSector> decode_recovered_cells(const RecoveredCells& recovered) {
    std::vector<MfmIdCopy> found;
    const LoopCells& first = recovered.passes[0];
    mfm_find_ids(first.cells.data(), first.cell_count, first.cell_count, {}, found);
    return decode_with_first_found(recovered, found);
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
    TrackDecoding decoding;
    return decode_source_track(source, cylinder, head, decoding, sectors, reason);
}

// The revolutions are recovered one at a time, and after each the first loop's cells are
// searched on up to the first field they do not hold whole yet (one that runs on past the
// index); when the fields found hold a sound copy of every sector, the rest are not decoded.
// The search goes on where it stopped, so that the cells are searched once however it ends.
FluxOutcome decode_source_track(FluxSource& source, int cylinder, int head, TrackDecoding& decoding,
                                std::vector<FluxSector>& sectors, std::string& reason) {
    sectors.clear();
    decoding.revolutions_decoded = 0;
    RecoveredCells recovered;
    ClockLoop loop;
    MfmSearch search;
    search.stop_short = true;
    std::vector<MfmIdCopy> first_found; // the first loop's fields up to where search stands
    bool enough = false;
    bool bitstream = false;
    TrackTaker take;
    take.revolution = [&](const FluxRevolution& revolution) {
        if (enough) {
            return;
        }
        recover_revolution(revolution, loop, recovered);
        ++decoding.revolutions_decoded;
        const LoopCells& first = recovered.passes[0];
        if (decoding.format_sectors <= 0 || !search.resumable) {
            return;
        }
        mfm_search_ids(search, first.cells.data(), first.cell_count, first.cell_count, {},
                       first_found);
        enough = search.resumable &&
                 every_sector_sound(first_found, cylinder, head, decoding.format_sectors);
    };
    take.cells = [&](const BitcellTrack& cells) {
        sectors = decode_bitcell_track(cells);
        bitstream = true;
    };
    take.wants_more = [&] { return !enough; };
    take.whole_turns = decoding.whole_turns;
    const FluxOutcome outcome = source.read_track(cylinder, head, take, reason);
    if (outcome != FluxOutcome::done) {
        sectors.clear();
        return outcome;
    }
    if (bitstream) {
        return outcome;
    }
    recover_end(recovered);
    if (!enough) {
        const LoopCells& first = recovered.passes[0];
        if (!search.resumable) {
            search = MfmSearch{};
            first_found.clear();
        }
        search.stop_short = false; // the cells are whole: what they cut off is passed by
        mfm_search_ids(search, first.cells.data(), first.cell_count, first.cell_count, {},
                       first_found);
    }
    sectors = decode_with_first_found(recovered, first_found);
    return outcome;
}
