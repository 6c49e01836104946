// V and R through DOS on the machine: whole disks to files and back, multi-disk runs with the
// prompt between disks, and every way a copy can fail. Each case compares the status, the whole
// standard error and the files byte for byte.

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/blackbox_machine.h"
#include "tests/support/d88_writer.h"
#include "tests/support/folder_test.h"
#include "tests/support/interactive_run.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"

namespace {

namespace fs = std::filesystem;

const std::string copying_to_file = "Copying Virturl disk file from real disk...\n";
const std::string copying_to_disk = "Copying Real disk from virtual disk file...\n";
const std::string next_disk = "Insert next disk and hit a key when ready.";
const std::string source_refused = "Source disk isn't 2DD 9/8 sector format.\n";
// V's read failure through DOS names the way that goes on past unreadable sectors.
const std::string bios_hint = "quillet: with /AT (or /98) V goes on past sectors it cannot read "
                              "and marks them in an error image.\n";

const std::string drive_a_machine = "[unit.0]\ndisk = \"disk.dsk\"\n";

class DosCopy : public InFolder<> {
  protected:
    void SetUp() override {
        InFolder::SetUp();
        full_device_in(folder);
    }
};

struct DiskToFileCase {
    std::string title;
    int sectors_per_track;
    std::string drive;
    std::string dos; // the [dos] table's lines
};

void PrintTo(const DiskToFileCase& c, std::ostream* os) { *os << c.title; }

class DiskToFile : public DosCopy, public testing::WithParamInterface<DiskToFileCase> {};

// The file is the disk's sectors in logical order, nothing more.
TEST_P(DiskToFile, FileEqualsTheDisk) {
    const DiskToFileCase& c = GetParam();
    std::string disk = patterned_disk(c.sectors_per_track, 1);
    write_file(folder / "disk.dsk", disk);
    RunOptions options = machine_in(folder, "[dos]\n" + c.dos + drive_a_machine);
    RunResult result = run_quillet({"V", c.drive, "game.dsk"}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, expected_err(copying_to_file));
    EXPECT_EQ(result.out, "");
    std::string image = read_file(folder / "game.dsk");
    EXPECT_EQ(image.size(), c.sectors_per_track == 9 ? disk_bytes_9 : disk_bytes_8);
    EXPECT_SAME_BYTES(image, disk);
    EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), disk);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, DiskToFile,
    testing::Values(DiskToFileCase{"nine_sectors", 9, "A:", ""},
                    DiskToFileCase{"eight_sectors", 8, "a:", ""},
                    DiskToFileCase{"letter_without_colon", 9, "a", ""},
                    DiskToFileCase{"current_drive_by_digit", 9, "1", "current = \"A\"\n"},
                    DiskToFileCase{"dos3_register_form", 9, "A:", "version = 3\n"},
                    DiskToFileCase{"dos3_eight_sectors", 8, "A:", "version = 3\n"}));

// A parameter without a letter takes DOS's current drive, here B; drive A holds another disk.
TEST_F(DosCopy, DigitParameterUsesTheCurrentDrive) {
    std::string disk_a = patterned_disk(9, 1);
    std::string disk_b = patterned_disk(8, 2);
    write_file(folder / "a.dsk", disk_a);
    write_file(folder / "b.dsk", disk_b);
    RunOptions options = machine_in(folder, "[dos]\ncurrent = \"B\"\n"
                                            "[unit.0]\ndisk = \"a.dsk\"\n"
                                            "[unit.1]\ndisk = \"b.dsk\"\n");
    for (std::string drive : {"1", "1:", "*"}) {
        RunResult result = run_quillet({"V", drive, "game.dsk"}, options);
        EXPECT_EQ(result.status, 0) << drive;
        EXPECT_EQ(result.err, expected_err(copying_to_file)) << drive;
        EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), disk_b) << drive;
    }
}

struct FileToDiskCase {
    std::string title;
    int disk_sectors_per_track;
    size_t file_bytes;   // taken from the start of a longer image
    size_t bytes_copied; // what reaches the disk
    int status;
    std::string message; // after the progress line
};

void PrintTo(const FileToDiskCase& c, std::ostream* os) { *os << c.title; }

class FileToDisk : public DosCopy, public testing::WithParamInterface<FileToDiskCase> {};

// R writes whole blocks from the start of the file, as many as the target disk's format holds;
// a file that cannot give them all, or that says it holds the other format, is refused before
// the first block is written.
TEST_P(FileToDisk, WritesTheBlocksItHas) {
    const FileToDiskCase& c = GetParam();
    std::string old_disk = patterned_disk(c.disk_sectors_per_track, 1);
    std::string source = patterned_disk(9, 2) + patterned_disk(9, 3);
    std::string file = source.substr(0, c.file_bytes);
    write_file(folder / "disk.dsk", old_disk);
    write_file(folder / "game.dsk", file);
    RunOptions options = machine_in(folder, drive_a_machine);
    RunResult result = run_quillet({"R", "game.dsk", "A:"}, options);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, expected_err(copying_to_disk + c.message));
    std::string expected = source.substr(0, c.bytes_copied) + old_disk.substr(c.bytes_copied);
    EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), expected);
    EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), file);
}

const std::string cant_read_file = "Can't read Virtual disk file.\n";

INSTANTIATE_TEST_SUITE_P(
    Files, FileToDisk,
    testing::Values(
        FileToDiskCase{"nine_sector_image", 9, disk_bytes_9, disk_bytes_9, 0, ""},
        FileToDiskCase{"longer_file_surplus_ignored", 9, disk_bytes_9 + 5000, disk_bytes_9, 0, ""},
        FileToDiskCase{"two_disks_of_file_one_disk_run", 9, 2 * disk_bytes_9, disk_bytes_9, 0, ""},
        FileToDiskCase{"nine_sector_image_onto_eight_sector_disk", 8, disk_bytes_9, 0, 1,
                       "Virtual disk file is 2DD 9 sector, the disk is 2DD 8 sector.\n"},
        FileToDiskCase{"shorter_file_refused_before_the_first_block", 9, 100 * 4096 + 100, 0, 1,
                       cant_read_file},
        FileToDiskCase{"file_of_one_short_block", 9, 4095, 0, 1, cant_read_file},
        FileToDiskCase{"empty_file", 9, 0, 0, 1, cant_read_file}));

// Three disks in one run: the first is in the drive, the other two come in at the prompts.
TEST_F(DosCopy, ThreeDisksIntoOneFileWithTwoPrompts) {
    std::vector<std::string> disks = {patterned_disk(9, 1), patterned_disk(9, 2),
                                      patterned_disk(9, 3)};
    for (int i = 0; i < 3; ++i) {
        write_file(folder / ("disk" + std::to_string(i) + ".dsk"), disks[i]);
    }
    RunOptions options = machine_in(folder, "[unit.0]\ndisk = \"disk0.dsk\"\n"
                                            "next = [\"disk1.dsk\", \"disk2.dsk\"]\n");
    // Keys typed before a prompt do not answer it.
    RunResult result = run_quillet_answering({"V", "A:", "multi.dsk", "/D3"}, options,
                                             {next_disk, 2, "typed ahead", 30});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, expected_err(copying_to_file + next_disk + "\n" + next_disk + "\n"));
    std::string multi = read_file(folder / "multi.dsk");
    EXPECT_EQ(multi.size(), 3 * disk_bytes_9);
    EXPECT_SAME_BYTES(multi, disks[0] + disks[1] + disks[2]);
}

TEST_F(DosCopy, MultiDiskFileBackOntoThreeDisks) {
    std::string multi = patterned_disk(9, 4) + patterned_disk(9, 5) + patterned_disk(9, 6);
    write_file(folder / "multi.dsk", multi);
    for (int i = 0; i < 3; ++i) {
        write_file(folder / ("disk" + std::to_string(i) + ".dsk"), patterned_disk(9, 1));
    }
    RunOptions options = machine_in(folder, "[unit.0]\ndisk = \"disk0.dsk\"\n"
                                            "next = [\"disk1.dsk\", \"disk2.dsk\"]\n");
    RunResult result =
        run_quillet_answering({"R", "multi.dsk", "A:", "/D3"}, options, {next_disk, 2, "", 30});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, expected_err(copying_to_disk + next_disk + "\n" + next_disk + "\n"));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(read_file(folder / ("disk" + std::to_string(i) + ".dsk")) ==
                    multi.substr(i * disk_bytes_9, disk_bytes_9))
            << "disk " << i;
    }
}

// The first disk's format holds for the whole run: a 9-sector disk after an 8-sector first disk
// is refused once it is put in, and the file keeps the first disk alone.
TEST_F(DosCopy, FirstDiskDecidesTheFormatOfTheRun) {
    std::string first = patterned_disk(8, 1);
    std::string second = patterned_disk(9, 2);
    write_file(folder / "disk0.dsk", first);
    write_file(folder / "disk1.dsk", second);
    RunOptions options =
        machine_in(folder, "[unit.0]\ndisk = \"disk0.dsk\"\nnext = [\"disk1.dsk\"]\n");
    RunResult result =
        run_quillet_answering({"V", "A:", "multi.dsk", "/D2"}, options, {next_disk, 1, "", 30});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              expected_err(copying_to_file + next_disk + "\n" +
                           "Next disk is 2DD 9 sector format, not 2DD 8 sector as the first.\n"));
    EXPECT_SAME_BYTES(read_file(folder / "multi.dsk"), first);
}

// Keys typed before the prompt do not answer it: with nothing typed after it and the input at
// its end, no key can come, and the run ends with status 1 after the first disk, which is in
// the file.
TEST_F(DosCopy, KeysTypedAheadDoNotAnswerThePrompt) {
    write_file(folder / "disk0.dsk", patterned_disk(9, 1));
    write_file(folder / "disk1.dsk", patterned_disk(9, 2));
    RunOptions options =
        machine_in(folder, "[unit.0]\ndisk = \"disk0.dsk\"\nnext = [\"disk1.dsk\"]\n");
    RunResult result =
        run_quillet_answering({"V", "A:", "multi.dsk", "/D2"}, options, {next_disk, 0, "yyy", 30});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind(expected_err(copying_to_file + next_disk), 0), 0u) << result.err;
    EXPECT_SAME_BYTES(read_file(folder / "multi.dsk"), patterned_disk(9, 1));
}

// No disk at all: V still classifies the disk and makes an empty file; R writes nothing.
TEST_F(DosCopy, ZeroOrNegativeDiskCountCopiesNothing) {
    std::string disk = patterned_disk(9, 1);
    write_file(folder / "disk.dsk", disk);
    RunOptions options = machine_in(folder, drive_a_machine);
    for (std::string option : {"/D0", "/D-2"}) {
        write_file(folder / "game.dsk", "old content");
        RunResult to_file = run_quillet({"V", "A:", "game.dsk", option}, options);
        EXPECT_EQ(to_file.status, 0) << option;
        EXPECT_EQ(to_file.err, expected_err(copying_to_file)) << option;
        EXPECT_EQ(file_size_or_missing(folder / "game.dsk"), 0) << option;

        write_file(folder / "image.dsk", patterned_disk(9, 2));
        RunResult to_disk = run_quillet({"R", "image.dsk", "A:", option}, options);
        EXPECT_EQ(to_disk.status, 0) << option;
        EXPECT_EQ(to_disk.err, expected_err(copying_to_disk)) << option;
        EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), disk) << option;
    }
}

// A D88 disk of 80 cylinders, 2 heads and 5 sectors of 1024 bytes per track, with a proper
// parameter block for that format in its boot sector. Its data area starts at sector 14 (1
// reserved, 2 FATs of 3 sectors, 224 root entries in 7 sectors), so only its sector size tells
// it from a 9-sector 2DD disk.
std::string disk_of_1024_byte_sectors() {
    D88Disk disk;
    for (int track = 0; track < 160; ++track) {
        std::vector<D88Sector> sectors;
        for (int r = 1; r <= 5; ++r) {
            sectors.push_back(d88_sector(track / 2, track % 2, r, 3));
        }
        disk.tracks.push_back(sectors);
    }
    std::string& boot = disk.tracks[0][0].data;
    const unsigned char bpb[] = {0x00, 0x04, 0x01, 0x01, 0x00, 0x02, 0xE0, 0x00, 0x20,
                                 0x03, 0xF9, 0x03, 0x00, 0x05, 0x00, 0x02, 0x00};
    boot.replace(11, sizeof bpb, reinterpret_cast<const char*>(bpb), sizeof bpb);
    return d88_bytes(disk);
}

struct RefusedCase {
    std::string title;
    std::string machine;
    std::string drive;
    std::string hint = ""; // the line after the refusal
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.title; }

class Refused : public DosCopy, public testing::WithParamInterface<RefusedCase> {};

// A drive DOS does not know or cannot classify: one message before any file is touched, for V
// (no file is made, an old one is kept) and for R (the same message names the target).
TEST_P(Refused, BeforeAnyFileIsTouched) {
    const RefusedCase& c = GetParam();
    write_file(folder / "disk.dsk", patterned_disk(9, 1));
    write_file(folder / "large.d88", disk_of_1024_byte_sectors());
    RunOptions options = machine_in(folder, c.machine);

    RunResult to_file = run_quillet({"V", c.drive, "game.dsk"}, options);
    EXPECT_EQ(to_file.status, 1);
    EXPECT_EQ(to_file.err, expected_err(source_refused + c.hint));
    EXPECT_EQ(file_size_or_missing(folder / "game.dsk"), -1);

    write_file(folder / "old.dsk", "old content");
    RunResult over_old = run_quillet({"V", c.drive, "old.dsk"}, options);
    EXPECT_EQ(over_old.status, 1);
    EXPECT_EQ(read_file(folder / "old.dsk"), "old content");

    RunResult to_disk = run_quillet({"R", "missing.dsk", c.drive}, options);
    EXPECT_EQ(to_disk.status, 1);
    EXPECT_EQ(to_disk.err, expected_err(source_refused + c.hint));
}

INSTANTIATE_TEST_SUITE_P(Drives, Refused,
                         testing::Values(RefusedCase{"unknown_letter", drive_a_machine, "Q:",
                                                     "quillet: the machine has no drive Q: "
                                                     "(quillet --drives lists its drives).\n"},
                                         RefusedCase{"empty_drive", "[unit.0]\n", "A:"},
                                         RefusedCase{"no_drives_current_drive", "", "1"},
                                         RefusedCase{"disk_of_1024_byte_sectors",
                                                     "[unit.0]\ndisk = \"large.d88\"\n", "A:"}));

// A read fault ends V at its block; the file keeps every block before it.
TEST_F(DosCopy, ReadFaultEndsTheCopyAtItsBlock) {
    std::string disk = patterned_disk(9, 1);
    write_file(folder / "disk.dsk", disk);
    // Cylinder 10, head 1, sector 3 is logical sector (2 x 10 + 1) x 9 + 2 = 191, in block 23.
    RunOptions options =
        machine_in(folder, drive_a_machine + fault(10, 1, 3, "op = \"read\"\nerror = \"crc\""));
    RunResult result = run_quillet({"V", "A:", "game.dsk"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected_err(copying_to_file + "Can't read Real disk.\n" + bios_hint));
    EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), disk.substr(0, 23 * 4096));
}

TEST_F(DosCopy, ProtectedDiskEndsR) {
    std::string disk = patterned_disk(9, 1);
    write_file(folder / "disk.dsk", disk);
    write_file(folder / "game.dsk", patterned_disk(9, 2));
    RunOptions options = machine_in(folder, drive_a_machine + "write_protected = true\n");
    RunResult result = run_quillet({"R", "game.dsk", "A:"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected_err(copying_to_disk + "Can't write Real disk.\n"));
    EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), disk);
}

// A write fault in the middle: the disk keeps every block written before it.
TEST_F(DosCopy, WriteFaultEndsRAtItsBlock) {
    std::string disk = patterned_disk(9, 1);
    std::string image = patterned_disk(9, 2);
    write_file(folder / "disk.dsk", disk);
    write_file(folder / "game.dsk", image);
    // Cylinder 40, head 0, sector 1 is logical sector 720, the first of block 90.
    RunOptions options =
        machine_in(folder, drive_a_machine + fault(40, 0, 1, "op = \"write\"\nerror = \"crc\""));
    RunResult result = run_quillet({"R", "game.dsk", "A:"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected_err(copying_to_disk + "Can't write Real disk.\n"));
    std::string now = read_file(folder / "disk.dsk");
    EXPECT_SAME_BYTES(now.substr(0, 90 * 4096), image.substr(0, 90 * 4096));
    EXPECT_SAME_BYTES(now.substr(91 * 4096), disk.substr(91 * 4096));
}

TEST_F(DosCopy, FullDeviceEndsVAtTheFirstBlock) {
    write_file(folder / "disk.dsk", patterned_disk(9, 1));
    RunOptions options = machine_in(folder, drive_a_machine);
    RunResult result = run_quillet({"V", "A:", "full.dsk"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected_err(copying_to_file + "Can't write Virtual disk file.\n"));
}

// A write that falls short in the third block: the file holds the two blocks before it and the
// part of the third that fitted.
TEST_F(DosCopy, ShortWriteEndsVAtItsBlock) {
    std::string disk = patterned_disk(9, 1);
    write_file(folder / "disk.dsk", disk);
    RunOptions options = machine_in(folder, drive_a_machine);
    RunResult result = run_quillet_with_file_limit({"V", "A:", "game.dsk"}, options, 10000);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected_err(copying_to_file + "Can't write Virtual disk file.\n"));
    EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), disk.substr(0, 10000));
}

TEST_F(DosCopy, FilesThatCannotBeOpened) {
    write_file(folder / "disk.dsk", patterned_disk(9, 1));
    RunOptions options = machine_in(folder, drive_a_machine);
    RunResult to_file = run_quillet({"V", "A:", "no/such/folder/game.dsk"}, options);
    EXPECT_EQ(to_file.status, 1);
    EXPECT_EQ(to_file.err,
              expected_err("Can't open output Virtual disk file\n"
                           "quillet: no/such/folder/game.dsk: No such file or directory\n"));
    RunResult to_disk = run_quillet({"R", "missing.dsk", "A:"}, options);
    EXPECT_EQ(to_disk.status, 1);
    EXPECT_EQ(to_disk.err, expected_err("Can't open input Virtual disk file\n"
                                        "quillet: missing.dsk: No such file or directory\n"));
    EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), patterned_disk(9, 1));
}

// The block buffer does not fit: the message comes before any file is made.
TEST_F(DosCopy, NoMemoryForTheBlock) {
    write_file(folder / "disk.dsk", patterned_disk(9, 1));
    RunOptions options = machine_in(folder, "[dos]\nmemory = 4095\n" + drive_a_machine);
    RunResult to_file = run_quillet({"V", "A:", "game.dsk"}, options);
    EXPECT_EQ(to_file.status, 1);
    EXPECT_EQ(to_file.err, expected_err("No enough memory.\n"));
    EXPECT_EQ(file_size_or_missing(folder / "game.dsk"), -1);
    RunResult to_disk = run_quillet({"R", "missing.dsk", "A:"}, options);
    EXPECT_EQ(to_disk.status, 1);
    EXPECT_EQ(to_disk.err, expected_err("No enough memory.\n"));
}

TEST_F(DosCopy, ExactlyFourKilobytesOfMemoryIsEnough) {
    std::string disk = patterned_disk(9, 1);
    write_file(folder / "disk.dsk", disk);
    RunOptions options = machine_in(folder, "[dos]\nmemory = 4096\n" + drive_a_machine);
    RunResult result = run_quillet({"V", "A:", "game.dsk"}, options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), disk);
}

std::vector<std::string> trace_lines_starting(const fs::path& trace, const std::string& start) {
    std::vector<std::string> lines;
    std::string text = read_file(trace);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        if (line.rfind(start, 0) == 0) {
            lines.push_back(line);
        }
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Eight sectors a call: 180 calls for a 9-sector disk, in ascending order, as packets under
// DOS 6 and in registers under DOS 3.
TEST_F(DosCopy, TraceShowsOneCallPerEightSectors) {
    write_file(folder / "disk.dsk", patterned_disk(9, 1));
    for (int version : {6, 3}) {
        fs::remove(folder / "calls.log");
        RunOptions options = machine_in(
            folder, "trace = \"calls.log\"\n[dos]\nversion = " + std::to_string(version) + "\n" +
                        drive_a_machine);
        RunResult result = run_quillet({"V", "A:", "game.dsk"}, options);
        ASSERT_EQ(result.status, 0) << result.err;
        std::vector<std::string> reads = trace_lines_starting(folder / "calls.log", "int 25");
        ASSERT_EQ(reads.size(), 1u + 180u) << "version " << version;
        // The boot sector and the FAT's first sector first, which name the disk's format.
        EXPECT_EQ(reads[0], version >= 4 ? "int 25 al=00 cx=ffff start=00000000 count=0002 -> cf=0"
                                         : "int 25 al=00 cx=0002 dx=0000 -> cf=0");
        reads.erase(reads.begin());
        for (size_t i = 0; i < reads.size(); ++i) {
            char expected[80];
            if (version >= 4) {
                std::snprintf(expected, sizeof expected,
                              "int 25 al=00 cx=ffff start=%08zx count=0008 -> cf=0", i * 8);
            } else {
                std::snprintf(expected, sizeof expected, "int 25 al=00 cx=0008 dx=%04zx -> cf=0",
                              i * 8);
            }
            EXPECT_EQ(reads[i], expected);
        }
        EXPECT_TRUE(trace_lines_starting(folder / "calls.log", "int 26").empty());
    }
}

TEST_F(DosCopy, TraceOfRShowsOneWritePerEightSectors) {
    write_file(folder / "disk.dsk", patterned_disk(8, 1));
    write_file(folder / "game.dsk", patterned_disk(8, 2));
    RunOptions options = machine_in(folder, "trace = \"calls.log\"\n" + drive_a_machine);
    RunResult result = run_quillet({"R", "game.dsk", "A:"}, options);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(trace_lines_starting(folder / "calls.log", "int 26").size(), 160u);
    // Only the boot sector and the FAT's first sector are read, for the disk's format.
    EXPECT_EQ(trace_lines_starting(folder / "calls.log", "int 25"),
              std::vector<std::string>{"int 25 al=00 cx=ffff start=00000000 count=0002 -> cf=0"});
}

} // namespace
