// B and S on the machine: one boot sector between a file and a disk's sector 0, and every way
// either can fail, with what the disk and the file hold afterwards.

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/blackbox_machine.h"
#include "tests/support/folder_test.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"

namespace {

namespace fs = std::filesystem;

const std::string putting =
    "Copying real disk's Boot sector from virtual disk file's Boot sector...\n";
const std::string saving = "Save real disk's boot sector to virturl disk file.\n";
const std::string drive_a_machine = "[unit.0]\ndisk = \"disk.dsk\"\n";
const std::string target_refused = "Real disk isn't 2DD 9/8 sector format.\n";
const std::string source_refused = "Source disk isn't 2DD 9/8 sector format.\n";

class BootSector : public InFolder<> {
  protected:
    void SetUp() override {
        InFolder::SetUp();
        full_device_in(folder);
    }
};

// S saves exactly sector 0, of a 9- and of an 8-sector disk.
TEST_F(BootSector, SaveWritesExactlySectorZero) {
    for (int sectors_per_track : {9, 8}) {
        std::string disk = patterned_disk(sectors_per_track, sectors_per_track);
        write_file(folder / "disk.dsk", disk);
        write_file(folder / "boot.bsc", std::string(2000, 'x'));
        RunResult result =
            run_quillet({"S", "a:", "boot.bsc"}, machine_in(folder, drive_a_machine));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, expected_err(saving));
        EXPECT_SAME_BYTES(read_file(folder / "boot.bsc"), image_sectors(disk, 0));
        EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), disk);
    }
}

// S and then B with the same file and drive leave the disk as it was.
TEST_F(BootSector, SaveThenPutLeavesTheDiskUnchanged) {
    std::string disk = patterned_disk(9, 2);
    write_file(folder / "disk.dsk", disk);
    RunOptions options = machine_in(folder, drive_a_machine);
    ASSERT_EQ(run_quillet({"S", "A:", "saved.bsc"}, options).status, 0);
    RunResult put = run_quillet({"B", "saved.bsc", "A:"}, options);
    EXPECT_EQ(put.status, 0);
    EXPECT_EQ(put.err, expected_err(putting));
    EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), disk);
}

struct PutCase {
    std::string title;
    std::vector<std::string> args;
    std::string file_name; // the file whose first 512 bytes reach sector 0
    std::string base_file; // as the base boot sector line names it
};

void PrintTo(const PutCase& c, std::ostream* os) { *os << c.title; }

class PutBootSector : public BootSector, public testing::WithParamInterface<PutCase> {};

// Only the first 512 bytes of the file reach the disk, and only its sector 0 changes.
TEST_P(PutBootSector, OnlySectorZeroChanges) {
    const PutCase& c = GetParam();
    std::string disk = patterned_disk(9, 1);
    write_file(folder / "disk.dsk", disk);
    write_file(folder / "default.bsc", marked_boot_sector(9, 'D'));
    write_file(folder / "long.bsc", marked_boot_sector(8, 'L') + std::string(512, '\x1A'));
    write_file(folder / "whole.dsk", patterned_disk(8, 7));
    RunResult result = run_quillet(c.args, machine_in(folder, drive_a_machine));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, expected_err(putting, c.base_file));
    std::string expected = read_file(folder / c.file_name).substr(0, 512) + disk.substr(512);
    EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PutBootSector,
    testing::Values(
        PutCase{"default_base_file", {"B", "a:"}, "default.bsc", "default.bsc"},
        PutCase{"base_file_from_option", {"B", "A", "/Blong.bsc"}, "long.bsc", "long.bsc"},
        PutCase{"file_of_1024_bytes", {"B", "long.bsc", "a:"}, "long.bsc", "default.bsc"},
        PutCase{"whole_virtual_disk_file", {"B", "whole.dsk", "A:"}, "whole.dsk", "default.bsc"}));

struct PutFailure {
    std::string title;
    std::string machine;
    std::string file_bytes; // written as boot.bsc unless missing
    bool file_exists;
    std::string message;
};

void PrintTo(const PutFailure& c, std::ostream* os) { *os << c.title; }

class PutBootSectorFailures : public BootSector, public testing::WithParamInterface<PutFailure> {};

TEST_P(PutBootSectorFailures, DiskUntouched) {
    const PutFailure& c = GetParam();
    std::string disk = patterned_disk(9, 1);
    write_file(folder / "disk.dsk", disk);
    // Sector 0 holds no parameter block and sector 1 no media byte DOS knows.
    std::string unknown = patterned_disk(9, 1);
    unknown.replace(0, 512, std::string(512, '\xE5'));
    unknown[512] = '\x42';
    write_file(folder / "unknown.dsk", unknown);
    if (c.file_exists) {
        write_file(folder / "boot.bsc", c.file_bytes);
    }
    RunResult result = run_quillet({"B", "boot.bsc", "A:"}, machine_in(folder, c.machine));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected_err(c.message));
    EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), disk);
    EXPECT_SAME_BYTES(read_file(folder / "unknown.dsk"), unknown);
}

const std::string protected_machine = drive_a_machine + "write_protected = true\n";
const std::string unknown_disk_machine = "[unit.0]\ndisk = \"unknown.dsk\"\n";

INSTANTIATE_TEST_SUITE_P(
    Failures, PutBootSectorFailures,
    testing::Values(
        PutFailure{"file_of_511_bytes", drive_a_machine, marked_boot_sector(9).substr(0, 511), true,
                   putting + "Can't read Virtual disk file.\n"},
        PutFailure{"empty_file", drive_a_machine, "", true,
                   putting + "Can't read Virtual disk file.\n"},
        PutFailure{"missing_file", drive_a_machine, "", false,
                   "Can't open input Virtual disk file\n"
                   "quillet: boot.bsc: No such file or directory\n"},
        PutFailure{"disk_dos_cannot_classify", unknown_disk_machine, marked_boot_sector(9), true,
                   target_refused},
        // The medium is checked before the file is opened, so a missing file is not reported.
        PutFailure{"unclassified_disk_and_missing_file", unknown_disk_machine, "", false,
                   target_refused},
        PutFailure{"empty_drive", "[unit.0]\n", marked_boot_sector(9), true, target_refused},
        PutFailure{"write_protected_disk", protected_machine, marked_boot_sector(8), true,
                   putting + "Can't write Real disk.\n"}));

struct SaveFailure {
    std::string title;
    std::string machine;
    std::string file_name;
    std::string message;
    long file_size_after; // -1: no file
};

void PrintTo(const SaveFailure& c, std::ostream* os) { *os << c.title; }

class SaveBootSectorFailures : public BootSector,
                               public testing::WithParamInterface<SaveFailure> {};

TEST_P(SaveBootSectorFailures, MessageAndWhatIsLeft) {
    const SaveFailure& c = GetParam();
    std::string disk = patterned_disk(9, 1);
    write_file(folder / "disk.dsk", disk);
    std::string unknown = disk;
    unknown.replace(0, 512, std::string(512, '\xE5'));
    unknown[512] = '\x42';
    write_file(folder / "unknown.dsk", unknown);
    RunResult result = run_quillet({"S", "A:", c.file_name}, machine_in(folder, c.machine));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected_err(c.message));
    EXPECT_EQ(file_size_or_missing(folder / c.file_name), c.file_size_after);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SaveBootSectorFailures,
    testing::Values(SaveFailure{"disk_dos_cannot_classify", "[unit.0]\ndisk = \"unknown.dsk\"\n",
                                "boot.bsc", source_refused, -1},
                    SaveFailure{"unknown_letter", "", "boot.bsc",
                                source_refused + "quillet: the machine has no drive A: "
                                                 "(quillet --drives lists its drives).\n",
                                -1},
                    SaveFailure{"unreadable_sector_0",
                                drive_a_machine +
                                    "[[unit.0.fault]]\ncylinder = 0\nhead = 0\nsector = 1\n"
                                    "op = \"read\"\nerror = \"crc\"\n",
                                "boot.bsc", saving + "Can't read Real disk.\n", 0},
                    SaveFailure{"file_in_missing_folder", drive_a_machine, "no/such/boot.bsc",
                                "Can't open output Virtual disk file\n"
                                "quillet: no/such/boot.bsc: No such file or directory\n",
                                -1},
                    // The name is shown as every name is.
                    SaveFailure{"escaped_name_in_missing_folder", drive_a_machine,
                                "no/b\x1B[2J\n.bsc",
                                "Can't open output Virtual disk file\n"
                                "quillet: no/b\\x1B[2J\\n.bsc: No such file or directory\n",
                                -1},
                    SaveFailure{"full_device", drive_a_machine, "full.dsk",
                                saving + "Can't write Virtual disk file.\n", -1}));

TEST_F(BootSector, NoMemoryForTheWorkBuffer) {
    std::string disk = patterned_disk(9, 1);
    write_file(folder / "disk.dsk", disk);
    write_file(folder / "boot.bsc", marked_boot_sector(8));
    RunOptions options = machine_in(folder, "[dos]\nmemory = 4000\n" + drive_a_machine);
    RunResult put = run_quillet({"B", "boot.bsc", "A:"}, options);
    EXPECT_EQ(put.status, 1);
    EXPECT_EQ(put.err, expected_err("No enough memory.\n"));
    RunResult save = run_quillet({"S", "A:", "saved.bsc"}, options);
    EXPECT_EQ(save.status, 1);
    EXPECT_EQ(save.err, expected_err("No enough memory.\n"));
    EXPECT_EQ(file_size_or_missing(folder / "saved.bsc"), -1);
    EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), disk);
}

} // namespace
