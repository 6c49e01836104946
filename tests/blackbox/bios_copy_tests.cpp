// V through the disk BIOS (/98 and /AT) on the machine: whole disks track by track into a file,
// unreadable sectors marked in it and in the error image beside it, refused drives and media,
// multi-disk runs with the prompt between disks, and every way the copy can end early. Each case
// compares the status, the whole standard error and the files byte for byte.

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "tests/support/bios_copy_fixtures.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/d88_writer.h"
#include "tests/support/folder_test.h"
#include "tests/support/interactive_run.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"

namespace {

namespace fs = std::filesystem;

const std::string copying = "Copying Virtual disk from real disk...\n";
const std::string next_disk = "Insert next disk and hit a key when ready.";
const std::string drive_a_d88 = "[unit.0]\ndisk = \"disk.d88\"\n";

class BiosCopy : public InFolder<> {
  protected:
    // Puts a D88 disk into drive A of a machine with the given further description.
    RunOptions disk_in_drive_a(const D88Disk& disk, const std::string& more = "") {
        write_file(folder / "disk.d88", d88_bytes(disk));
        return machine_in(folder, drive_a_d88 + more);
    }
};

struct CleanDiskCase {
    std::string title;
    std::string option;
    int sectors_per_track;
};

void PrintTo(const CleanDiskCase& c, std::ostream* os) { *os << c.title; }

class BiosCopyClean : public BiosCopy, public testing::WithParamInterface<CleanDiskCase> {};

// A sound disk: the file is its sectors in logical order, the error image all 0Fh.
TEST_P(BiosCopyClean, FileEqualsTheDiskAndTheErrorImageIsClean) {
    const CleanDiskCase& c = GetParam();
    RunOptions options = disk_in_drive_a(d88_2dd(c.sectors_per_track));
    RunResult result = run_quillet({"V", "A:", "game.dsk", c.option}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, expected_err(bios_preamble(c.option, c.sectors_per_track) + copying));
    EXPECT_EQ(result.out, "");
    std::string image = read_file(folder / "game.dsk");
    EXPECT_EQ(image.size(), c.sectors_per_track == 9 ? disk_bytes_9 : disk_bytes_8);
    EXPECT_SAME_BYTES(image, raw_2dd(c.sectors_per_track));
    EXPECT_SAME_BYTES(read_file(folder / "game.DDS"), error_image());
}

INSTANTIATE_TEST_SUITE_P(Disks, BiosCopyClean,
                         testing::Values(CleanDiskCase{"pc98_nine_sectors", "/98", 9},
                                         CleanDiskCase{"pc98_eight_sectors", "/98", 8},
                                         CleanDiskCase{"pcat_nine_sectors", "/AT", 9}));

// The PC/AT path senses an 8-sector disk by its missing sector 9 and copies 8 sectors a track
// into a 655,360-byte file, as the PC-98 path does.
TEST_F(BiosCopy, PcatSensesAnEightSectorDisk) {
    write_file(folder / "disk.d88", d88_bytes(d88_2dd(8)));
    RunOptions options = machine_in(folder, "trace = \"calls.log\"\n" + drive_a_d88);
    RunResult result = run_quillet({"V", "A:", "game.dsk", "/AT"}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, expected_err(bios_preamble("/AT", 8) + copying));
    std::string image = read_file(folder / "game.dsk");
    EXPECT_EQ(image.size(), disk_bytes_8);
    EXPECT_SAME_BYTES(image, raw_2dd(8));
    EXPECT_SAME_BYTES(read_file(folder / "game.DDS"), error_image());
    std::vector<std::string> lines = trace_lines_starting(folder / "calls.log", "int 13");
    std::vector<std::string> probes = at_probe_lines(0, 9, 0x04, 3);
    probes.push_back(at_probe_lines(0, 8, 0x00)[0]);
    for (const std::string& line : at_format_lines(0)) {
        probes.push_back(line);
    }
    ASSERT_EQ(lines.size(), probes.size() + 160);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8), probes);
    EXPECT_EQ(lines[8], "int 13 ah=02 al=08 ch=00 cl=01 dh=00 dl=00 -> ah=00 cf=0");
}

// A disk whose sector 10 answers as well is a 2HD disk: refused before any file is made, as the
// PC-98 path refuses one; a disk whose sectors 9 and 8 both fail is copied as 9 sectors.
TEST_F(BiosCopy, PcatSensingOfUnusualDisks) {
    write_file(folder / "disk.dsk", std::string(1474560, '\xE5'));
    RunResult result = run_quillet({"V", "A:", "game.dsk", "/AT"},
                                   machine_in(folder, "[unit.0]\ndisk = \"disk.dsk\"\n"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected_err("Media type checking... \n2HD isn't supported.\n"));
    EXPECT_FALSE(fs::exists(folder / "game.dsk"));
    EXPECT_FALSE(fs::exists(folder / "game.DDS"));

    // Sector 9 is missing, and sector 8 gives no data mark: nothing tells the disk's kind.
    std::string faults = "[[unit.0.fault]]\ncylinder = 0\nhead = 0\nsector = 8\nop = \"read\"\n"
                         "error = \"no-mark\"\ntimes = 3\n";
    write_file(folder / "disk.d88", d88_bytes(d88_2dd(8)));
    result = run_quillet({"V", "A:", "game.dsk", "/AT"}, machine_in(folder, drive_a_d88 + faults));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err.substr(0, expected_err(bios_preamble("/AT", 9)).size()),
              expected_err(bios_preamble("/AT", 9)));
    EXPECT_EQ(read_file(folder / "game.dsk").size(), disk_bytes_9);
}

// One unreadable sector as the test expects it: its logical number, its error code and the
// logical sector of the clean disk whose bytes 9 to 511 the slot holds after the failure (the
// sector itself when its damaged data was moved), or nothing_moved when the slot holds the
// no-data pattern.
struct Unreadable {
    int sector;
    uint8_t code;
    int rest_from;
};

constexpr int nothing_moved = -1;

// What the slot of an unreadable sector holds after its mark.
std::string slot_rest(const std::string& disk, const Unreadable& u) {
    return u.rest_from == nothing_moved ? no_data_pattern()
                                        : image_sectors(disk, static_cast<size_t>(u.rest_from));
}

struct FaultCase {
    std::string title;
    std::string option;
    int sectors_per_track;
    std::string faults; // [[unit.0.fault]] tables
    std::vector<Unreadable> unreadable;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.title; }

class BiosCopyFaults : public BiosCopy, public testing::WithParamInterface<FaultCase> {};

// Bad sectors never stop the copy: each one left unreadable after the recovery is named, marked
// in the file and recorded in the error image (its code with the lowest bit cleared, 0Fh for code
// 0); a sector that recovers leaves no trace.
TEST_P(BiosCopyFaults, MarkedInTheFileAndTheErrorImage) {
    const FaultCase& c = GetParam();
    RunOptions options = disk_in_drive_a(d88_2dd(c.sectors_per_track), c.faults);
    RunResult result = run_quillet({"V", "A:", "game.dsk", c.option}, options);

    std::string disk = raw_2dd(c.sectors_per_track);
    std::string expected = disk;
    std::vector<int> numbers;
    std::map<int, uint8_t> error_bytes;
    for (const Unreadable& u : c.unreadable) {
        expected = with_unreadable_mark(expected, static_cast<size_t>(u.sector), u.code,
                                        slot_rest(disk, u));
        numbers.push_back(u.sector);
        if (u.code != 0) {
            error_bytes[u.sector] = u.code & 0xFE;
        }
    }
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, expected_err(bios_preamble(c.option, c.sectors_per_track) + copying +
                                       sector_lines("Read", numbers)));
    EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), expected);
    EXPECT_SAME_BYTES(read_file(folder / "game.DDS"), error_image(error_bytes));
}

const std::string crc = "error = \"crc\"";

std::vector<Unreadable> whole_track(int first, uint8_t code) {
    std::vector<Unreadable> sectors;
    for (int i = 0; i < 9; ++i) {
        sectors.push_back({first + i, code, first + i});
    }
    return sectors;
}

INSTANTIATE_TEST_SUITE_P(
    Sectors, BiosCopyFaults,
    testing::Values(
        // Cylinder 12, head 1, sector 4 of a 9-sector disk is (2 x 12 + 1) x 9 + 3 = 228.
        FaultCase{"pc98_crc_error", "/98", 9, fault(12, 1, 4, crc), {{228, 4, 228}}},
        FaultCase{"pcat_crc_error", "/AT", 9, fault(12, 1, 4, crc), {{228, 4, 228}}},
        FaultCase{"pcat_first_sector", "/AT", 9, fault(0, 0, 1, crc), {{0, 4, 0}}},
        FaultCase{"pc98_last_sector", "/98", 9, fault(79, 1, 9, crc), {{1439, 4, 1439}}},
        FaultCase{"pc98_eight_sector_last", "/98", 8, fault(79, 1, 8, crc), {{1279, 4, 1279}}},
        FaultCase{"pc98_eight_sector_cylinder_1", "/98", 8, fault(1, 0, 1, crc), {{16, 4, 16}}},
        FaultCase{"two_on_one_track_in_order",
                  "/98",
                  9,
                  fault(5, 0, 7, crc) + fault(5, 0, 2, crc),
                  {{91, 4, 91}, {96, 4, 96}}},
        FaultCase{"pcat_whole_track", "/AT", 9, fault(30, 1, 0, crc), whole_track(549, 4)},
        // Nothing moves for a seek error: the slot holds the no-data pattern, never the bytes of
        // the sector a track before that the buffer held.
        FaultCase{"pc98_seek_error",
                  "/98",
                  9,
                  fault(12, 1, 4, "error = \"seek\""),
                  {{228, 6, nothing_moved}}},
        FaultCase{"pc98_status_50h_other",
                  "/98",
                  9,
                  fault(12, 1, 4, "pc98 = 0x50"),
                  {{228, 12, nothing_moved}}},
        // Status 05h gives code 0: the sector is marked, but its error image byte stays 0Fh.
        FaultCase{"pc98_status_below_10h",
                  "/98",
                  9,
                  fault(12, 1, 4, "pc98 = 0x05"),
                  {{228, 0, nothing_moved}}},
        // A read treats write protection as an ordinary error: code 1, image byte 00h.
        FaultCase{"pcat_write_protected_status",
                  "/AT",
                  9,
                  fault(12, 1, 4, "at = 0x03"),
                  {{228, 1, nothing_moved}}},
        FaultCase{
            "pcat_write_fault", "/AT", 9, fault(12, 1, 4, "at = 0xCC"), {{228, 11, nothing_moved}}},
        FaultCase{
            "pcat_bad_command", "/AT", 9, fault(12, 1, 4, "at = 0x01"), {{228, 10, nothing_moved}}},
        // The PC/AT recovery makes three attempts after the failed track read.
        FaultCase{"pcat_fails_four_times",
                  "/AT",
                  9,
                  fault(12, 1, 4, crc + "\ntimes = 4"),
                  {{228, 4, 228}}},
        FaultCase{"pcat_recovers_on_the_fourth_attempt",
                  "/AT",
                  9,
                  fault(12, 1, 4, crc + "\ntimes = 3"),
                  {}},
        // The BIOS tries three times per call: the track read fails, the sector read recovers.
        FaultCase{
            "pc98_recovers_in_the_sector_read", "/98", 9, fault(12, 1, 4, crc + "\ntimes = 3"), {}},
        FaultCase{"pc98_recovers_in_the_track_read",
                  "/98",
                  9,
                  fault(12, 1, 4, crc + "\ntimes = 2"),
                  {}}));

// The drive goes not ready in the middle (the disk is taken out at cylinder 41, past the
// cylinder 40 that the sensing looks at): the file holds the 82 tracks before, and no error
// image is written.
TEST_F(BiosCopy, EjectEndsTheCopyWithoutAnErrorImage) {
    for (std::string option : {"/98", "/AT"}) {
        RunOptions options = disk_in_drive_a(d88_2dd(9), "eject = [41, 0]\n");
        RunResult result = run_quillet({"V", "A:", "game.dsk", option}, options);
        EXPECT_EQ(result.status, 1) << option;
        EXPECT_EQ(result.err,
                  expected_err(bios_preamble(option, 9) + copying + "Can't read real disk.\n"))
            << option;
        EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), raw_2dd(9).substr(0, 82 * track_bytes_9))
            << option;
        EXPECT_FALSE(fs::exists(folder / "game.DDS")) << option;
    }
}

struct RefusedCase {
    std::string title;
    std::string option;
    std::string drive;
    std::string machine; // the description after the disk files are written
    std::string err;     // after the base boot sector line
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.title; }

class BiosCopyRefused : public BiosCopy, public testing::WithParamInterface<RefusedCase> {};

// A drive or medium that cannot be copied: one message, status 1, no file made.
TEST_P(BiosCopyRefused, BeforeAnyFileIsMade) {
    const RefusedCase& c = GetParam();
    write_file(folder / "disk.d88", d88_bytes(d88_2dd(9)));
    write_file(folder / "fm.d88", d88_bytes(d88_fm_only()));
    write_file(folder / "2hd.d88", d88_bytes(d88_pc98_2hd()));
    RunOptions options = machine_in(folder, c.machine);
    RunResult result = run_quillet({"V", c.drive, "game.dsk", c.option}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected_err(c.err));
    EXPECT_FALSE(fs::exists(folder / "game.dsk"));
    EXPECT_FALSE(fs::exists(folder / "game.DDS"));
}

const std::string checking = "Media type checking... \n";
const std::string illegal_drive = "Illegal drive specification.\n";
const std::string not_floppy = "Not floppy disk drive.\n";
const std::string unsupported = "Error or non supported media.\n";

INSTANTIATE_TEST_SUITE_P(
    Drives, BiosCopyRefused,
    testing::Values(
        RefusedCase{"digit_drive", "/98", "1:", drive_a_d88, illegal_drive},
        RefusedCase{"colon_first", "/98", ":A", drive_a_d88, illegal_drive},
        RefusedCase{"pcat_digit_drive", "/AT", "1:", drive_a_d88, illegal_drive},
        RefusedCase{"pcat_byte_above_7fh", "/AT", "\xC1:", drive_a_d88, illegal_drive},
        RefusedCase{"work_area_not_floppy", "/98", "A:",
                    drive_a_d88 + "[drive.A]\nunit = 0\ndaua = 0x80\n", checking + not_floppy},
        RefusedCase{"extension_not_floppy", "/98", "a",
                    "[dos]\npc98 = true\n" + drive_a_d88 + "[drive.A]\nunit = 0\ndaua = 0x00\n",
                    checking + not_floppy},
        RefusedCase{"letter_of_no_drive", "/98", "B:", drive_a_d88, checking + not_floppy},
        RefusedCase{"extension_letter_of_no_drive", "/98",
                    "C:", "[dos]\npc98 = true\n" + drive_a_d88, checking + not_floppy},
        RefusedCase{"unit_above_3", "/98", "A:", drive_a_d88 + "[drive.A]\nunit = 0\ndaua = 0x94\n",
                    checking + "Bad unit number.\n"},
        RefusedCase{"pc98_2hd_disk", "/98", "A:", "[unit.0]\ndisk = \"2hd.d88\"\n",
                    checking + "2HD isn't supported.\n"},
        RefusedCase{"fm_only_disk", "/98", "A:", "[unit.0]\ndisk = \"fm.d88\"\n",
                    checking + unsupported},
        RefusedCase{"empty_drive", "/98", "A:", "[unit.0]\n", checking + unsupported}));

// Three disks into one file: a prompt after the first and the second, and one error image for
// all three. Disk 1 has CRC errors at sectors 92 and 197, disk 2 a sector 197 that reports F0h
// (code 12; nothing moves, so the slot holds the no-data pattern), disk 3 is sound: sector 92,
// read well on disk 3, keeps disk 1's code, and sector 197 has disk 2's.
TEST_F(BiosCopy, ThreeDisksIntoOneFileAndOneErrorImage) {
    D88Disk first = d88_2dd(9);
    first.tracks[10][2].status = 0xB0; // cylinder 5, head 0, sector 3: 92
    first.tracks[21][8].status = 0xB0; // cylinder 10, head 1, sector 9: 197
    D88Disk second = d88_2dd(9);
    second.tracks[21][8].status = 0xF0;
    D88Disk third = d88_2dd(9);
    third.tracks[0][0].data = std::string(512, 'T');
    write_file(folder / "disk1.d88", d88_bytes(first));
    write_file(folder / "disk2.d88", d88_bytes(second));
    write_file(folder / "disk3.d88", d88_bytes(third));
    RunOptions options = machine_in(folder, "[unit.0]\ndisk = \"disk1.d88\"\n"
                                            "next = [\"disk2.d88\", \"disk3.d88\"]\n");
    RunResult result = run_quillet_answering({"V", "A:", "multi.dsk", "/D3", "/98"}, options,
                                             {next_disk, 2, "typed ahead", 30});

    std::string clean = raw_2dd(9);
    std::string disk1 = with_unreadable_mark(clean, 92, 4, image_sectors(clean, 92));
    disk1 = with_unreadable_mark(disk1, 197, 4, image_sectors(clean, 197));
    std::string disk2 = with_unreadable_mark(clean, 197, 12, no_data_pattern());
    std::string disk3 = clean;
    disk3.replace(0, 512, std::string(512, 'T'));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              expected_err(bios_preamble("/98", 9) + copying + sector_lines("Read", {92, 197}) +
                           next_disk + "\n" + sector_lines("Read", {197}) + next_disk + "\n"));
    std::string multi = read_file(folder / "multi.dsk");
    EXPECT_EQ(multi.size(), 3 * disk_bytes_9);
    EXPECT_SAME_BYTES(multi, disk1 + disk2 + disk3);
    EXPECT_SAME_BYTES(read_file(folder / "multi.DDS"), error_image({{92, 0x04}, {197, 0x0C}}));
}

// No disk at all: the drive is still identified, the file is made empty and the error image
// is all 0Fh.
TEST_F(BiosCopy, ZeroOrNegativeDiskCountCopiesNothing) {
    for (std::string count : {"/D0", "/D-2"}) {
        write_file(folder / "game.dsk", "old content");
        RunOptions options = disk_in_drive_a(d88_2dd(9));
        RunResult result = run_quillet({"V", "A:", "game.dsk", "/98", count}, options);
        EXPECT_EQ(result.status, 0) << count;
        EXPECT_EQ(result.err, expected_err(bios_preamble("/98", 9) + copying)) << count;
        EXPECT_EQ(file_size_or_missing(folder / "game.dsk"), 0) << count;
        EXPECT_SAME_BYTES(read_file(folder / "game.DDS"), error_image()) << count;
    }
}

TEST_F(BiosCopy, OutputOnAFullDeviceEndsTheCopy) {
    RunOptions options = disk_in_drive_a(d88_2dd(9));
    std::string full = full_device_in(folder);
    RunResult result = run_quillet({"V", "A:", full, "/98"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              expected_err(bios_preamble("/98", 9) + copying + "Can't write Virtual disk file.\n"));
    EXPECT_FALSE(fs::exists(folder / "full.DDS"));
}

// A write that falls short in the third track: the file keeps what was written, no error image.
TEST_F(BiosCopy, ShortWriteEndsTheCopyAtItsTrack) {
    RunOptions options = disk_in_drive_a(d88_2dd(9));
    RunResult result = run_quillet_with_file_limit({"V", "A:", "game.dsk", "/AT"}, options, 10000);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              expected_err(bios_preamble("/AT", 9) + copying + "Can't write Virtual disk file.\n"));
    EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), raw_2dd(9).substr(0, 10000));
    EXPECT_FALSE(fs::exists(folder / "game.DDS"));
}

TEST_F(BiosCopy, OutputThatCannotBeCreated) {
    RunOptions options = disk_in_drive_a(d88_2dd(9));
    RunResult result = run_quillet({"V", "A:", "no/such/game.dsk", "/98"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              expected_err(bios_preamble("/98", 9) + "Can't open output Virtual disk file.\n" +
                           "quillet: no/such/game.dsk: No such file or directory\n"));
}

struct MemoryCase {
    std::string title;
    long memory;
    int status;
    std::string err; // after the progress lines
    bool image_made;
    bool error_image_made;
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.title; }

class BiosCopyMemory : public BiosCopy, public testing::WithParamInterface<MemoryCase> {};

// The command holds the 8192-byte track buffer, the 1440-byte error map and at the end the
// error image's name ("game.DDS" and its terminator, 9 bytes; the name's room is its source's
// length plus 5).
TEST_P(BiosCopyMemory, EachBlockMustFit) {
    const MemoryCase& c = GetParam();
    RunOptions options =
        disk_in_drive_a(d88_2dd(9), "[dos]\nmemory = " + std::to_string(c.memory) + "\n");
    RunResult result = run_quillet({"V", "A:", "game.dsk", "/AT"}, options);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, expected_err(bios_preamble("/AT", 9) + c.err));
    EXPECT_EQ(fs::exists(folder / "game.dsk"), c.image_made);
    if (c.image_made) {
        EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), raw_2dd(9));
    }
    EXPECT_EQ(fs::exists(folder / "game.DDS"), c.error_image_made);
}

const std::string no_memory = "No enough memory.\n";

INSTANTIATE_TEST_SUITE_P(
    Limits, BiosCopyMemory,
    testing::Values(MemoryCase{"none", 0, 1, no_memory, false, false},
                    MemoryCase{"short_of_the_track_buffer", 8191, 1, no_memory, false, false},
                    MemoryCase{"short_of_the_error_map", 8192 + 1439, 1, no_memory, false, false},
                    MemoryCase{"short_of_the_name", 8192 + 1440 + 12, 0,
                               copying + "No enough memory for ZARDO error image.\n", true, false},
                    MemoryCase{"exactly_enough", 8192 + 1440 + 13, 0, copying, true, true}));

// One READ DATA per track after the identification (whose last READ DATA is the 16-byte probe
// of sector 9), in order, with the whole track's byte count.
TEST_F(BiosCopy, TraceOfPc98ShowsOneReadPerTrack) {
    write_file(folder / "disk.d88", d88_bytes(d88_2dd(9)));
    RunOptions options = machine_in(folder, "trace = \"calls.log\"\n" + drive_a_d88);
    RunResult result = run_quillet({"V", "A:", "game.dsk", "/98"}, options);
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> lines = trace_lines(folder / "calls.log");
    size_t probe = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("bx=0010") != std::string::npos) {
            probe = i;
        }
    }
    ASSERT_GT(probe, 0u);
    std::vector<std::string> after(lines.begin() + static_cast<long>(probe) + 1, lines.end());
    // The unit answered through the device class the probe used.
    std::string daua = lines[probe].substr(lines[probe].find("al="), 5);
    // Then the format: sectors 1 and 2 of cylinder 0 (the disk's boot sector names none), READ
    // ID under head 1 and on cylinder 40 (28h).
    ASSERT_EQ(after.size(), 3u + 160u);
    EXPECT_EQ(after[0].rfind("int 1b ah=76 " + daua + " bx=0400 ch=02 cl=00 dh=00 dl=01 ", 0), 0u)
        << after[0];
    EXPECT_EQ(after[1].rfind("int 1b ah=7a " + daua + " cl=00 dh=01 ", 0), 0u) << after[1];
    EXPECT_EQ(after[2].rfind("int 1b ah=7a " + daua + " cl=28 dh=00 ", 0), 0u) << after[2];
    after.erase(after.begin(), after.begin() + 3);
    for (size_t t = 0; t < after.size(); ++t) {
        char expected[96];
        std::snprintf(expected, sizeof expected,
                      "int 1b ah=76 %s bx=1200 ch=02 cl=%02zx dh=%02zx dl=01 -> ah=00 cf=0",
                      daua.c_str(), t / 2, t % 2);
        EXPECT_EQ(after[t], expected);
    }
}

TEST_F(BiosCopy, TraceOfPcatShowsOneReadPerTrack) {
    write_file(folder / "disk.d88", d88_bytes(d88_2dd(9)));
    RunOptions options = machine_in(folder, "trace = \"calls.log\"\n" + drive_a_d88);
    RunResult result = run_quillet({"V", "B:", "game.dsk", "/AT"}, options);
    // Drive B is BIOS drive 1, which holds no disk: the sensing finds it not ready, and no
    // track is read.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(trace_lines_starting(folder / "calls.log", "int 13"), at_probe_lines(1, 9, 0x80, 3));

    fs::remove(folder / "calls.log");
    result = run_quillet({"V", "A:", "game.dsk", "/AT"}, options);
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> lines = trace_lines_starting(folder / "calls.log", "int 13");
    EXPECT_TRUE(trace_lines_starting(folder / "calls.log", "int 1b").empty());
    std::vector<std::string> probes = at_sensing_lines_9(0, false);
    ASSERT_EQ(lines.size(), probes.size() + 160);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8), probes);
    for (size_t t = 0; t < 160; ++t) {
        char expected_line[80];
        std::snprintf(expected_line, sizeof expected_line,
                      "int 13 ah=02 al=09 ch=%02zx cl=01 dh=%02zx dl=00 -> ah=00 cf=0", t / 2,
                      t % 2);
        EXPECT_EQ(lines[probes.size() + t], expected_line);
    }
}

} // namespace
