// R looks at its file before the first write, on every path (DOS, /98, /AT): a file that
// cannot give every disk of the run, or whose boot sector names the other 2DD format than the
// disk's, is refused with the disk byte for byte as it was and no write service called; a file
// whose boot sector names no format soundly (a game disk) is written as it always was.

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/bios_copy_fixtures.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/folder_test.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"

namespace {

namespace fs = std::filesystem;

const std::string cant_read_file = "Can't read Virtual disk file.\n";
const std::string nine_onto_eight =
    "Virtual disk file is 2DD 9 sector, the disk is 2DD 8 sector.\n";
const std::string eight_onto_nine =
    "Virtual disk file is 2DD 8 sector, the disk is 2DD 9 sector.\n";

// The image with the parameter block of its boot sector cleared, as on a game disk whose boot
// sector holds only code.
std::string without_parameter_block(std::string image) {
    image.replace(11, 19, std::string(19, '\0'));
    return image;
}

// The image with the first byte of its first FAT changed: the parameter block then disagrees
// with what an MSX reads the format from.
std::string with_fat_media(std::string image, char media) {
    image[512] = media;
    return image;
}

struct CheckCase {
    std::string title;
    int disk_sectors_per_track; // of every disk in the run
    std::string file;
    int disks;           // /D; 1: no /D
    std::string err;     // after the copy's first line; empty for a copy that is made
    size_t bytes_wanted; // what the first disk holds after a copy that is made
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.title; }

const std::string nine = patterned_disk(9, 2);
const std::string eight = patterned_disk(8, 2);

std::vector<CheckCase> check_cases() {
    return {
        // Shorter than the disk, and its boot sector says why: the format is named.
        {"eight_sector_image_onto_nine_sector_disk", 9, eight, 1, eight_onto_nine, 0},
        {"short_text_file", 9, std::string(20000, 'x'), 1, cant_read_file, 0},
        {"empty_file", 9, "", 1, cant_read_file, 0},
        {"one_byte_short", 9, nine.substr(0, disk_bytes_9 - 1), 1, cant_read_file, 0},
        // With /D of several disks, the refusal says what the file holds against what /D asks.
        {"file_of_one_disk_for_two", 9, nine, 2,
         "Can't read Virtual disk file. It holds 1 disk of 2DD 9 sector; /D asks for 2.\n", 0},
        {"file_of_one_and_a_half_disks_for_two", 9, nine + nine.substr(0, disk_bytes_9 / 2), 2,
         "Can't read Virtual disk file. It holds 1 disk of 2DD 9 sector and 368640 bytes more; "
         "/D asks for 2.\n",
         0},
        {"file_of_half_a_disk_for_two", 9, nine.substr(0, disk_bytes_9 / 2), 2,
         "Can't read Virtual disk file. It holds 0 disks of 2DD 9 sector and 368640 bytes more; "
         "/D asks for 2.\n",
         0},
        {"eight_sector_file_of_two_disks_and_a_bit_for_three", 8, eight + eight + "xyz", 3,
         "Can't read Virtual disk file. It holds 2 disks of 2DD 8 sector and 3 bytes more; /D "
         "asks for 3.\n",
         0},
        {"nine_sector_image_onto_eight_sector_disk", 8, nine, 1, nine_onto_eight, 0},
        // Long enough for two 9-sector disks, but the file says it holds 8-sector disks.
        {"eight_sector_images_onto_nine_sector_disks", 9, eight + eight + eight, 2, eight_onto_nine,
         0},
        // Disk 2 of the file begins where the disk's format puts it, and names the other
        // format: the first disk is not written either.
        {"second_disk_of_the_other_format", 8, eight + nine, 2, nine_onto_eight, 0},
        {"game_disk_onto_eight_sector_disk", 8, without_parameter_block(nine), 1, "", disk_bytes_8},
        {"block_that_the_fat_contradicts", 8, with_fat_media(nine, '\xFB'), 1, "", disk_bytes_8},
        {"longer_file_surplus_ignored", 9, nine + std::string(5000, 'y'), 1, "", disk_bytes_9},
        {"exact_image", 9, nine, 1, "", disk_bytes_9},
    };
}

class WriteBackCheck : public InFolder<testing::TestWithParam<std::tuple<std::string, CheckCase>>> {
};

TEST_P(WriteBackCheck, RefusesBeforeTheFirstWriteOrCopiesAsBefore) {
    const auto& [way, c] = GetParam();
    std::vector<std::string> disks;
    std::string unit = "[unit.0]\ndisk = \"disk0.dsk\"\n";
    for (int i = 0; i < c.disks; ++i) {
        disks.push_back(patterned_disk(c.disk_sectors_per_track, 10 + i));
        write_file(folder / ("disk" + std::to_string(i) + ".dsk"), disks.back());
    }
    std::string next;
    for (int i = 1; i < c.disks; ++i) {
        next += (i > 1 ? ", " : "") + ("\"disk" + std::to_string(i) + ".dsk\"");
    }
    if (!next.empty()) {
        unit += "next = [" + next + "]\n";
    }
    write_file(folder / "game.dsk", c.file);
    std::vector<std::string> args = {"R", "game.dsk", "A:"};
    if (!way.empty()) {
        args.push_back(way);
    }
    if (c.disks != 1) {
        args.push_back("/D" + std::to_string(c.disks));
    }
    RunResult result = run_quillet(args, machine_in(folder, "trace = \"calls.log\"\n" + unit));
    bool refused = !c.err.empty();
    EXPECT_EQ(result.status, refused ? 1 : 0);
    EXPECT_EQ(result.err, expected_err(write_back_start(way, c.disk_sectors_per_track) + c.err));
    EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), c.file);
    if (refused) {
        for (int i = 0; i < c.disks; ++i) {
            EXPECT_SAME_BYTES(read_file(folder / ("disk" + std::to_string(i) + ".dsk")),
                              disks[static_cast<size_t>(i)])
                << "disk " << i;
        }
        EXPECT_EQ(disk_write_calls(folder / "calls.log"), std::vector<std::string>{});
    } else {
        EXPECT_SAME_BYTES(read_file(folder / "disk0.dsk"),
                          c.file.substr(0, c.bytes_wanted) + disks[0].substr(c.bytes_wanted));
        EXPECT_FALSE(disk_write_calls(folder / "calls.log").empty());
    }
}

std::string way_name(const std::string& way) {
    return way.empty() ? "dos" : way == "/98" ? "pc98" : "pcat";
}

INSTANTIATE_TEST_SUITE_P(Files, WriteBackCheck,
                         testing::Combine(testing::Values("", "/98", "/AT"),
                                          testing::ValuesIn(check_cases())),
                         [](const auto& info) {
                             return way_name(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).title;
                         });

using WriteBackCheckMisc = InFolder<>;

// No disk at all (/D0) needs nothing of the file: an empty file is taken, as before.
TEST_F(WriteBackCheckMisc, ZeroDisksTakeAnEmptyFile) {
    for (std::string way : {"", "/98", "/AT"}) {
        std::string disk = patterned_disk(9, 1);
        write_file(folder / "disk0.dsk", disk);
        write_file(folder / "game.dsk", "");
        std::vector<std::string> args = {"R", "game.dsk", "A:", "/D0"};
        if (!way.empty()) {
            args.push_back(way);
        }
        RunResult result =
            run_quillet(args, machine_in(folder, "[unit.0]\ndisk = \"disk0.dsk\"\n"));
        EXPECT_EQ(result.status, 0) << way;
        EXPECT_EQ(result.err, expected_err(write_back_start(way, 9))) << way;
        EXPECT_SAME_BYTES(read_file(folder / "disk0.dsk"), disk) << way;
    }
}

// A pipe has no length to check before it is read: its disk is written as it comes, as before.
TEST_F(WriteBackCheckMisc, PipeIsWrittenAsItComes) {
    std::string image = patterned_disk(9, 2);
    fs::create_symlink("/dev/stdin", folder / "pipe.dsk");
    for (std::string way : {"", "/AT"}) {
        write_file(folder / "disk0.dsk", patterned_disk(9, 1));
        std::vector<std::string> args = {"R", "pipe.dsk", "A:"};
        if (!way.empty()) {
            args.push_back(way);
        }
        RunOptions options = machine_in(folder, "[unit.0]\ndisk = \"disk0.dsk\"\n");
        options.input = image;
        RunResult result = run_quillet(args, options);
        EXPECT_EQ(result.status, 0) << way;
        EXPECT_EQ(result.err, expected_err(write_back_start(way, 9))) << way;
        EXPECT_SAME_BYTES(read_file(folder / "disk0.dsk"), image) << way;
    }
}

} // namespace
