// A capture of a high density disk (500 kbit/s: a 1.44 MB disk at 300 rpm) in the machine's 2DD
// drive: every path refuses it as it refuses a 2HD image, and --drives names its rate. The
// captures are one made here with the product's encoder at a 1 us cell (MFM at 500 kbit/s: 18
// sectors a track) and two real HD tracks stored as cylinder 0, head 0.

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/flux/fixtures/capture_files.h"
#include "tests/flux/fixtures/capture_writers.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/flux_captures.h"
#include "tests/support/folder_test.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"

namespace {

namespace fs = std::filesystem;

// 500 kbit/s for 200 ms: the bytes a turn of a 1.44 MB disk holds.
constexpr size_t hd_track_bytes = 12500;
constexpr int hd_sectors = 18;

// An SCP capture of cylinder 0 of a 1.44 MB disk (both heads, 18 sectors of patterned_2hd_disk
// each, 3 revolutions) at 1 us a cell: the encoder's 2 us cells timed as a drive turns them,
// every time halved.
std::string write_hd_capture(const fs::path& folder) {
    const std::string image = patterned_2hd_disk(3);
    std::vector<CapturedTrack> captured;
    for (int head = 0; head < 2; ++head) {
        TrackLayout layout;
        layout.track_bytes = hd_track_bytes;
        for (int r = 1; r <= hd_sectors; ++r) {
            SectorLayout sector;
            sector.head = static_cast<uint8_t>(head);
            sector.record = static_cast<uint8_t>(r);
            const size_t at = (static_cast<size_t>(head * hd_sectors) + (r - 1)) * 512;
            sector.data.assign(image.begin() + at, image.begin() + at + 512);
            layout.sectors.push_back(sector);
        }
        std::vector<BitcellTrack> turns(3, encode_track(layout, 0));
        CaptureTiming timing = time_capture(turns, ordinary_drive(static_cast<uint64_t>(head + 7)));
        for (double& t : timing.transitions_ns) {
            t /= 2;
        }
        for (double& t : timing.index_ns) {
            t /= 2;
        }
        captured.push_back(CapturedTrack{0, head, timing});
    }
    const std::string path = (folder / "hd.scp").string();
    write_bytes(path, scp_bytes(captured));
    return path;
}

struct HdCapture {
    std::string title;
    std::string real; // a real capture's path in the folder of real captures; "" for the fixture
    int revolutions;
};

void PrintTo(const HdCapture& c, std::ostream* os) { *os << c.title; }

class HdCaptureInDrive : public InFolder<testing::TestWithParam<HdCapture>> {
  protected:
    // The capture's path: the fixture written into the folder, or the real capture.
    std::string capture() {
        if (GetParam().real.empty()) {
            return write_hd_capture(folder);
        }
        return (flux_captures_folder() / GetParam().real).string();
    }
};

const std::string checking = "Media type checking... \n";

struct PathAnswer {
    std::string option;
    std::string err; // what the handler prints
};

// What each path answers a 2HD disk with (as a 1.44 MB image gets it).
const PathAnswer answers[] = {
    {"", "Source disk isn't 2DD 9/8 sector format.\n"},
    {"/98", checking + "Error or non supported media.\n"},
    {"/AT", checking + "2HD isn't supported.\n"},
};

// V on every path ends with the path's refusal of a 2HD disk and status 1, making no file; the
// same as a 1.44 MB raw image in the drive gets.
TEST_P(HdCaptureInDrive, VRefusesItAsA2hdDisk) {
    if (!GetParam().real.empty()) {
        SKIP_WITHOUT_FLUX_CAPTURES();
    }
    const std::string path = capture();
    write_file(folder / "hd.dsk", patterned_2hd_disk(3));
    for (const PathAnswer& answer : answers) {
        std::vector<std::string> args = {"V", "A:", "out.dsk"};
        if (!answer.option.empty()) {
            args.push_back(answer.option);
        }
        RunResult result =
            run_quillet(args, machine_in(folder, "[unit.0]\ndisk = \"" + path + "\"\n"));
        EXPECT_EQ(result.status, 1) << answer.option;
        EXPECT_EQ(result.err, expected_err(answer.err)) << answer.option;
        EXPECT_FALSE(fs::exists(folder / "out.dsk")) << answer.option;
        EXPECT_FALSE(fs::exists(folder / "out.DDS")) << answer.option;
        RunResult image = run_quillet(args, machine_in(folder, "[unit.0]\ndisk = \"hd.dsk\"\n"));
        EXPECT_EQ(image.status, result.status) << answer.option;
        EXPECT_EQ(image.err, result.err) << answer.option;
    }
}

// R with /AT refuses before it writes, as onto a 1.44 MB image; the capture keeps every byte.
TEST_P(HdCaptureInDrive, RWithAtRefusesIt) {
    if (!GetParam().real.empty()) {
        SKIP_WITHOUT_FLUX_CAPTURES();
    }
    const std::string path = capture();
    const std::string before = read_file(path);
    write_file(folder / "game.dsk", patterned_disk(9, 4));
    RunResult result = run_quillet({"R", "game.dsk", "A:", "/AT"},
                                   machine_in(folder, "[unit.0]\ndisk = \"" + path + "\"\n"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected_err(checking + "2HD isn't supported.\n"));
    EXPECT_SAME_BYTES(read_file(path), before);
}

// --drives names the rate after the kind, in the words of the capture's line.
TEST_P(HdCaptureInDrive, DrivesNamesTheRate) {
    if (!GetParam().real.empty()) {
        SKIP_WITHOUT_FLUX_CAPTURES();
    }
    RunOptions options;
    options.folder = folder;
    options.env["QUILLET_DRIVE_A"] = capture();
    RunResult listed = run_quillet({"--drives"}, options);
    EXPECT_EQ(listed.status, 0);
    const std::string words = "SCP flux capture, " + std::to_string(GetParam().revolutions) +
                              " revolutions a track, 500 kbit/s (high density), write protected\n";
    EXPECT_NE(listed.out.find(words), std::string::npos) << listed.out;
}

INSTANTIATE_TEST_SUITE_P(Captures, HdCaptureInDrive,
                         testing::Values(HdCapture{"encoded", "", 3},
                                         HdCapture{"real_x16", "hd_x16_c0/x16_c0.scp", 5},
                                         HdCapture{"real_dmf", "hd_dmf_c0/dmf_c0.scp", 5}),
                         [](const testing::TestParamInfo<HdCapture>& info) {
                             return info.param.title;
                         });

// A 2DD capture says no rate: its line is the kind's, then the cylinders and heads it holds
// tracks of and the kind of disk they make.
TEST(FluxDensity, A2ddCaptureNamesNoRate) {
    fs::path folder = make_test_folder();
    std::string disk = patterned_disk(9, 5);
    std::vector<uint8_t> bytes(disk.begin(), disk.end());
    std::vector<TrackToWrite> tracks = tracks_of_image(bytes, 9);
    tracks.resize(2);
    RunOptions options;
    options.folder = folder;
    options.env["QUILLET_DRIVE_A"] =
        write_capture(CaptureFormat::scp, folder, tracks, ordinary_drive(2), 2);
    RunResult listed = run_quillet({"--drives"}, options);
    EXPECT_NE(listed.out.find("SCP flux capture, 2 revolutions a track, 1 cylinder, 2 heads (2D), "
                              "write protected\n"),
              std::string::npos)
        << listed.out;
    fs::remove_all(folder);
}

} // namespace
