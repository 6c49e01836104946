// Captures made outside the project, by other people's drives, boards and programs
// (../shared/flux-captures beside the clone; its README says what each holds): each decodes,
// track by track, to what its reference says a 2DD reader should make of it, with no sector
// wrongly sound or bad. Where the folder is absent, as on a user's clone, the tests skip.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/flux/flux_track.h"
#include "tests/flux/fixtures/capture_writers.h"
#include "tests/flux/flux_fixture.h"
#include "tests/support/flux_captures.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

const fs::path captures = flux_captures_folder();

std::vector<uint8_t> file_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// A test's own folder, with the archive unpacked into it.
class RealCapture : public FluxFolderTest {
  protected:
    // Unpacks the archive into the test's folder; fails the test when it cannot.
    void unpack(const fs::path& archive) {
        const ToolResult unzip = run_tool(folder, "unzip -q -o '" + archive.string() + "'");
        ASSERT_EQ(unzip.status, 0) << unzip.output;
    }
};

// A PC 360 KB disk: tracks 0-39 of both heads, 9 sectors R 1-9 of 512 bytes each, in the order
// of cylinder, head and R in the reference image.
void expect_whole_360k_disk(const std::string& path, const std::vector<uint8_t>& image) {
    ASSERT_EQ(image.size(), size_t{40} * 2 * 9 * 512);
    for (int cylinder = 0; cylinder < 40; ++cylinder) {
        for (int head = 0; head < 2; ++head) {
            SCOPED_TRACE("track " + std::to_string(cylinder) + "." + std::to_string(head));
            const std::vector<FluxSector> sectors = decode_one(path, cylinder, head);
            ASSERT_EQ(sectors.size(), 9u);
            std::vector<bool> seen(10, false);
            for (const FluxSector& sector : sectors) {
                ASSERT_GE(sector.record, 1);
                ASSERT_LE(sector.record, 9);
                EXPECT_FALSE(seen[sector.record]) << int{sector.record};
                seen[sector.record] = true;
                EXPECT_EQ(sector.cylinder, cylinder);
                EXPECT_EQ(sector.head, head);
                EXPECT_EQ(sector.size_code, 2);
                EXPECT_EQ(sector.status, FluxSectorStatus::sound) << int{sector.record};
                const size_t at = ((size_t(cylinder) * 2 + head) * 9 + sector.record - 1) * 512;
                EXPECT_TRUE(sector.data.size() == 512 &&
                            std::memcmp(sector.data.data(), image.data() + at, 512) == 0)
                    << "sector " << int{sector.record} << " differs from the reference";
            }
        }
    }
}

// No sector a reader could take data from: nothing sound, nothing with a data field at all.
void expect_no_sector(const std::string& path, int cylinder, int head) {
    SCOPED_TRACE(path + " track " + std::to_string(cylinder) + "." + std::to_string(head));
    for (const FluxSector& sector : decode_one(path, cylinder, head)) {
        ADD_FAILURE() << "sector C " << int{sector.cylinder} << " H " << int{sector.head} << " R "
                      << int{sector.record} << " with status " << static_cast<int>(sector.status);
    }
}

TEST_F(RealCapture, AKryofluxSetOfA360kDiskDecodesWhole) {
    SKIP_WITHOUT_FLUX_CAPTURES();
    unpack(captures / "kf360" / "kf.zip");
    expect_whole_360k_disk((folder / "track00.0.raw").string(),
                           file_bytes(captures / "kf360" / "ref.img"));
}

// The same set with the clocks taken out of its information text, as older host software
// writes it: the board's own clocks must time it.
TEST_F(RealCapture, AKryofluxSetThatNamesNoClocksDecodesWhole) {
    SKIP_WITHOUT_FLUX_CAPTURES();
    unpack(captures / "kf360" / "kf.zip");
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::vector<uint8_t> stream = file_bytes(entry.path());
        const std::string text(stream.begin(), stream.end());
        // Renamed in place, so that no position in the stream moves: keys the reader ignores.
        for (const char* key : {"sck=", "ick="}) {
            const size_t at = text.find(key);
            ASSERT_NE(at, std::string::npos) << entry.path() << " names no " << key;
            stream[at] = 'x';
        }
        write_bytes(entry.path().string(), stream);
    }
    expect_whole_360k_disk((folder / "track00.0.raw").string(),
                           file_bytes(captures / "kf360" / "ref.img"));
}

TEST_F(RealCapture, AnHfeOfThe360kDiskDecodesWholeAndItsBlankCylindersHoldNothing) {
    SKIP_WITHOUT_FLUX_CAPTURES();
    const std::string path = (captures / "kf360" / "ref.hfe").string();
    expect_whole_360k_disk(path, file_bytes(captures / "kf360" / "ref.img"));
    for (int head = 0; head < 2; ++head) {
        expect_no_sector(path, 40, head);
        expect_no_sector(path, 41, head);
    }
}

TEST_F(RealCapture, AnHfeBitstreamOfAGameDiskDecodesWholeAndItsBlankCylindersHoldNothing) {
    SKIP_WITHOUT_FLUX_CAPTURES();
    const std::string path = (captures / "transylvania" / "Transylvania.hfe").string();
    expect_whole_360k_disk(path, file_bytes(captures / "transylvania" / "Transylvania.img"));
    for (int head = 0; head < 2; ++head) {
        expect_no_sector(path, 40, head);
        expect_no_sector(path, 41, head);
    }
}

// MFM with marks of its own (9Eh, 9Bh): no IBM sector anywhere.
TEST_F(RealCapture, ADiskOfAnotherMfmFormatHoldsNoIbmSector) {
    SKIP_WITHOUT_FLUX_CAPTURES();
    unpack(captures / "q1" / "q1_kf.zip");
    int tracks = 0;
    for (int cylinder = 0; cylinder < 10; ++cylinder) {
        const fs::path stream = folder / ("000_bin0" + std::to_string(cylinder) + ".0.raw");
        ASSERT_TRUE(fs::exists(stream)) << stream;
        expect_no_sector(stream.string(), cylinder, 0);
        ++tracks;
    }
    EXPECT_EQ(tracks, 10);
}

// A BK-0010 track read in a drive turning at 360 rpm: once its cells are scaled to the disk's
// 300 rpm, its ten ID fields are IBM's (three A1 with a missing clock, FE, C 79, H 0, R 1-10,
// N 2, a sound CRC), but each data field begins A1 A1 and a third A1 written with its clock,
// which no IBM controller takes for a mark. So every sector is there without a data field: no
// data is taken from it, sound or bad.
TEST_F(RealCapture, ABk0010TrackHasIbmIdsWhoseDataFieldsNoIbmControllerTakes) {
    SKIP_WITHOUT_FLUX_CAPTURES();
    const std::vector<FluxSector> sectors =
        decode_one((captures / "bk" / "track.79.0.raw").string(), 79, 0);
    ASSERT_EQ(sectors.size(), 10u);
    std::vector<bool> seen(11, false);
    for (const FluxSector& sector : sectors) {
        EXPECT_EQ(sector.cylinder, 79);
        EXPECT_EQ(sector.head, 0);
        ASSERT_GE(sector.record, 1);
        ASSERT_LE(sector.record, 10);
        seen[sector.record] = true;
        EXPECT_EQ(sector.status, FluxSectorStatus::no_data_mark) << int{sector.record};
        EXPECT_TRUE(sector.data.empty()) << int{sector.record};
    }
    EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), true), 10);
}

// High-density tracks (500 kbit/s) hold their sectors at twice the rate a 2DD drive reads.
TEST_F(RealCapture, HighDensityTracksHoldNoDoubleDensitySector) {
    SKIP_WITHOUT_FLUX_CAPTURES();
    expect_no_sector((captures / "hd_x16" / "x16.scp").string(), 17, 1);
    expect_no_sector((captures / "hd_x16_c0" / "x16_c0.scp").string(), 0, 0);
    expect_no_sector((captures / "hd_dmf_c0" / "dmf_c0.scp").string(), 0, 0);
}

} // namespace
