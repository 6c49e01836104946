// quillet --drives: one line for each drive letter on the standard output, what stands behind
// it and how it stands, with nothing on the standard error (no banner, as for --help) and no
// file touched. The machine's image disks here; block devices in tests/device and the guest.

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "tests/flux/fixtures/capture_files.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/d88_writer.h"
#include "tests/support/folder_test.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

const std::string machine_line =
    "Machine description machine.toml (QUILLET_MACHINE), not the host's drives:\n";

// The disks every case may name: raw images of 9 and 8 sectors, a D88 image, and a D88 image
// whose header says it is write protected.
void write_disks(const fs::path& folder) {
    write_file(folder / "nine.dsk", raw_2dd(9));
    write_file(folder / "eight.dsk", raw_2dd(8));
    write_file(folder / "disk.d88", d88_bytes(d88_2dd(9)));
    D88Disk locked = d88_2dd(9);
    locked.write_protected = true;
    write_file(folder / "locked.d88", d88_bytes(locked));
}

struct ListingCase {
    std::string title;
    std::string description;
    int status;
    std::string out;
    std::string err;
};

void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.title; }

class MachineListing : public InFolder<testing::TestWithParam<ListingCase>> {};

// The description, named by a relative path, so that the names shown are the ones written.
TEST_P(MachineListing, NamesEachLettersUnitAndItsDisks) {
    const ListingCase& c = GetParam();
    write_disks(folder);
    write_file(folder / "machine.toml", c.description);
    RunOptions options;
    options.folder = folder;
    options.env["QUILLET_MACHINE"] = "machine.toml";
    std::map<std::string, std::string> before;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        before[entry.path().filename().string()] = read_file(entry.path());
    }
    RunResult result = run_quillet({"--drives"}, options);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    // A look writes nothing and makes no file (not even the trace).
    std::map<std::string, std::string> after;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        after[entry.path().filename().string()] = read_file(entry.path());
    }
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptions, MachineListing,
    testing::Values(
        ListingCase{"raw_images", "[unit.0]\ndisk = \"nine.dsk\"\n[unit.1]\ndisk = \"eight.dsk\"\n",
                    0,
                    machine_line + "A: unit 0: nine.dsk, raw image, 2DD 9 sector\n"
                                   "B: unit 1: eight.dsk, raw image, 2DD 8 sector\n",
                    ""},
        ListingCase{"write_protection",
                    "[unit.0]\ndisk = \"locked.d88\"\n"
                    "[unit.1]\ndisk = \"disk.d88\"\n"
                    "[unit.2]\ndisk = \"nine.dsk\"\nwrite_protected = true\n"
                    "[unit.3]\ndisk = \"locked.d88\"\nwrite_protected = false\n",
                    0,
                    machine_line +
                        "A: unit 0: locked.d88, D88 image, 2DD 9 sector, write protected\n"
                        "B: unit 1: disk.d88, D88 image, 2DD 9 sector\n"
                        "C: unit 2: nine.dsk, raw image, 2DD 9 sector, write "
                        "protected\n"
                        "D: unit 3: locked.d88, D88 image, 2DD 9 sector\n",
                    ""},
        ListingCase{"empty_unit_next_list_and_faults",
                    "trace = \"calls.log\"\n"
                    "[unit.0]\nnext = [\"nine.dsk\", \"disk.d88\"]\n"
                    "[unit.1]\ndisk = \"eight.dsk\"\nnext = [\"nine.dsk\"]\n"
                    "[[unit.1.fault]]\ncylinder = 1\nhead = 0\nerror = \"crc\"\n"
                    "[unit.2]\n",
                    0,
                    machine_line + "A: unit 0: no disk; next: nine.dsk, disk.d88\n"
                                   "B: unit 1: eight.dsk, raw image, 2DD 8 sector; next: "
                                   "nine.dsk; 1 fault scripted\n"
                                   "C: unit 2: no disk\n",
                    ""},
        ListingCase{"letters_from_drive_tables",
                    "[unit.0]\ndisk = \"nine.dsk\"\n[unit.1]\ndisk = \"disk.d88\"\n"
                    "[drive.A]\nunit = 1\n[drive.C]\nunit = 1\n",
                    0,
                    machine_line + "A: unit 1: disk.d88, D88 image, 2DD 9 sector\n"
                                   "C: unit 1: disk.d88, D88 image, 2DD 9 sector\n"
                                   "(no letter) unit 0: nine.dsk, raw image, 2DD 9 sector\n",
                    ""},
        ListingCase{"missing_disk_is_the_load_error", "[unit.0]\ndisk = \"gone.dsk\"\n", 1, "",
                    "quillet: machine description machine.toml:2: unit.0.disk \"gone.dsk\" "
                    "cannot be opened: No such file or directory\n"}),
    [](const testing::TestParamInfo<ListingCase>& info) { return info.param.title; });

using DriveListing = InFolder<>;

// Each disk's MSX format as far as it shows without a read: a raw image by its size and, for a
// size of two formats, its first sectors (the FAT's media byte: F8h 1DD 9, FDh 2D 9); a D88 by
// its tracks; a capture by the cylinders and heads it holds at the 2DD rate (40 cylinders: a
// 2D disk), and a unit that reads every other track says so.
TEST_F(DriveListing, NamesEachDisksFormat) {
    auto raw_with_media = [](int cylinders, int heads, int sectors, char media) {
        std::string image = raw_image(cylinders, heads, sectors);
        image[512] = media;
        return image;
    };
    write_file(folder / "one_side.dsk", raw_with_media(80, 1, 9, '\xF8'));
    write_file(folder / "forty.dsk", raw_with_media(40, 2, 9, '\xFD'));
    write_file(folder / "small.dsk", raw_with_media(40, 1, 9, '\xFC'));
    D88Disk two_d = d88_from_raw(raw_image(40, 2, 8), 40, 2, 8);
    two_d.media_type = D88_MEDIA_2D;
    write_file(folder / "two_d.d88", d88_bytes(two_d));
    std::string disk = patterned_disk(9, 6);
    std::vector<TrackToWrite> tracks =
        tracks_of_image(std::vector<uint8_t>(disk.begin(), disk.end()), 9);
    tracks.resize(2 * 40);
    const std::string capture =
        fs::path(write_capture(CaptureFormat::scp, folder, tracks, ordinary_drive(5), 2))
            .filename()
            .string();
    write_file(folder / "machine.toml", "[unit.0]\ndisk = \"one_side.dsk\"\n"
                                        "[unit.1]\ndisk = \"forty.dsk\"\n"
                                        "[unit.2]\ndisk = \"small.dsk\"\nnext = [\"two_d.d88\"]\n"
                                        "[unit.3]\ndisk = \"" +
                                            capture + "\"\nstep = 2\n");
    RunOptions options;
    options.folder = folder;
    options.env["QUILLET_MACHINE"] = "machine.toml";
    RunResult result = run_quillet({"--drives"}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, machine_line +
                              "A: unit 0: one_side.dsk, raw image, 1DD 9 sector\n"
                              "B: unit 1: forty.dsk, raw image, 2D 9 sector\n"
                              "C: unit 2: small.dsk, raw image, 1D 9 sector; next: "
                              "two_d.d88\n"
                              "D: unit 3: " +
                              capture +
                              ", SCP flux capture, 2 revolutions a track, 20 cylinders, 2 heads "
                              "(2D), write protected; step 2 (cylinder c at track 2c)\n");
    EXPECT_EQ(result.err, "");

    write_file(folder / "machine.toml",
               "[unit.0]\ndisk = \"two_d.d88\"\n[unit.1]\ndisk = \"" + capture + "\"\n");
    RunResult plain = run_quillet({"--drives"}, options);
    EXPECT_EQ(plain.out, machine_line +
                             "A: unit 0: two_d.d88, D88 image, 2D 8 sector\n"
                             "B: unit 1: " +
                             capture +
                             ", SCP flux capture, 2 revolutions a track, 40 cylinders, 2 heads "
                             "(2D), write protected\n");
}

// QUILLET_DRIVE_A to D name the drives: each line names the variable; a name that is no disk
// says why in its own line, as a run would refuse it, and the others are still listed.
TEST_F(DriveListing, TheVariablesNameImageFiles) {
    write_disks(folder);
    write_file(folder / "odd.dsk", std::string(1000, 'x'));
    RunOptions options;
    options.folder = folder;
    options.env["QUILLET_DRIVE_A"] = "nine.dsk";
    options.env["QUILLET_DRIVE_B"] = "missing.dsk";
    options.env["QUILLET_DRIVE_C"] = "locked.d88";
    options.env["QUILLET_DRIVE_D"] = "odd.dsk";
    RunResult result = run_quillet({"--drives"}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out,
              "A: QUILLET_DRIVE_A: nine.dsk, raw image, 2DD 9 sector\n"
              "B: QUILLET_DRIVE_B: missing.dsk cannot be opened: No such file or "
              "directory\n"
              "C: QUILLET_DRIVE_C: locked.d88, D88 image, 2DD 9 sector, write protected\n"
              "D: QUILLET_DRIVE_D: odd.dsk holds 1000 bytes, a size of no known "
              "geometry (give geometry = [cylinders, heads, sectors])\n");
    EXPECT_EQ(result.err, "");

    // The same variables beside a description are refused as in a run.
    write_file(folder / "machine.toml", "");
    options.env["QUILLET_MACHINE"] = "machine.toml";
    RunResult beside = run_quillet({"--drives"}, options);
    EXPECT_EQ(beside.status, 1);
    EXPECT_EQ(beside.out, "");
    EXPECT_EQ(beside.err, "quillet: QUILLET_DRIVE_A names a drive of the host machine and cannot "
                          "be used with QUILLET_MACHINE; name the disk in the description "
                          "instead\n");
}

// The names are shown escaped, as in every other line of the program.
TEST_F(DriveListing, NamesAreShownEscaped) {
    write_file(folder / "a\x1B[2Jb.dsk", raw_2dd(9));
    RunOptions options;
    options.folder = folder;
    options.env["QUILLET_DRIVE_A"] = "a\x1B[2Jb.dsk";
    RunResult result = run_quillet({"--drives"}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "A: QUILLET_DRIVE_A: a\\x1B[2Jb.dsk, raw image, 2DD 9 sector\n");
}

// Only the exact word asks for the list; other spellings are the usage as before, and the list
// going nowhere is a failure.
TEST_F(DriveListing, OnlyTheExactWordAndAWritableOutput) {
    write_file(folder / "machine.toml", "");
    RunOptions options;
    options.folder = folder;
    options.env["QUILLET_MACHINE"] = "machine.toml";
    RunResult exact = run_quillet({"--drives"}, options);
    EXPECT_EQ(exact.status, 0);
    EXPECT_EQ(exact.out, machine_line);
    for (const char* spelling : {"--DRIVES", "--drive", "-drives"}) {
        RunResult other = run_quillet({spelling}, options);
        EXPECT_EQ(other.status, 1) << spelling;
        EXPECT_EQ(other.out, "") << spelling;
        EXPECT_NE(other.err.find("Usage"), std::string::npos) << spelling << other.err;
    }
    options.streams = Streams::closed;
    RunResult closed = run_quillet({"--drives"}, options);
    EXPECT_EQ(closed.status, 1);
}

} // namespace
