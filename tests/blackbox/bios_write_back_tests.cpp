// R through the disk BIOS (/98 and /AT) on the machine: a virtual disk file back onto formatted
// disks track by track, sectors that cannot be written, write protection, files that run out,
// and multi-disk runs. Each case compares the status, the whole standard error and the disk
// files byte for byte.

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/bios_copy_fixtures.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/folder_test.h"
#include "tests/support/interactive_run.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"

namespace {

namespace fs = std::filesystem;

const std::string copying = "Copying Real disk from virtual disk...\n";
const std::string next_disk = "Insert next disk and hit a key when ready.";
const std::string cant_read_file = "Can't read Virtual disk file.\n";
const std::string cant_write_disk = "Can't write real disk.\n";
const std::string drive_a = "[unit.0]\ndisk = \"disk.dsk\"\n";

class BiosWriteBack : public InFolder<> {};

struct WriteBackCase {
    std::string title;
    std::string option;
    int disk_sectors_per_track;
    size_t file_bytes;   // taken from the start of a two-disk image
    size_t bytes_copied; // what reaches the disk, from its start
    int status;
    std::string message; // after the progress line
};

void PrintTo(const WriteBackCase& c, std::ostream* os) { *os << c.title; }

class BiosWriteBackFiles : public BiosWriteBack,
                           public testing::WithParamInterface<WriteBackCase> {};

// The target disk's format decides the size of a track; R writes whole tracks from the start of
// the file. A file that cannot give them all, or that says it holds the other format, is
// refused before the first track is written.
TEST_P(BiosWriteBackFiles, DiskHoldsTheTracksTheFileGave) {
    const WriteBackCase& c = GetParam();
    std::string old_disk = patterned_disk(c.disk_sectors_per_track, 1);
    std::string source = patterned_disk(9, 2) + patterned_disk(9, 3);
    std::string file = source.substr(0, c.file_bytes);
    write_file(folder / "disk.dsk", old_disk);
    write_file(folder / "game.dsk", file);
    RunResult result = run_quillet({"R", "game.dsk", "A:", c.option}, machine_in(folder, drive_a));
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, expected_err(bios_preamble(c.option, c.disk_sectors_per_track) + copying +
                                       c.message));
    EXPECT_EQ(result.out, "");
    std::string expected = source.substr(0, c.bytes_copied) + old_disk.substr(c.bytes_copied);
    EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), expected);
    EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), file);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BiosWriteBackFiles,
    testing::Values(WriteBackCase{"pc98_nine_sectors", "/98", 9, disk_bytes_9, disk_bytes_9, 0, ""},
                    WriteBackCase{"pcat_nine_sectors", "/AT", 9, disk_bytes_9, disk_bytes_9, 0, ""},
                    WriteBackCase{"longer_file_surplus_ignored", "/98", 9, 2 * disk_bytes_9,
                                  disk_bytes_9, 0, ""},
                    // The file's boot sector names 9 sectors a track.
                    WriteBackCase{"pc98_eight_sector_disk", "/98", 8, disk_bytes_9, 0, 1,
                                  "Virtual disk file is 2DD 9 sector, the disk is 2DD 8 sector.\n"},
                    WriteBackCase{"pc98_shorter_file", "/98", 9, disk_bytes_8, 0, 1,
                                  cant_read_file},
                    WriteBackCase{"pcat_file_ends_inside_a_track", "/AT", 9,
                                  100 * track_bytes_9 + 100, 0, 1, cant_read_file},
                    WriteBackCase{"empty_file", "/98", 9, 0, 0, 1, cant_read_file}));

// A sector that cannot be written is named and keeps what it held; the copy goes on to the
// end, and the run's status says that the disk is not the file.
TEST_F(BiosWriteBack, SectorThatCannotBeWrittenIsReported) {
    for (std::string option : {"/98", "/AT"}) {
        std::string old_disk = patterned_disk(9, 1);
        std::string image = patterned_disk(9, 2);
        write_file(folder / "disk.dsk", old_disk);
        write_file(folder / "game.dsk", image);
        // Cylinder 20, head 1, sector 5 is (2 x 20 + 1) x 9 + 4 = 373.
        RunOptions options = machine_in(folder, drive_a + "[[unit.0.fault]]\n"
                                                          "cylinder = 20\nhead = 1\nsector = 5\n"
                                                          "op = \"write\"\nerror = \"crc\"\n");
        RunResult result = run_quillet({"R", "game.dsk", "A:", option}, options);
        EXPECT_EQ(result.status, 1) << option;
        EXPECT_EQ(result.err,
                  expected_err(bios_preamble(option, 9) + copying + sector_lines("Write", {373})))
            << option;
        std::string expected = image;
        expected.replace(373 * 512, 512, image_sectors(old_disk, 373));
        EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), expected) << option;
    }
}

// The PC/AT path senses the target disk: onto an 8-sector disk it writes the file's first
// 655,360 bytes, 4096 to a track, as the PC-98 path does; a 2HD disk is refused untouched. The
// file's boot sector holds no parameter block (a game disk), so no format of its own.
TEST_F(BiosWriteBack, PcatSensesTheTargetDisk) {
    std::string image = patterned_disk(9, 2);
    image.replace(11, 19, std::string(19, '\0'));
    write_file(folder / "disk.dsk", patterned_disk(8, 1));
    write_file(folder / "game.dsk", image);
    RunResult result = run_quillet({"R", "game.dsk", "A:", "/AT"}, machine_in(folder, drive_a));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, expected_err(bios_preamble("/AT", 8) + copying));
    EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), image.substr(0, disk_bytes_8));

    std::string hd(1474560, '\xE5');
    write_file(folder / "disk.dsk", hd);
    result = run_quillet({"R", "game.dsk", "A:", "/AT"}, machine_in(folder, drive_a));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected_err("Media type checking... \n2HD isn't supported.\n"));
    EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), hd);
}

// Write protection (PC-98 70h, PC/AT 03h) and a drive that goes not ready end the run at once;
// the disk keeps what it had, apart from the tracks written before.
TEST_F(BiosWriteBack, NotReadyEndsTheRun) {
    struct Case {
        std::string option;
        std::string unit_lines;
        size_t tracks_written;
    };
    for (const Case& c :
         {Case{"/98", "write_protected = true\n", 0}, Case{"/AT", "write_protected = true\n", 0},
          Case{"/98", "eject = [3, 1]\n", 7}, Case{"/AT", "eject = [3, 1]\n", 7}}) {
        std::string old_disk = patterned_disk(9, 1);
        std::string image = patterned_disk(9, 2);
        write_file(folder / "disk.dsk", old_disk);
        write_file(folder / "game.dsk", image);
        RunOptions options = machine_in(folder, drive_a + c.unit_lines);
        RunResult result = run_quillet({"R", "game.dsk", "A:", c.option}, options);
        EXPECT_EQ(result.status, 1) << c.option << " " << c.unit_lines;
        EXPECT_EQ(result.err, expected_err(bios_preamble(c.option, 9) + copying + cant_write_disk))
            << c.option << " " << c.unit_lines;
        size_t written = c.tracks_written * track_bytes_9;
        EXPECT_TRUE(read_file(folder / "disk.dsk") ==
                    image.substr(0, written) + old_disk.substr(written))
            << c.option << " " << c.unit_lines;
    }
}

TEST_F(BiosWriteBack, TwoDisksFromOneFileWithAPrompt) {
    std::string multi = patterned_disk(9, 4) + patterned_disk(9, 5);
    write_file(folder / "multi.dsk", multi);
    write_file(folder / "disk0.dsk", patterned_disk(9, 1));
    write_file(folder / "disk1.dsk", patterned_disk(9, 1));
    RunOptions options =
        machine_in(folder, "[unit.0]\ndisk = \"disk0.dsk\"\nnext = [\"disk1.dsk\"]\n");
    RunResult result = run_quillet_answering({"R", "multi.dsk", "A:", "/D2", "/98"}, options,
                                             {next_disk, 1, "typed ahead", 30});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, expected_err(bios_preamble("/98", 9) + copying + next_disk + "\n"));
    EXPECT_SAME_BYTES(read_file(folder / "disk0.dsk"), multi.substr(0, disk_bytes_9));
    EXPECT_SAME_BYTES(read_file(folder / "disk1.dsk"), multi.substr(disk_bytes_9));
}

// Two disks asked of a file of one: refused before the first disk is written, with no prompt.
TEST_F(BiosWriteBack, SecondDiskOfAFileOfOne) {
    std::string image = patterned_disk(9, 4);
    write_file(folder / "game.dsk", image);
    write_file(folder / "disk0.dsk", patterned_disk(9, 1));
    write_file(folder / "disk1.dsk", patterned_disk(9, 1));
    RunOptions options =
        machine_in(folder, "[unit.0]\ndisk = \"disk0.dsk\"\nnext = [\"disk1.dsk\"]\n");
    RunResult result = run_quillet({"R", "game.dsk", "A:", "/D2", "/AT"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              expected_err(bios_preamble("/AT", 9) + copying +
                           "Can't read Virtual disk file. It holds 1 disk of 2DD 9 sector; /D "
                           "asks for 2.\n"));
    EXPECT_SAME_BYTES(read_file(folder / "disk0.dsk"), patterned_disk(9, 1));
    EXPECT_SAME_BYTES(read_file(folder / "disk1.dsk"), patterned_disk(9, 1));
}

TEST_F(BiosWriteBack, ZeroDisksWritesNothing) {
    std::string disk = patterned_disk(9, 1);
    write_file(folder / "disk.dsk", disk);
    write_file(folder / "game.dsk", "");
    RunResult result =
        run_quillet({"R", "game.dsk", "A:", "/98", "/D0"}, machine_in(folder, drive_a));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, expected_err(bios_preamble("/98", 9) + copying));
    EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), disk);
}

// Failures before the first track: one message each and the disk untouched.
TEST_F(BiosWriteBack, RefusedBeforeTheDiskIsWritten) {
    struct Case {
        std::string title;
        std::vector<std::string> args;
        std::string machine;
        std::string err;
    };
    for (const Case& c : {
             Case{"missing file",
                  {"R", "missing.dsk", "A:", "/98"},
                  drive_a,
                  bios_preamble("/98", 9) + "Can't open input Virtual disk file.\n" +
                      "quillet: missing.dsk: No such file or directory\n"},
             Case{"digit drive",
                  {"R", "game.dsk", "1:", "/98"},
                  drive_a,
                  "Illegal drive specification.\n"},
             Case{"pcat digit drive",
                  {"R", "game.dsk", "1:", "/AT"},
                  drive_a,
                  "Illegal drive specification.\n"},
             Case{"not a floppy",
                  {"R", "game.dsk", "A:", "/98"},
                  drive_a + "[drive.A]\nunit = 0\ndaua = 0x80\n",
                  "Media type checking... \nNot floppy disk drive.\n"},
             Case{"no memory for the track buffer",
                  {"R", "game.dsk", "A:", "/AT"},
                  "[dos]\nmemory = 8191\n" + drive_a,
                  bios_preamble("/AT", 9) + "No enough memory.\n"},
         }) {
        std::string disk = patterned_disk(9, 1);
        write_file(folder / "disk.dsk", disk);
        write_file(folder / "game.dsk", patterned_disk(9, 2));
        RunResult result = run_quillet(c.args, machine_in(folder, c.machine));
        EXPECT_EQ(result.status, 1) << c.title;
        EXPECT_EQ(result.err, expected_err(c.err)) << c.title;
        EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), disk) << c.title;
    }
}

// One WRITE DATA (or INT 13h write) per track in order, and no call of the other BIOS.
TEST_F(BiosWriteBack, TraceShowsOneWritePerTrack) {
    for (std::string option : {"/98", "/AT"}) {
        write_file(folder / "disk.dsk", patterned_disk(9, 1));
        write_file(folder / "game.dsk", patterned_disk(9, 2));
        fs::remove(folder / "calls.log");
        RunOptions options = machine_in(folder, "trace = \"calls.log\"\n" + drive_a);
        RunResult result = run_quillet({"R", "game.dsk", "A:", option}, options);
        ASSERT_EQ(result.status, 0) << result.err;
        bool pc98 = option == "/98";
        std::vector<std::string> writes =
            trace_lines_starting(folder / "calls.log", pc98 ? "int 1b ah=75 " : "int 13");
        if (!pc98) {
            // The sensing's reads come first; the disk's boot sector names its format.
            EXPECT_EQ(std::vector<std::string>(writes.begin(), writes.begin() + 6),
                      at_sensing_lines_9(0, true));
            writes.erase(writes.begin(), writes.begin() + 6);
        }
        ASSERT_EQ(writes.size(), 160u) << option;
        // The unit is written through the device class that answered the identification.
        std::string daua = pc98 ? writes[0].substr(13, 5) : "";
        for (size_t t = 0; t < writes.size(); ++t) {
            char expected[96];
            if (pc98) {
                std::snprintf(expected, sizeof expected,
                              "int 1b ah=75 %s bx=1200 ch=02 cl=%02zx dh=%02zx dl=01 -> ah=00 cf=0",
                              daua.c_str(), t / 2, t % 2);
            } else {
                std::snprintf(expected, sizeof expected,
                              "int 13 ah=03 al=09 ch=%02zx cl=01 dh=%02zx dl=00 -> ah=00 cf=0",
                              t / 2, t % 2);
            }
            EXPECT_EQ(writes[t], expected) << option;
        }
        EXPECT_TRUE(trace_lines_starting(folder / "calls.log", pc98 ? "int 13" : "int 1b").empty())
            << option;
    }
}

} // namespace
