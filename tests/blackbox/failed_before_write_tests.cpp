// A command that fails before its first write to the output file leaves a file that stood
// there as it was, byte for byte, with the status and messages of the failure; a file that did
// not exist is left as the empty new file the command made, or not made at all.

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/bios_copy_fixtures.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"

namespace {

namespace fs = std::filesystem;

struct FailureCase {
    std::string title;
    std::vector<std::string> args; // OUT stands for the output file's name
    std::string unit;              // the lines of unit 0 after its [unit.0] line
    std::string err;               // the standard error after the banner lines
    bool media_line = false;       // M and N: the banner ends with the media line
    bool new_file_made = true;     // on a new name, the failure leaves an empty file
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.title; }

const std::string disk_line = "disk = \"a.dsk\"\n";
const std::string sector_0_unreadable = fault(0, 0, 1, "op = \"read\"\nerror = \"crc\"");
const std::string first_track_not_ready = fault(0, 0, 0, "op = \"read\"\nerror = \"not-ready\"");
const std::string at_copy_start =
    bios_preamble("/AT", 9) + "Copying Virtual disk from real disk...\n";

class FailedBeforeTheFirstWrite : public testing::TestWithParam<FailureCase> {
  protected:
    void SetUp() override {
        folder = make_test_folder();
        // A disk whose first FAT names the 9-sector layout, so that DOS still knows the disk
        // when its sector 0 cannot be read.
        write_file(folder / "a.dsk", patterned_disk(9, 8));
        write_file(folder / "short.bin", std::string(100, 'b'));
        good = patterned_disk(9, 9);
    }
    void TearDown() override { fs::remove_all(folder); }

    RunResult run(const FailureCase& c, const std::string& name) {
        std::vector<std::string> args = c.args;
        for (std::string& arg : args) {
            if (arg == "OUT") {
                arg = name;
            }
        }
        return run_quillet(args, machine_in(folder, "[unit.0]\n" + c.unit));
    }

    std::string expected(const FailureCase& c) const {
        return c.media_line ? expected_media_err(0, c.err) : expected_err(c.err);
    }

    fs::path folder;
    std::string good; // a sound 737,280-byte image standing at the output's name
};

TEST_P(FailedBeforeTheFirstWrite, LeavesAnExistingFileAsItWas) {
    const FailureCase& c = GetParam();
    write_file(folder / "good.dsk", good);
    RunResult result = run(c, "good.dsk");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected(c));
    EXPECT_SAME_BYTES(read_file(folder / "good.dsk"), good);
}

TEST_P(FailedBeforeTheFirstWrite, LeavesANewNameAnEmptyFileOrNone) {
    const FailureCase& c = GetParam();
    RunResult result = run(c, "new.dsk");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected(c));
    EXPECT_EQ(file_size_or_missing(folder / "new.dsk"), c.new_file_made ? 0 : -1);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, FailedBeforeTheFirstWrite,
    testing::Values(
        // The sensing finds no disk: the run ends before the file is opened.
        FailureCase{"V_AT_empty_drive",
                    {"V", "A:", "OUT", "/AT"},
                    "",
                    "Media type checking... \nCan't read real disk.\n",
                    false,
                    false},
        FailureCase{"V_AT_no_drive",
                    {"V", "B:", "OUT", "/AT"},
                    disk_line,
                    "Media type checking... \nCan't read real disk.\n",
                    false,
                    false},
        // The sensing reads sectors 9, 8 and 10; the first track's read then finds the drive
        // not ready, after the file is opened.
        FailureCase{"V_AT_first_track_not_ready",
                    {"V", "A:", "OUT", "/AT"},
                    disk_line + fault(0, 0, 1, "op = \"read\"\nerror = \"not-ready\""),
                    at_copy_start + "Can't read real disk.\n"},
        FailureCase{"V_98_first_track_not_ready",
                    {"V", "A:", "OUT", "/98"},
                    disk_line + first_track_not_ready,
                    "Media type checking... \nError or non supported media.\n",
                    false,
                    false},
        FailureCase{"V_sector_0_unreadable",
                    {"V", "A:", "OUT"},
                    disk_line + sector_0_unreadable,
                    "Copying Virturl disk file from real disk...\nCan't read Real disk.\n"
                    "quillet: with /AT (or /98) V goes on past sectors it cannot read and marks "
                    "them in an error image.\n"},
        FailureCase{"S_sector_0_unreadable",
                    {"S", "A:", "OUT"},
                    disk_line + sector_0_unreadable,
                    "Save real disk's boot sector to virturl disk file.\nCan't read Real disk.\n"},
        FailureCase{"M_sector_0_unreadable",
                    {"M", "A:", "OUT"},
                    disk_line + sector_0_unreadable,
                    "Making new virturl disk file from real disk.\nCan't read Real disk.\n",
                    true},
        FailureCase{"N_missing_source",
                    {"N", "missing.dsk", "OUT"},
                    disk_line,
                    "Can't open input Virtual disk file\n"
                    "quillet: missing.dsk: No such file or directory\n",
                    true},
        FailureCase{"N_short_source",
                    {"N", "short.bin", "OUT"},
                    disk_line,
                    "Making New virtual disk file from virturl disk file.\n"
                    "Can't read Virtual disk file.\n",
                    true}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.title; });

} // namespace
