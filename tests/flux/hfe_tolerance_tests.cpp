// What HFE writers really produce that the format's description does not foresee, read as other
// tools read it: each quirk in a small bitstream made here as the description lays a file out,
// and the real HFE files of ../shared/flux-captures. A later format revision is still refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "machine/flux/flux_capture.h"
#include "machine/flux/hfe_reader.h"
#include "machine/flux/track_decoder.h"
#include "tests/flux/fixtures/capture_writers.h"
#include "tests/flux/flux_fixture.h"
#include "tests/support/flux_captures.h"

namespace {

namespace fs = std::filesystem;

// A test's own folder for its files.
using HfeTolerance = FluxFolderTest;

// Where an HFE file's side of a track lies, by the track list: the byte `at` of the side's
// cells.
size_t hfe_side_byte(const std::vector<uint8_t>& file, int cylinder, int head, size_t at) {
    const size_t list = size_t{file[18]} * 512 + 4 * static_cast<size_t>(cylinder);
    const size_t offset = (size_t{file[list]} | size_t{file[list + 1]} << 8) * 512;
    return offset + at / 256 * 512 + static_cast<size_t>(head) * 256 + at % 256;
}

size_t hfe_side_length(const std::vector<uint8_t>& file, int cylinder) {
    const size_t list = size_t{file[18]} * 512 + 4 * static_cast<size_t>(cylinder);
    return (size_t{file[list + 2]} | size_t{file[list + 3]} << 8) / 2;
}

// HxC's own tools end a version 3 track with a bit rate code whose value the track's end cuts
// off: there is nothing left to read at that rate, so the code ends the track.
TEST_F(HfeTolerance, Version3BitRateCodeCutOffByTheTracksEnd) {
    const TrackLayout layout = layout_from_image(test_image(9), 9, 0, 0);
    std::vector<uint8_t> bytes = hfe_bytes({{0, 0, encode_track(layout, 0), {}, 0, 3}}, true);
    // F2h, first cell in the least significant bit, as the side's last byte.
    bytes[hfe_side_byte(bytes, 0, 0, hfe_side_length(bytes, 0) - 1)] = 0x4F;
    const std::string path = write("cut.hfe", bytes);
    HfeCapture capture;
    std::string reason;
    ASSERT_EQ(hfe_open(path.c_str(), capture, reason), 0) << reason;
    BitcellTrack cells;
    ASSERT_EQ(hfe_read_track(capture, 0, 0, cells, reason), 0) << reason;
    expect_whole_track(decode_bitcell_track(cells), 0, 0);
    hfe_close(capture);
}

// Format revision 1 is read as revision 0, as Greaseweazle's reader takes both; a later one is
// still refused.
TEST_F(HfeTolerance, FormatRevisionOneIsReadAsRevisionZero) {
    const TrackLayout layout = layout_from_image(test_image(9), 9, 0, 1);
    for (const bool version3 : {false, true}) {
        SCOPED_TRACE(version3 ? "version 3" : "version 1");
        std::vector<uint8_t> bytes =
            hfe_bytes({{0, 1, encode_track(layout, 0), {}, 0, 3}}, version3);
        for (const uint8_t revision : {uint8_t{1}, uint8_t{2}}) {
            bytes[8] = revision;
            const std::string path = write("revision.hfe", bytes);
            std::string reason;
            std::unique_ptr<FluxSource> source = flux_capture_open(path.c_str(), reason);
            if (revision == 2) {
                EXPECT_EQ(source, nullptr);
                EXPECT_EQ(reason, "is of HFE format revision 2, not read");
                continue;
            }
            ASSERT_NE(source, nullptr) << reason;
            std::vector<FluxSector> sectors;
            ASSERT_EQ(decode_source_track(*source, 0, 1, sectors, reason), FluxOutcome::done)
                << reason;
            expect_whole_track(sectors, 0, 1);
        }
    }
}

// The HFE files of real disks (both written by other programs, 42 cylinders, 40 and 41 blank)
// load, and every track of both sides reads: a turn of cells each where the disk is formatted,
// some cells where it is blank.
TEST(RealCaptureReaders, HfeFilesOfRealDisksGiveEveryTrack) {
    SKIP_WITHOUT_FLUX_CAPTURES();
    for (const char* file : {"kf360/ref.hfe", "transylvania/Transylvania.hfe"}) {
        SCOPED_TRACE(file);
        const std::string path = (flux_captures_folder() / file).string();
        HfeCapture capture;
        std::string reason;
        ASSERT_EQ(hfe_open(path.c_str(), capture, reason), 0) << reason;
        EXPECT_EQ(capture.tracks.size(), 42u);
        EXPECT_EQ(capture.sides, 2);
        for (int cylinder = 0; cylinder < 42; ++cylinder) {
            for (int head = 0; head < 2; ++head) {
                BitcellTrack cells;
                ASSERT_EQ(hfe_read_track(capture, cylinder, head, cells, reason), 0)
                    << cylinder << "." << head << " " << reason;
                if (cylinder < 40) {
                    // A turn at 300 rpm: 100,000 cells of 2 us, give or take the drive's speed.
                    EXPECT_NEAR(static_cast<double>(cells.cell_count), 100'000, 2'000);
                } else {
                    EXPECT_GT(cells.cell_count, 0u);
                }
                const size_t sectors = decode_bitcell_track(cells).size();
                EXPECT_EQ(sectors, cylinder < 40 ? 9u : 0u) << cylinder << "." << head;
            }
        }
        hfe_close(capture);
    }
}

} // namespace
