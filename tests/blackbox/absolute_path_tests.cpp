// File parameters given as absolute paths: where a command takes a file, a word beginning with
// "/" that is spelled as no option and names a file (or a file in an existing folder) is the
// file; "--" ends the options. Every case compares the status, the whole standard error and the
// files made or changed, byte for byte.

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/bios_copy_fixtures.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/folder_test.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"
#include "tests/support/shell_texts.h"

namespace {

namespace fs = std::filesystem;

const std::string copying_to_file = "Copying Virturl disk file from real disk...\n";
const std::string copying_to_disk = "Copying Real disk from virtual disk file...\n";
const std::string putting =
    "Copying real disk's Boot sector from virtual disk file's Boot sector...\n";
const std::string saving = "Save real disk's boot sector to virturl disk file.\n";
const std::string making_from_file = "Making New virtual disk file from virturl disk file.\n";
const std::string making_from_disk = "Making new virturl disk file from real disk.\n";

// The first words of the hint after the usage text when a file's path was taken for an option.
const std::string file_rule =
    "An argument beginning with \"/\" starts the options, except a file's path where the "
    "command takes a file, unless it is spelled as an option (\"--\" ends the options)";

// A folder of the root whose name begins with "b" and whose ".." is the root itself, so that a
// path through it ("/boot/../tmp/x") is spelled as the /B option; empty when there is none.
std::string b_folder() {
    for (const char* name : {"/boot", "/bin"}) {
        std::error_code error;
        if (fs::is_directory(name, error) && fs::equivalent(fs::path(name) / "..", "/", error)) {
            return name;
        }
    }
    return "";
}

void replace_all(std::string& text, char mark, const std::string& by) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
        text.replace(at, 1, by);
        at += by.size();
    }
}

// The text with "@" replaced by the folder, "%" by b_folder() and "&" by b_folder() without
// its first two characters (the value of the /B option it is read as).
std::string with_folder(std::string text, const fs::path& folder) {
    replace_all(text, '@', folder.string());
    std::string b = b_folder();
    replace_all(text, '%', b);
    replace_all(text, '&', b.size() > 2 ? b.substr(2) : "");
    return text;
}

// A file the run leaves: its name in the test's folder, what its first `bytes` bytes are (0:
// the whole file), named by the fixture's files: "disk" drive A's disk as it was, "game" and
// "boot" the files given to the commands; anything else: no bytes.
struct Left {
    std::string name;
    std::string holds;
    size_t bytes = 0;
};

struct PathCase {
    std::string title;
    std::vector<std::string> args; // "@" stands for the test's folder as an absolute path
    int status;
    std::string err; // the whole standard error, "@" as in args
    std::vector<Left> left;
    std::vector<std::string> absent = {}; // names the run must not make
    bool needs_b_folder = false;          // the case names a path through b_folder()
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.title; }

class AbsolutePath : public InFolder<testing::TestWithParam<PathCase>> {};

TEST_P(AbsolutePath, IsTheFileWhereTheCommandTakesOne) {
    const PathCase& c = GetParam();
    // A test folder whose path is spelled as an option (/B...) would be the option itself.
    if (folder.string().rfind("/b", 0) == 0 || folder.string().rfind("/B", 0) == 0) {
        GTEST_SKIP() << "the temporary folder " << folder << " is spelled as the /B option";
    }
    if (c.needs_b_folder && b_folder().empty()) {
        GTEST_SKIP() << "no folder /boot or /bin whose \"..\" is the root";
    }
    std::string disk = patterned_disk(9, 1);
    std::string game = patterned_disk(9, 2);
    std::string boot = marked_boot_sector(9, 'B');
    write_file(folder / "disk.dsk", disk);
    write_file(folder / "game.dsk", game);
    write_file(folder / "boot.bsc", boot);
    RunOptions options = machine_in(folder, "[unit.0]\ndisk = \"disk.dsk\"\n");
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
        args.push_back(with_folder(arg, folder));
    }
    RunResult result = run_quillet(args, options);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, with_folder(c.err, folder));
    EXPECT_EQ(result.out, "");
    for (const Left& left : c.left) {
        std::string holds = left.holds == "disk"   ? disk
                            : left.holds == "game" ? game
                            : left.holds == "boot" ? boot
                                                   : std::string();
        std::string bytes = read_file(folder / left.name);
        if (left.bytes > 0) {
            ASSERT_GE(bytes.size(), left.bytes) << left.name;
            bytes.resize(left.bytes);
            holds.resize(left.bytes);
        }
        EXPECT_SAME_BYTES(bytes, holds) << left.name;
    }
    for (const std::string& name : c.absent) {
        EXPECT_FALSE(fs::exists(folder / name)) << name;
    }
}

const std::string base = "Default Base boot sector file is default.bsc\n";

INSTANTIATE_TEST_SUITE_P(
    Commands, AbsolutePath,
    testing::Values(
        PathCase{"v_p2",
                 {"V", "A:", "@/out.dsk"},
                 0,
                 expected_err(copying_to_file),
                 {{"out.dsk", "disk"}}},
        PathCase{"v_p2_then_options",
                 {"V", "A:", "@/out.dsk", "/AT"},
                 0,
                 expected_err(bios_preamble("/AT", 9) + "Copying Virtual disk from real disk...\n"),
                 {{"out.dsk", "disk"}}},
        // The disk's own format, so the new file's boot sector is the disk's byte for byte.
        PathCase{"m_p2",
                 {"M", "A:", "@/new.dsk", "/M29"},
                 0,
                 expected_media_err(0, making_from_disk),
                 {{"new.dsk", "disk", 512}}},
        PathCase{"s_p2",
                 {"S", "A:", "@/saved.bsc"},
                 0,
                 expected_err(saving),
                 {{"saved.bsc", "disk", 512}}},
        PathCase{"r_p1",
                 {"R", "@/game.dsk", "A:"},
                 0,
                 expected_err(copying_to_disk),
                 {{"disk.dsk", "game"}}},
        PathCase{"b_p1",
                 {"B", "@/boot.bsc", "a:"},
                 0,
                 expected_err(putting),
                 {{"disk.dsk", "boot", 512}}},
        PathCase{"n_p1_and_p2",
                 {"N", "@/game.dsk", "@/new.dsk"},
                 0,
                 expected_media_err(0, making_from_file),
                 {{"new.dsk", "game", 512}}},
        // Before, the second word was an option that is not known, and N took the base boot
        // sector file as its source.
        PathCase{"n_p2_after_a_relative_p1",
                 {"N", "game.dsk", "@/new.dsk"},
                 0,
                 expected_media_err(0, making_from_file),
                 {{"new.dsk", "game", 512}}},
        PathCase{"l_p1",
                 {"L", "@/game.dsk"},
                 1,
                 expected_err("No ZARDO error image for the Virtual disk file.\n"),
                 {}},
        // "--" ends the options: what follows is a parameter, whatever it begins with.
        PathCase{"dashes_before_a_file",
                 {"V", "A:", "--", "@/out.dsk"},
                 0,
                 expected_err(copying_to_file),
                 {{"out.dsk", "disk"}}},
        PathCase{"dashes_after_the_options",
                 {"V", "A:", "/AT", "--", "@/out.dsk"},
                 0,
                 expected_err(bios_preamble("/AT", 9) + "Copying Virtual disk from real disk...\n"),
                 {{"out.dsk", "disk"}}},
        PathCase{"dashes_before_the_command",
                 {"--", "S", "A:", "@/saved.bsc"},
                 0,
                 expected_err(saving),
                 {{"saved.bsc", "disk", 512}}},
        PathCase{"dashes_as_a_value_stay_the_value",
                 {"N", "@/new.dsk", "/B", "--"},
                 1,
                 banner + "Default Base boot sector file is --\n" +
                     "New virtual disk MEDIA type is 0\n\nCan't open input Virtual disk file\n" +
                     "quillet: --: No such file or directory\n",
                 {{"new.dsk", "nothing"}}},
        PathCase{"a_word_after_dashes_and_p2",
                 {"V", "A:", "--", "@/out.dsk", "/AT"},
                 0,
                 banner +
                     "quillet: \"/AT\" follows the parameters and was ignored (every word after "
                     "\"--\" is a parameter).\n" +
                     base + copying_to_file,
                 {{"out.dsk", "disk"}}},
        // A path spelled as an option is the option (here /B); after "--" it is the file.
        PathCase{"spelled_as_an_option",
                 {"V", "A:", "%/..@/out.dsk"},
                 1,
                 banner + "Default Base boot sector file is &/..@/out.dsk\n" + usage + file_rule +
                     ": quillet V A: -- %/..@/out.dsk\n",
                 {},
                 {"out.dsk"},
                 true},
        PathCase{"spelled_as_an_option_after_dashes",
                 {"V", "A:", "--", "%/..@/out.dsk"},
                 0,
                 expected_err(copying_to_file),
                 {{"out.dsk", "disk"}},
                 {},
                 true},
        // A drive keeps its rule: a path there is no drive, after "--" too.
        PathCase{"a_drive_after_dashes",
                 {"R", "--", "@/game.dsk", "@/disk.dsk"},
                 1,
                 banner + base + usage +
                     "An argument beginning with \"/\" starts the options; name a device as a "
                     "drive: QUILLET_DRIVE_A=@/disk.dsk quillet R @/game.dsk A:\n",
                 {{"disk.dsk", "disk"}}},
        PathCase{
            "dashes_alone_are_no_file", {"V", "A:", "--"}, 1, banner + base + usage, {}, {"--"}}),
    [](const testing::TestParamInfo<PathCase>& info) { return info.param.title; });

// Words beginning with "/" that stay options, as before: where no file is taken, a path whose
// folder does not exist, a new file in the root folder, and an option's value.
INSTANTIATE_TEST_SUITE_P(
    LeftAsOptions, AbsolutePath,
    testing::Values(
        PathCase{"after_the_last_parameter",
                 {"V", "A:", "out.dsk", "@/more.dsk"},
                 0,
                 banner + "quillet: option \"@/more.dsk\" is not known and was ignored.\n" + base +
                     copying_to_file,
                 {{"out.dsk", "disk"}},
                 {"more.dsk"}},
        PathCase{"in_a_folder_that_does_not_exist",
                 {"V", "A:", "@/none/out.dsk"},
                 1,
                 banner + "quillet: option \"@/none/out.dsk\" is not known and was ignored.\n" +
                     base + usage,
                 {},
                 {"none"}},
        PathCase{"a_new_file_in_the_root_folder",
                 {"V", "A:", "/quillet-test-no-such-file.dsk"},
                 1,
                 banner +
                     "quillet: option \"/quillet-test-no-such-file.dsk\" is not known and was "
                     "ignored.\n" +
                     base + usage,
                 {}},
        PathCase{"an_options_value",
                 {"N", "new.dsk", "/B", "@/boot.bsc"},
                 0,
                 banner + "Default Base boot sector file is @/boot.bsc\n" +
                     "New virtual disk MEDIA type is 0\n\n" + making_from_file,
                 {{"new.dsk", "boot", 512}}}),
    [](const testing::TestParamInfo<PathCase>& info) { return info.param.title; });

} // namespace
