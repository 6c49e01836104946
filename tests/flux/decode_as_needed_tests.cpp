// Decoding a track only as far as its sectors need: with the disk's format known, the
// revolutions after the first that holds every sector sound (or the one after it, into which a
// field under the index runs) are not decoded, and the sectors must be those that decoding every
// revolution gives, over worn captures of every kind of flux, and over the real captures.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/flux/fixtures/capture_files.h"
#include "tests/flux/flux_fixture.h"
#include "tests/support/flux_captures.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

struct TrackDecodes {
    std::vector<FluxSector> every; // decoded from every revolution
    std::vector<FluxSector> needed;
    int revolutions_decoded = 0;
};

// The track decoded twice from the capture at path: from every revolution, and as far as a
// format of format_sectors needs.
TrackDecodes decode_both(const std::string& path, int cylinder, int head, int format_sectors) {
    TrackDecodes both;
    std::string reason;
    std::unique_ptr<FluxSource> capture = flux_capture_open(path.c_str(), reason);
    if (capture == nullptr) {
        ADD_FAILURE() << path << " " << reason;
        return both;
    }
    TrackDecoding every;
    EXPECT_EQ(decode_source_track(*capture, cylinder, head, every, both.every, reason),
              FluxOutcome::done)
        << reason;
    TrackDecoding needed;
    needed.format_sectors = format_sectors;
    EXPECT_EQ(decode_source_track(*capture, cylinder, head, needed, both.needed, reason),
              FluxOutcome::done)
        << reason;
    both.revolutions_decoded = needed.revolutions_decoded;
    return both;
}

// Every sector the same in both, in the same order: its ID, status, mark and data. (How many
// copies agreed counts only the revolutions decoded.)
void expect_same_sectors(const std::vector<FluxSector>& every,
                         const std::vector<FluxSector>& needed) {
    ASSERT_EQ(needed.size(), every.size());
    for (size_t i = 0; i < every.size(); ++i) {
        SCOPED_TRACE("sector " + std::to_string(int{every[i].record}));
        EXPECT_EQ(needed[i].cylinder, every[i].cylinder);
        EXPECT_EQ(needed[i].head, every[i].head);
        EXPECT_EQ(needed[i].record, every[i].record);
        EXPECT_EQ(needed[i].size_code, every[i].size_code);
        EXPECT_EQ(needed[i].status, every[i].status);
        EXPECT_EQ(needed[i].deleted, every[i].deleted);
        EXPECT_EQ(needed[i].rebuilt_from, every[i].rebuilt_from);
        EXPECT_TRUE(needed[i].data == every[i].data) << "the data differs";
    }
}

SectorLayout& sector_in(std::vector<TrackToWrite>& tracks, int cylinder, int head, int record) {
    for (TrackToWrite& track : tracks) {
        if (track.cylinder == cylinder && track.head == head) {
            return track.layout.sectors[static_cast<size_t>(record - 1)];
        }
    }
    ADD_FAILURE() << "no track " << cylinder << "." << head;
    return tracks.front().layout.sectors.front();
}

// A worn disk of 5 revolutions a track, the index in the gap before its first sector (as a
// drive that formats from the index leaves it), one kind of wear a track, and how many
// revolutions a decoding as far as needed takes of it: a sound track its first; a sector
// spoiled in the first revolutions one more than they are; one spoiled in every revolution,
// rebuilt from the majority or a CRC error, or an ID gone, all five.
struct WornTrack {
    const char* what;
    int cylinder;
    int head;
    int revolutions_decoded;
};

constexpr WornTrack worn_tracks[] = {
    {"sound", 0, 0, 1},
    {"spoiled in the first revolution", 1, 0, 2},
    {"spoiled in the first three", 1, 1, 4},
    {"spoiled in all, the same byte", 2, 0, 5},
    {"spoiled in all, another byte each", 2, 1, 5},
    {"an ID gone", 3, 0, 5},
    {"a deleted sector, sound", 3, 1, 1},
};

class WornCapture : public testing::TestWithParam<CaptureFormat> {
  protected:
    void SetUp() override {
        folder = fresh_folder(std::string("decode_as_needed_") + format_name(GetParam()));
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_P(WornCapture, GivesWhatEveryRevolutionGives) {
    std::vector<TrackToWrite> tracks = tracks_of_image(test_image(9), 9);
    tracks.resize(8);
    sector_in(tracks, 1, 0, 4).spoiled_in = {0};
    sector_in(tracks, 1, 1, 9).spoiled_in = {0, 1, 2};
    sector_in(tracks, 2, 0, 2).spoiled_in = {0, 1, 2, 3, 4};
    sector_in(tracks, 2, 0, 2).spoiled_at = 30;
    sector_in(tracks, 2, 1, 7).spoiled_in = {0, 1, 2, 3, 4};
    sector_in(tracks, 3, 0, 5).without_id = true;
    sector_in(tracks, 3, 1, 6).deleted = true;
    const std::string path = write_capture(GetParam(), folder, tracks, ordinary_drive(7), 5);
    for (const WornTrack& track : worn_tracks) {
        SCOPED_TRACE(track.what);
        const TrackDecodes both = decode_both(path, track.cylinder, track.head, 9);
        expect_same_sectors(both.every, both.needed);
        EXPECT_EQ(both.revolutions_decoded, track.revolutions_decoded);
    }
}

// With the index in the middle of the track, the sector under it runs on into the second
// revolution: a sound track takes two.
TEST_P(WornCapture, ASectorUnderTheIndexTakesTheNextRevolution) {
    std::vector<TrackToWrite> tracks = tracks_of_image(test_image(9), 9);
    tracks.resize(2);
    DriveImperfections drive = ordinary_drive(7);
    drive.index_offset = 0.5;
    const std::string path = write_capture(GetParam(), folder, tracks, drive, 5);
    for (int head = 0; head < 2; ++head) {
        const TrackDecodes both = decode_both(path, 0, head, 9);
        expect_same_sectors(both.every, both.needed);
        EXPECT_EQ(both.revolutions_decoded, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, WornCapture,
                         testing::Values(CaptureFormat::scp, CaptureFormat::kryoflux),
                         [](const testing::TestParamInfo<CaptureFormat>& info) {
                             return std::string(format_name(info.param));
                         });

// A format that names more sectors than the track holds is never whole: every revolution is
// decoded, as without a format.
TEST(DecodeAsNeeded, AFormatTheTrackDoesNotHoldDecodesEveryRevolution) {
    const fs::path folder = fresh_folder("decode_as_needed_more");
    std::vector<TrackToWrite> tracks = tracks_of_image(test_image(9), 9);
    tracks.resize(1);
    const std::string path =
        write_capture(CaptureFormat::scp, folder, tracks, ordinary_drive(9), 5);
    const TrackDecodes both = decode_both(path, 0, 0, 10);
    expect_same_sectors(both.every, both.needed);
    EXPECT_EQ(both.revolutions_decoded, 5);
    fs::remove_all(folder);
}

// The real captures: the 360 KB KryoFlux set (3 revolutions a track, every sector sound) takes
// one revolution a track and gives the same disk; the captures of other formats and densities,
// where no IBM sector of the format is found, decode every revolution to the same nothing.
TEST(DecodeAsNeeded, RealCapturesGiveWhatEveryRevolutionGives) {
    SKIP_WITHOUT_FLUX_CAPTURES();
    const fs::path captures = flux_captures_folder();
    const fs::path folder = fresh_folder("decode_as_needed_real");
    const ToolResult unzip =
        run_tool(folder, "unzip -q -o '" + (captures / "kf360" / "kf.zip").string() + "'");
    ASSERT_EQ(unzip.status, 0) << unzip.output;
    const std::string kf360 = (folder / "track00.0.raw").string();
    for (int cylinder = 0; cylinder < 40; ++cylinder) {
        for (int head = 0; head < 2; ++head) {
            SCOPED_TRACE("kf360 track " + std::to_string(cylinder) + "." + std::to_string(head));
            const TrackDecodes both = decode_both(kf360, cylinder, head, 9);
            expect_same_sectors(both.every, both.needed);
            EXPECT_EQ(both.revolutions_decoded, 1);
        }
    }
    const std::string others[] = {
        (captures / "bk" / "track.79.0.raw").string(),
        (captures / "hd_x16_c0" / "x16_c0.scp").string(),
        (captures / "hd_dmf_c0" / "dmf_c0.scp").string(),
    };
    for (const std::string& path : others) {
        SCOPED_TRACE(path);
        const int cylinder = path.find("bk") != std::string::npos ? 79 : 0;
        const TrackDecodes both = decode_both(path, cylinder, 0, 9);
        expect_same_sectors(both.every, both.needed);
    }
    fs::remove_all(folder);
}

} // namespace
