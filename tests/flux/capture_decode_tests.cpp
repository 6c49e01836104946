// Captures of each format, written with a real drive's imperfections from a disk image, decode
// to the image's bytes; damage in some or all revolutions gives what a controller would report.

#include <algorithm>
#include <gtest/gtest.h>

#include "tests/flux/fixtures/capture_writers.h"
#include "tests/flux/flux_fixture.h"

namespace {

constexpr int revolutions = 5;

class CaptureDecode : public testing::TestWithParam<CaptureFormat> {
  protected:
    void SetUp() override {
        folder = fresh_folder(std::string(format_name(GetParam())) + "_" +
                              testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Writes the tracks as one capture and decodes the first of them.
    std::vector<FluxSector> decode(const std::vector<TrackToWrite>& tracks,
                                   const DriveImperfections& drive) {
        const std::string path = write_capture(GetParam(), folder, tracks, drive, revolutions);
        return decode_one(path, tracks.front().cylinder, tracks.front().head);
    }

    std::filesystem::path folder;
};

// Every sector sound with its bytes, in the order the track holds them from the index: the
// layout's order turned to begin wherever the index lies.
void expect_sound_track(const std::vector<FluxSector>& sectors, const TrackLayout& layout) {
    ASSERT_EQ(sectors.size(), layout.sectors.size());
    size_t turn = 0;
    while (turn < layout.sectors.size() && layout.sectors[turn].record != sectors[0].record) {
        ++turn;
    }
    for (size_t i = 0; i < sectors.size(); ++i) {
        const SectorLayout& written = layout.sectors[(i + turn) % layout.sectors.size()];
        SCOPED_TRACE("sector " + std::to_string(written.record));
        EXPECT_EQ(sectors[i].record, written.record);
        EXPECT_EQ(sectors[i].cylinder, written.cylinder);
        EXPECT_EQ(sectors[i].head, written.head);
        EXPECT_EQ(sectors[i].status, FluxSectorStatus::sound);
        EXPECT_FALSE(sectors[i].deleted);
        EXPECT_TRUE(sectors[i].data == written.data);
    }
}

// The decoded sector of that record, or a failure.
const FluxSector& sector_of(const std::vector<FluxSector>& sectors, int record) {
    for (const FluxSector& sector : sectors) {
        if (sector.record == record) {
            return sector;
        }
    }
    ADD_FAILURE() << "no sector " << record;
    static const FluxSector none;
    return none;
}

TEST_P(CaptureDecode, SoundTracksOfNineAndEightSectorDisksGiveTheImageBitForBit) {
    for (int sector_count : {9, 8}) {
        SCOPED_TRACE(std::to_string(sector_count) + " sectors");
        const std::vector<uint8_t> image = test_image(sector_count);
        std::vector<TrackToWrite> tracks;
        for (auto [cylinder, head] : {std::pair{0, 0}, {0, 1}, {41, 1}, {79, 0}}) {
            tracks.push_back(
                {cylinder, head, layout_from_image(image, sector_count, cylinder, head)});
        }
        const std::string path =
            write_capture(GetParam(), folder, tracks, ordinary_drive(sector_count), revolutions);
        for (const TrackToWrite& track : tracks) {
            SCOPED_TRACE("track " + std::to_string(track.cylinder) + "." +
                         std::to_string(track.head));
            expect_sound_track(decode_one(path, track.cylinder, track.head), track.layout);
        }
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
}

TEST_P(CaptureDecode, ASectorSpoiledInSomeRevolutionsIsReadSound) {
    TrackLayout layout = layout_from_image(test_image(9), 9, 3, 0);
    layout.sectors[4].spoiled_in = {0, 2, 3};
    const std::vector<FluxSector> sectors = decode({{3, 0, layout}}, ordinary_drive(3));
    if (revolutions_held(GetParam(), revolutions) == 1) {
        // One revolution, spoiled: nothing to take it from.
        ASSERT_EQ(sectors.size(), 9u);
        EXPECT_EQ(sector_of(sectors, 5).status, FluxSectorStatus::crc_error);
        return;
    }
    layout.sectors[4].spoiled_in.clear();
    expect_sound_track(sectors, layout);
}

// A sector bad in every revolution, but at another byte in each: the majority of each byte's
// copies is the data as written, and its CRC says so. A bitstream holds one revolution: there is
// nothing to outvote its bad byte with.
TEST_P(CaptureDecode, ASectorSpoiledAtOtherBytesInEveryRevolutionIsRebuiltFromTheirMajority) {
    TrackLayout layout = layout_from_image(test_image(9), 9, 10, 1);
    for (int r = 0; r < revolutions; ++r) {
        layout.sectors[6].spoiled_in.push_back(r);
    }
    const std::vector<FluxSector> sectors = decode({{10, 1, layout}}, ordinary_drive(4));
    ASSERT_EQ(sectors.size(), 9u);
    const FluxSector& rebuilt = sector_of(sectors, 7);
    if (revolutions_held(GetParam(), revolutions) == 1) {
        std::vector<uint8_t> spoiled = layout.sectors[6].data;
        spoiled[spoiled_byte(layout.sectors[6], 0)] ^= 0xFF;
        EXPECT_EQ(rebuilt.status, FluxSectorStatus::crc_error);
        EXPECT_EQ(rebuilt.rebuilt_from, 0);
        EXPECT_TRUE(rebuilt.data == spoiled);
    } else {
        EXPECT_EQ(rebuilt.status, FluxSectorStatus::sound);
        EXPECT_EQ(rebuilt.rebuilt_from, revolutions);
        EXPECT_TRUE(rebuilt.data == layout.sectors[6].data);
    }
    for (int record = 1; record <= 9; ++record) {
        if (record != 7) {
            EXPECT_EQ(sector_of(sectors, record).status, FluxSectorStatus::sound) << record;
            EXPECT_EQ(sector_of(sectors, record).rebuilt_from, 0) << record;
        }
    }
}

// Bad at the same byte in every revolution (a scratch, not noise): the majority is as bad as each
// copy, its CRC is wrong, and the sector stays a CRC error with that majority's data. Likewise
// with two revolutions that spoil different bytes: two copies cannot outvote each other.
TEST_P(CaptureDecode, ASectorNoMajorityCanMendIsACrcErrorWithTheMajorityOfItsCopies) {
    struct Spoil {
        const char* name;
        int revolutions;
        long spoiled_at;
    };
    for (const Spoil& spoil : {Spoil{"same byte", revolutions, 300}, Spoil{"two turns", 2, -1}}) {
        SCOPED_TRACE(spoil.name);
        TrackLayout layout = layout_from_image(test_image(9), 9, 10, 1);
        layout.sectors[6].spoiled_at = spoil.spoiled_at;
        for (int r = 0; r < spoil.revolutions; ++r) {
            layout.sectors[6].spoiled_in.push_back(r);
        }
        const std::string path = write_capture(GetParam(), folder, {{10, 1, layout}},
                                               ordinary_drive(4), spoil.revolutions);
        const std::vector<FluxSector> sectors = decode_one(path, 10, 1);
        ASSERT_EQ(sectors.size(), 9u);
        std::vector<uint8_t> expected = layout.sectors[6].data;
        expected[spoiled_byte(layout.sectors[6], 0)] ^= 0xFF; // the first revolution's copy
        EXPECT_EQ(sector_of(sectors, 7).status, FluxSectorStatus::crc_error);
        EXPECT_EQ(sector_of(sectors, 7).rebuilt_from, 0);
        EXPECT_TRUE(sector_of(sectors, 7).data == expected);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
}

TEST_P(CaptureDecode, AnIdTakenAwayLeavesNoSuchSectorAndADataFieldTakenAwayNoDataMark) {
    TrackLayout layout = layout_from_image(test_image(9), 9, 20, 0);
    layout.sectors[2].without_id = true;
    layout.sectors[7].without_data = true;
    layout.sectors[5].deleted = true;
    const std::vector<FluxSector> sectors = decode({{20, 0, layout}}, ordinary_drive(5));
    ASSERT_EQ(sectors.size(), 8u);
    std::vector<int> records;
    for (const FluxSector& sector : sectors) {
        records.push_back(sector.record);
    }
    std::sort(records.begin(), records.end());
    EXPECT_EQ(records, (std::vector<int>{1, 2, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(sector_of(sectors, 8).status, FluxSectorStatus::no_data_mark);
    EXPECT_TRUE(sector_of(sectors, 8).data.empty());
    EXPECT_EQ(sector_of(sectors, 6).status, FluxSectorStatus::sound);
    EXPECT_TRUE(sector_of(sectors, 6).deleted);
    EXPECT_TRUE(sector_of(sectors, 6).data == layout.sectors[5].data);
}

// The worst a real drive gives (the limits of docs/flux.md), written through each format.
TEST_P(CaptureDecode, TheWorstImperfectionsOfARealDriveStillDecode) {
    const std::vector<uint8_t> image = test_image(9);
    for (double speed_error : {-0.03, 0.03}) {
        SCOPED_TRACE("speed " + std::to_string(speed_error));
        const TrackLayout layout = layout_from_image(image, 9, 60, 1);
        DriveImperfections drive;
        drive.speed_error = speed_error;
        drive.wobble = 0.02;
        drive.wobbles_per_revolution = 3;
        drive.jitter_ns = 200;
        drive.index_offset = 0.61;
        drive.seed = 77;
        expect_sound_track(decode({{60, 1, layout}}, drive), layout);
    }
}

// The index lies inside sector 5's data field: no revolution holds the whole sector, but the
// disk turns on, and the sector is read across the index from one revolution into the next.
TEST_P(CaptureDecode, ASectorAcrossTheIndexIsReadFromOneRevolutionIntoTheNext) {
    const TrackLayout layout = layout_from_image(test_image(9), 9, 2, 0);
    std::string path;
    if (revolutions_held(GetParam(), revolutions) == 1) {
        // A bitstream holds one turn from its index: it is read round from its end to its start.
        const BitcellTrack written = encode_track(layout, 0);
        BitcellTrack turned = written;
        std::fill(turned.cells.begin(), turned.cells.end(), 0);
        const size_t index = written.cell_count * 47 / 100;
        for (size_t cell = 0; cell < written.cell_count; ++cell) {
            const size_t from = (cell + index) % written.cell_count;
            if (written.cells[from / 8] & (0x80 >> from % 8)) {
                turned.cells[cell / 8] |= static_cast<uint8_t>(0x80 >> cell % 8);
            }
        }
        path = (folder / "disk.hfe").string();
        write_bytes(path, hfe_bytes({{2, 0, turned, {}, 0, 3}}, GetParam() == CaptureFormat::hfe3));
    } else {
        DriveImperfections drive = ordinary_drive(8);
        drive.index_offset = 0.47;
        path = write_capture(GetParam(), folder, {{2, 0, layout}}, drive, 2);
    }
    const std::vector<FluxSector> sectors = decode_one(path, 2, 0);
    expect_sound_track(sectors, layout);
    ASSERT_FALSE(sectors.empty());
    EXPECT_EQ(sectors.front().record, 6); // the first ID after the index
}

TEST_P(CaptureDecode, ATrackTheCaptureDoesNotHoldIsNotInIt) {
    TrackLayout layout = layout_from_image(test_image(9), 9, 0, 0);
    const std::string path =
        write_capture(GetParam(), folder, {{0, 0, layout}, {1, 0, layout}}, ordinary_drive(6), 2);
    std::string reason;
    std::unique_ptr<FluxSource> capture = flux_capture_open(path.c_str(), reason);
    ASSERT_NE(capture, nullptr) << reason;
    std::vector<FluxSector> sectors;
    EXPECT_EQ(decode_source_track(*capture, 2, 0, sectors, reason), FluxOutcome::not_held);
    EXPECT_EQ(decode_source_track(*capture, 90, 0, sectors, reason), FluxOutcome::not_held);
    if (revolutions_held(GetParam(), 2) > 1) { // an HFE file always holds both sides
        EXPECT_EQ(decode_source_track(*capture, 0, 1, sectors, reason), FluxOutcome::not_held);
    }
    EXPECT_EQ(decode_source_track(*capture, 1, 0, sectors, reason), FluxOutcome::done) << reason;
    EXPECT_EQ(sectors.size(), 9u);
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, CaptureDecode,
                         testing::Values(CaptureFormat::scp, CaptureFormat::kryoflux,
                                         CaptureFormat::hfe1, CaptureFormat::hfe3),
                         [](const auto& info) { return std::string(format_name(info.param)); });

} // namespace
