// A data field is the ID field's before it only where a 2DD track can have it: the MSX layout's
// gap of 22 x 4E and 12 x 00, within the margin controllers allow (a WD179x looks for the data
// mark for 43 bytes past the ID field, a 765 takes it from 32 bytes on). Flux lost between one
// sector's ID and the next sector's data must not give the first sector the second's data.

#include <algorithm>
#include <gtest/gtest.h>

#include "machine/flux/mfm_encoder.h"
#include "machine/flux/track_decoder.h"
#include "tests/flux/fixtures/mfm_track_writer.h"
#include "tests/flux/flux_fixture.h"

namespace {

constexpr size_t shortened = 3; // the sector whose ID is followed by another gap

std::vector<MfmSectorWrite> sectors_of(const TrackLayout& layout) {
    std::vector<MfmSectorWrite> sectors;
    for (const SectorLayout& sector : layout.sectors) {
        sectors.push_back({sector.cylinder, sector.head, sector.record, sector.size_code,
                           sector.deleted, sector.data});
    }
    return sectors;
}

// The track's bytes with those from the end of one sector's ID field up to the first sync of the
// data field at `data_at` replaced by a gap of gap_bytes: 4E, then 12 x 00 before the sync.
BitcellTrack with_gap(MfmTrackBytes track, size_t sector, size_t data_at, size_t gap_bytes) {
    const size_t id_end = track.id_fields[sector] + mfm_id_field_bytes;
    std::vector<uint8_t> gap(gap_bytes, track_gap_byte);
    std::fill(gap.end() - std::min(gap_bytes, track_sync_gap_bytes), gap.end(), 0x00);
    track.bytes.erase(track.bytes.begin() + id_end, track.bytes.begin() + data_at);
    track.sync.erase(track.sync.begin() + id_end, track.sync.begin() + data_at);
    track.bytes.insert(track.bytes.begin() + id_end, gap.begin(), gap.end());
    track.sync.insert(track.sync.begin() + id_end, gap.size(), false);
    return mfm_cells(track);
}

const FluxSector* sector_of(const std::vector<FluxSector>& sectors, int record) {
    for (const FluxSector& sector : sectors) {
        if (sector.record == record) {
            return &sector;
        }
    }
    return nullptr;
}

// The rest of the track reads as written.
void expect_others_sound(const std::vector<FluxSector>& sectors, const TrackLayout& layout,
                         std::initializer_list<int> except) {
    for (const SectorLayout& written : layout.sectors) {
        if (std::find(except.begin(), except.end(), written.record) != except.end()) {
            continue;
        }
        const FluxSector* read = sector_of(sectors, written.record);
        ASSERT_NE(read, nullptr) << int{written.record};
        EXPECT_EQ(read->status, FluxSectorStatus::sound) << int{written.record};
        EXPECT_TRUE(read->data == written.data) << int{written.record};
    }
}

class LostFlux : public testing::TestWithParam<size_t> {};

// The flux from a sector's ID to the next sector's data field is gone, leaving gap_bytes between
// them: the next sector's data is no data of this one, which has none; the next has no ID.
TEST_P(LostFlux, TheNextSectorsDataIsNotTakenForThisOnesOutsideTheGap) {
    const TrackLayout layout = layout_from_image(test_image(9), 9, 12, 1);
    const MfmTrackBytes track = mfm_track_bytes(sectors_of(layout));
    const std::vector<FluxSector> sectors = decode_bitcell_track(
        with_gap(track, shortened, track.data_fields[shortened + 1], GetParam()));
    const FluxSector* cut = sector_of(sectors, static_cast<int>(shortened + 1));
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->status, FluxSectorStatus::no_data_mark);
    EXPECT_EQ(sector_of(sectors, static_cast<int>(shortened + 2)), nullptr);
    expect_others_sound(sectors, layout, {shortened + 1, shortened + 2});
}

// Nearer than a controller takes, and beyond the 43 bytes it looks for the mark through (the
// earlier decoder took anything up to 64 bytes).
INSTANTIATE_TEST_SUITE_P(GapBytes, LostFlux, testing::Values(0, 12, 20, 28, 41, 50, 63, 100),
                         [](const auto& info) { return std::to_string(info.param); });

class OwnGap : public testing::TestWithParam<size_t> {};

// A sector's own data field a little nearer or further than the layout puts it, as a write
// splice or another formatter leaves it: still its data.
TEST_P(OwnGap, ADataFieldWithinTheGapControllersAllowIsItsIdsData) {
    const TrackLayout layout = layout_from_image(test_image(9), 9, 30, 0);
    const MfmTrackBytes track = mfm_track_bytes(sectors_of(layout));
    const std::vector<FluxSector> sectors =
        decode_bitcell_track(with_gap(track, shortened, track.data_fields[shortened], GetParam()));
    expect_others_sound(sectors, layout, {});
}

INSTANTIATE_TEST_SUITE_P(GapBytes, OwnGap, testing::Values(29, 32, 34, 36, 40),
                         [](const auto& info) { return std::to_string(info.param); });

class FarOwnGap : public testing::TestWithParam<size_t> {};

// Its own data field too near or too far: a controller finds no data mark for it.
TEST_P(FarOwnGap, ADataFieldOutsideTheGapIsNoDataOfItsId) {
    const TrackLayout layout = layout_from_image(test_image(9), 9, 30, 0);
    const MfmTrackBytes track = mfm_track_bytes(sectors_of(layout));
    const std::vector<FluxSector> sectors =
        decode_bitcell_track(with_gap(track, shortened, track.data_fields[shortened], GetParam()));
    const FluxSector* far = sector_of(sectors, static_cast<int>(shortened + 1));
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->status, FluxSectorStatus::no_data_mark);
    expect_others_sound(sectors, layout, {shortened + 1});
}

INSTANTIATE_TEST_SUITE_P(GapBytes, FarOwnGap, testing::Values(20, 28, 41, 60),
                         [](const auto& info) { return std::to_string(info.param); });

} // namespace
