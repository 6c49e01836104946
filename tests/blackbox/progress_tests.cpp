// The progress line on a terminal: V and R on every way to the disk draw it while they copy,
// erase it before every message, and leave the messages exactly as a pipe receives them.

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/bios_copy_fixtures.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/folder_test.h"
#include "tests/support/run_program.h"
#include "tests/support/terminal_run.h"

namespace {

const std::string drive_a = "[unit.0]\ndisk = \"disk.dsk\"\n";
const std::string next_disk = "Insert next disk and hit a key when ready.";

// Sector 3 of cylinder 1, head 0 (logical sector 20) can never be read.
const std::string bad_sector = "[[unit.0.fault]]\ncylinder = 1\nhead = 0\nsector = 3\n"
                               "op = \"read\"\nerror = \"crc\"\n";

// Sectors 3 and 4 of cylinder 1, head 0 (logical 20 and 21) can never be written: each keeps the
// disk's old bytes, so its read-back fails too.
const std::string unwritable_sectors = fault(1, 0, 3, "op = \"write\"\nerror = \"crc\"") +
                                       fault(1, 0, 4, "op = \"write\"\nerror = \"crc\"");

// True when every progress line drawn is erased or redrawn before anything else is written, so
// no message begins in the middle of a row, and none is left standing at the end.
bool erased_before_any_text(const std::string& text) {
    for (size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1)) {
        size_t end = text.find("\033[K", at);
        if (end == std::string::npos || end == at + 1 || text.find('\n', at) < end) {
            continue;
        }
        size_t after = end + 3;
        if (after >= text.size() || text[after] != '\r') {
            return false;
        }
    }
    return true;
}

// The terminal's text with the time of a closing line (" in 0:03") shown as " in T": how long a
// run takes is no part of what a test can expect.
std::string with_time_masked(const std::string& text) {
    return std::regex_replace(text, std::regex(" in [0-9]+:[0-9][0-9]"), " in T");
}

struct ProgressCase {
    std::string title;
    std::vector<std::string> args;
    std::string unit_extra; // more lines of [unit.0] and its faults
    int disks;
    std::string handler_output; // standard error after the base boot sector line
    int status;
    std::string last_line; // the last progress line drawn
    std::string closing;   // the closing line, its time shown as "T"; empty: none
};

void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.title; }

class ProgressLine : public InFolder<testing::TestWithParam<ProgressCase>> {};

TEST_P(ProgressLine, IsDrawnAndErasedAroundTheUsualMessages) {
    const ProgressCase& c = GetParam();
    write_file(folder / "disk.dsk", patterned_disk(9, 1));
    write_file(folder / "game.dsk", patterned_disk(9, 2));
    RunOptions options = machine_in(folder, drive_a + c.unit_extra);
    PromptAnswers answers;
    answers.prompt = next_disk;
    answers.keys = c.disks - 1;
    RunResult result = run_quillet_on_terminal(c.args, options, answers);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(with_time_masked(without_progress_lines(result.err)),
              expected_err(c.handler_output) + c.closing);
    EXPECT_TRUE(erased_before_any_text(result.err));
    std::vector<std::string> lines = progress_lines(result.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Disk 1 of " + std::to_string(c.disks) +
                                 ", track 1 of 160, sectors not moved: 0, time left: --:--");
    EXPECT_EQ(lines.back().substr(0, c.last_line.size()), c.last_line);
}

const std::string bios_copying = "Copying Virtual disk from real disk...\n";
const std::string bios_writing = "Copying Real disk from virtual disk...\n";

INSTANTIATE_TEST_SUITE_P(
    Commands, ProgressLine,
    testing::Values(
        ProgressCase{
            "v_dos",
            {"V", "A:", "out.dsk"},
            "",
            1,
            "Copying Virturl disk file from real disk...\n",
            0,
            "Disk 1 of 1, track 160 of 160, sectors not moved: 0",
            "Copied 1 disk of 1440 sectors from A: to out.dsk in T; every sector moved.\n"},
        ProgressCase{
            "v_dos_two_disks",
            {"V", "A:", "out.dsk", "/D2"},
            "next = [\"disk.dsk\"]\n",
            2,
            "Copying Virturl disk file from real disk...\n" + next_disk + "\n",
            0,
            "Disk 2 of 2, track 160 of 160, sectors not moved: 0",
            "Copied 2 disks of 1440 sectors from A: to out.dsk in T; every sector moved.\n"},
        ProgressCase{"v_pc98_bad_sector",
                     {"V", "A:", "out.dsk", "/98"},
                     bad_sector,
                     1,
                     bios_preamble("/98", 9) + bios_copying + "Read Error in sector 20.\n",
                     0,
                     "Disk 1 of 1, track 160 of 160, sectors not moved: 1",
                     "Copied 1 disk of 1440 sectors from A: to out.dsk in T; 1 sector unreadable, "
                     "marked in out.DDS.\n"},
        ProgressCase{"v_pcat_bad_sector",
                     {"V", "A:", "out.dsk", "/AT"},
                     bad_sector,
                     1,
                     bios_preamble("/AT", 9) + bios_copying + "Read Error in sector 20.\n",
                     0,
                     "Disk 1 of 1, track 160 of 160, sectors not moved: 1",
                     "Copied 1 disk of 1440 sectors from A: to out.dsk in T; 1 sector unreadable, "
                     "marked in out.DDS.\n"},
        ProgressCase{"r_dos_verified",
                     {"R", "game.dsk", "A:", "/V"},
                     bad_sector,
                     1,
                     "Copying Real disk from virtual disk file...\nVerify Error in sector 20.\n",
                     1,
                     "Disk 1 of 1, track 160 of 160, sectors not moved: 1",
                     "Copied 1 disk of 1440 sectors from game.dsk to A: in T, verified; 1 sector "
                     "not verified.\n"},
        ProgressCase{"r_pcat_verified",
                     {"R", "game.dsk", "A:", "/AT", "/V"},
                     bad_sector,
                     1,
                     bios_preamble("/AT", 9) + bios_writing + "Verify Error in sector 20.\n",
                     1,
                     "Disk 1 of 1, track 160 of 160, sectors not moved: 1",
                     "Copied 1 disk of 1440 sectors from game.dsk to A: in T, verified; 1 sector "
                     "not written or not verified.\n"},
        ProgressCase{"r_pc98_unwritable_verified",
                     {"R", "game.dsk", "A:", "/98", "/V"},
                     unwritable_sectors,
                     1,
                     bios_preamble("/98", 9) + bios_writing + sector_lines("Write", {20, 21}) +
                         sector_lines("Verify", {20, 21}),
                     1,
                     "Disk 1 of 1, track 160 of 160, sectors not moved: 2",
                     "Copied 1 disk of 1440 sectors from game.dsk to A: in T, verified; 2 sectors "
                     "not written or not verified.\n"},
        ProgressCase{"v_pcat_disk_taken_out",
                     {"V", "A:", "out.dsk", "/AT"},
                     "eject = [40, 0]\n",
                     1,
                     bios_preamble("/AT", 9) + bios_copying + "Can't read real disk.\n",
                     1,
                     "Disk 1 of 1, track 81 of 160, sectors not moved: 0",
                     ""}));

// Two sectors of one track, one that fails only its write (the disk already holds its bytes, so
// it reads back sound) and one that fails only its read-back: two sectors not moved.
TEST(ProgressLineCount, CountsEachSectorThatFailedOneStep) {
    auto folder = make_test_folder();
    std::string old_disk = patterned_disk(9, 1);
    std::string image = patterned_disk(9, 2);
    image.replace(20 * 512, 512, image_sectors(old_disk, 20));
    write_file(folder / "disk.dsk", old_disk);
    write_file(folder / "game.dsk", image);
    RunOptions options =
        machine_in(folder, drive_a + fault(1, 0, 3, "op = \"write\"\nerror = \"crc\"") +
                               fault(1, 0, 5, "op = \"read\"\nerror = \"crc\""));
    RunResult result = run_quillet_on_terminal({"R", "game.dsk", "A:", "/AT", "/V"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(with_time_masked(without_progress_lines(result.err)),
              expected_err(bios_preamble("/AT", 9) + bios_writing + sector_lines("Write", {20}) +
                           sector_lines("Verify", {22})) +
                  "Copied 1 disk of 1440 sectors from game.dsk to A: in T, verified; 2 sectors "
                  "not written or not verified.\n");
    std::vector<std::string> lines = progress_lines(result.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().substr(0, 51), "Disk 1 of 1, track 160 of 160, sectors not moved: 2");
    std::filesystem::remove_all(folder);
}

// On a narrow terminal the line is cut to one column less than its width, so that it never
// wraps onto a second row (which the next drawing would leave behind, one row per track).
TEST(ProgressLineWidth, IsCutToTheTerminal) {
    auto folder = make_test_folder();
    write_file(folder / "disk.dsk", patterned_disk(9, 1));
    RunOptions options = machine_in(folder, drive_a);
    RunResult result = run_quillet_on_terminal({"V", "A:", "out.dsk", "/AT"}, options, {}, 40);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(with_time_masked(without_progress_lines(result.err)),
              expected_err(bios_preamble("/AT", 9) + bios_copying) +
                  "Copied 1 disk of 1440 sectors from A: to out.dsk in T; every sector moved.\n");
    std::vector<std::string> lines = progress_lines(result.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Disk 1 of 1, track 1 of 160, sectors no");
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 39u) << line;
    }
    std::filesystem::remove_all(folder);
}

// The commands that copy no whole disk draw nothing, also on a terminal.
TEST(ProgressLineElsewhere, NotDrawnByOtherCommands) {
    auto folder = make_test_folder();
    write_file(folder / "disk.dsk", patterned_disk(9, 1));
    RunOptions options = machine_in(folder, drive_a);
    RunResult result = run_quillet_on_terminal({"S", "A:", "boot.bsc"}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, expected_err("Save real disk's boot sector to virturl disk file.\n"));
    std::filesystem::remove_all(folder);
}

} // namespace
