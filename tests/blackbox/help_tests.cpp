// --help, -h and --version on the standard output, and the hint after the usage text when a
// path was taken for an option. Every other command line prints as before.

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/folder_test.h"
#include "tests/support/run_program.h"
#include "tests/support/shell_texts.h"

namespace {

namespace fs = std::filesystem;

const std::string base_line = "Default Base boot sector file is default.bsc\n";

// A machine with no drives, so that no case can reach a host device.
RunOptions empty_machine(const fs::path& folder) {
    write_file(folder / "machine.toml", "");
    RunOptions options;
    options.folder = folder;
    options.env["QUILLET_MACHINE"] = (folder / "machine.toml").string();
    return options;
}

using Help = InFolder<>;

TEST_F(Help, HelpAndVersionGoToStandardOutput) {
    RunOptions options = empty_machine(folder);
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"--help", "V", "A:"}}) {
        RunResult result = run_quillet(args, options);
        EXPECT_EQ(result.status, 0) << args[0];
        EXPECT_EQ(result.err, "") << args[0];
        EXPECT_EQ(result.out.substr(0, banner.size() + usage.size()), banner + usage) << args[0];
        EXPECT_NE(result.out.find("/V "), std::string::npos);
        EXPECT_NE(result.out.find("SVG picture of the error image"), std::string::npos);
        EXPECT_NE(result.out.find("ending in .json or .csv gets the error image as JSON or CSV"),
                  std::string::npos);
        EXPECT_NE(result.out.find("QUILLET_MACHINE"), std::string::npos);
        EXPECT_NE(result.out.find("man quillet"), std::string::npos);
        EXPECT_NE(result.out.find("quillet --drives"), std::string::npos);
        EXPECT_NE(result.out.find("R, N and B read a D88 image"), std::string::npos);
        EXPECT_NE(result.out.find("R, N, B and L read an XSA image"), std::string::npos);
        EXPECT_NE(result.out.find("Disks of every MSX floppy format are copied"),
                  std::string::npos);
    }
    RunResult result = run_quillet({"--version"}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, banner);
    EXPECT_EQ(result.err, "");

    // A machine description that cannot be used does not stand in the way of the help.
    options.env["QUILLET_MACHINE"] = (folder / "missing.toml").string();
    result = run_quillet({"-h"}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
}

// Only the exact words as the first argument ask for help; the rest stays the usage text.
TEST_F(Help, OtherSpellingsGiveTheUsageAsBefore) {
    RunOptions options = empty_machine(folder);
    for (std::vector<std::string> args : {std::vector<std::string>{"--HELP"},
                                          {"-help"},
                                          {"--help=all"},
                                          {"-H"},
                                          {"X", "--help"},
                                          {"--ver"}}) {
        RunResult result = run_quillet(args, options);
        EXPECT_EQ(result.status, 1) << args[0];
        EXPECT_EQ(result.out, "") << args[0];
        EXPECT_EQ(result.err, banner + base_line + usage) << args[0];
    }
}

struct HintCase {
    std::string title;
    std::vector<std::string> args; // "@" stands for the test's folder as an absolute path
    std::string hint; // the line after the usage text without its first words; empty: none
    // The option notes that come after the banner, "@" standing for the folder as above.
    std::string notes = "";
};

void PrintTo(const HintCase& c, std::ostream* os) { *os << c.title; }

std::string with_folder(std::string text, const fs::path& folder) {
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
        text.replace(at, 1, folder.string());
        at += folder.string().size();
    }
    return text;
}

class PathHint : public InFolder<testing::TestWithParam<HintCase>> {};

TEST_P(PathHint, FollowsTheUsageOnlyForAPathTakenAsAnOption) {
    const HintCase& c = GetParam();
    RunOptions options = empty_machine(folder);
    write_file(folder / "game.dsk", "x");
    fs::create_directories(folder / "sub");
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
        args.push_back(with_folder(arg, folder));
    }
    RunResult result = run_quillet(args, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    std::string hint = c.hint.empty() ? ""
                                      : "An argument beginning with \"/\" starts the options" +
                                            with_folder(c.hint, folder) + "\n";
    EXPECT_EQ(result.err, banner + with_folder(c.notes, folder) + base_line + usage + hint);
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "game.dsk" || name == "sub" || name == "machine.toml") << name;
    }
}

// The rule for files, after the hint's first words.
const std::string files = ", except a file's path where the command takes a file, unless it is "
                          "spelled as an option (\"--\" ends the options): ";
const std::string device = "; name a device as a drive: ";
const std::string both = ", except a file's path where the command takes a file, unless it is "
                         "spelled as an option (\"--\" ends the options); name a device as a "
                         "drive: ";

std::string not_known(const std::string& text) {
    return "quillet: option \"" + text + "\" is not known and was ignored.\n";
}

const std::string loop9_note =
    "quillet: option \"/dev/loop9\" read as /D0; \"ev/loop9\" ignored.\n";

INSTANTIATE_TEST_SUITE_P(
    CommandLines, PathHint,
    testing::Values(
        // A file's path after an option: the parameters go first.
        HintCase{"file_after_an_option",
                 {"V", "A:", "/AT", "@/new.dsk"},
                 files + "quillet V A: @/new.dsk /AT",
                 not_known("@/new.dsk")},
        HintCase{"option_values_are_left_alone",
                 {"N", "/M18", "@/game.dsk"},
                 files + "quillet N @/game.dsk /M18",
                 not_known("@/game.dsk")},
        HintCase{"a_value_apart_stays_with_its_option",
                 {"N", "/M", "18", "@/game.dsk"},
                 files + "quillet N @/game.dsk /M 18",
                 not_known("@/game.dsk")},
        // A drive parameter: the device goes to QUILLET_DRIVE_A and the drive is A:.
        HintCase{"device_for_r",
                 {"R", "new.dsk", "/dev/loop9"},
                 device + "QUILLET_DRIVE_A=/dev/loop9 quillet R new.dsk A:",
                 loop9_note},
        HintCase{"device_for_r_lower_case",
                 {"r", "new.dsk", "/dev/loop9", "/AT"},
                 device + "QUILLET_DRIVE_A=/dev/loop9 quillet r new.dsk A: /AT",
                 loop9_note},
        HintCase{"device_for_v",
                 {"V", "/dev/loop9", "new.dsk"},
                 device + "QUILLET_DRIVE_A=/dev/loop9 quillet V A: new.dsk",
                 loop9_note + not_known("new.dsk")},
        HintCase{"device_and_file_for_m",
                 {"M", "/dev/loop9", "@/new.dsk"},
                 both + "QUILLET_DRIVE_A=/dev/loop9 quillet M A: @/new.dsk",
                 loop9_note + not_known("@/new.dsk")},
        HintCase{"device_for_s",
                 {"S", "/dev/sdz", "boot.bsc"},
                 device + "QUILLET_DRIVE_A=/dev/sdz quillet S A: boot.bsc",
                 "quillet: option \"/dev/sdz\" read as /D0; \"ev/sdz\" ignored.\n" +
                     not_known("boot.bsc")},
        HintCase{"device_for_b_alone",
                 {"B", "/dev/loop9"},
                 device + "QUILLET_DRIVE_A=/dev/loop9 quillet B A:",
                 loop9_note},
        // B's P1 is a file only when a drive follows; here the drive is a device.
        HintCase{"file_and_device_for_b",
                 {"B", "@/game.dsk", "/dev/loop9"},
                 both + "QUILLET_DRIVE_A=/dev/loop9 quillet B @/game.dsk A:",
                 not_known("@/game.dsk") + loop9_note},
        HintCase{"existing_file_and_folder",
                 {"R", "@/game.dsk", "@/sub"},
                 device + "QUILLET_DRIVE_A=@/sub quillet R @/game.dsk A:",
                 not_known("@/sub")},
        // Names are shown as every name is.
        HintCase{"control_bytes_in_a_name",
                 {"V", "A:", "/AT", "@/new\x1B[2J\xC2\x9B.dsk"},
                 files + "quillet V A: @/new\\x1B[2J\\xC2\\x9B.dsk /AT",
                 not_known("@/new\\x1B[2J\\xC2\\x9B.dsk")},
        HintCase{"control_bytes_in_a_device",
                 {"R", "new.dsk", "/dev/x\ny"},
                 device + "QUILLET_DRIVE_A=/dev/x\\ny quillet R new.dsk A:",
                 "quillet: option \"/dev/x\\ny\" read as /D0; \"ev/x\\ny\" ignored.\n"},
        HintCase{"options_only", {"V", "A:", "/D3", "/M28"}, ""},
        HintCase{"folder_that_does_not_exist",
                 {"V", "A:", "@/none/new.dsk"},
                 "",
                 not_known("@/none/new.dsk")},
        HintCase{"no_option_at_all", {"V", "A:"}, ""}, HintCase{"l_alone", {"L"}, ""},
        HintCase{"unknown_command", {"X", "A:", "@/game.dsk"}, "", not_known("@/game.dsk")}),
    [](const testing::TestParamInfo<HintCase>& info) { return info.param.title; });

} // namespace
