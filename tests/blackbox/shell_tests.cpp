// The command shell as a user meets it: banner, base boot sector line, usage, options from QUIL
// and the command line. Every case compares the status and the whole standard error.

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "tests/support/d88_writer.h"
#include "tests/support/run_program.h"
#include "tests/support/shell_texts.h"

namespace {

std::string base_line(const std::string& file) {
    return "Default Base boot sector file is " + file + "\n";
}

// A machine with no drives at all, so that no case can reach a host device.
RunOptions empty_machine(const std::filesystem::path& folder) {
    write_file(folder / "machine.toml", "");
    RunOptions options;
    options.folder = folder;
    options.env["QUILLET_MACHINE"] = (folder / "machine.toml").string();
    return options;
}

// A machine whose drive A holds a 9-sector 2DD disk.
RunOptions one_disk_machine(const std::filesystem::path& folder) {
    RunOptions options = empty_machine(folder);
    write_file(folder / "machine.toml", "[unit.0]\ndisk = \"disk.dsk\"\n");
    write_file(folder / "disk.dsk", raw_2dd(9));
    return options;
}

struct ShellCase {
    std::string title;
    std::vector<std::string> args;
    std::string quil; // empty: QUIL unset
    int status;
    std::string err;
};

void PrintTo(const ShellCase& c, std::ostream* os) { *os << c.title; }

class Shell : public testing::TestWithParam<ShellCase> {};

TEST_P(Shell, PrintsExactly) {
    const ShellCase& c = GetParam();
    auto folder = make_test_folder();
    RunOptions options = empty_machine(folder);
    if (!c.quil.empty()) {
        options.env["QUIL"] = c.quil;
    }
    RunResult result = run_quillet(c.args, options);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
    std::filesystem::remove_all(folder);
}

const std::string base = base_line("default.bsc");
const std::string source_refused = "Source disk isn't 2DD 9/8 sector format.\n";

const std::vector<ShellCase> shell_cases = {
    {"no arguments", {}, "", 1, banner + usage},
    {"/98 alone", {"/98"}, "", 1, banner + base + usage},
    {"unknown command letter", {"x", "a:", "file"}, "", 1, banner + base + usage},
    {"V with only P1", {"V", "a:"}, "", 1, banner + base + usage},
    {"V cut at the first option",
     {"V", "a:", "/98", "game.dsk"},
     "",
     1,
     banner + "quillet: option \"game.dsk\" is not known and was ignored.\n" + base + usage},
    {"/B names the base boot sector file",
     {"B", "/Bmine.bsc"},
     "",
     1,
     banner + base_line("mine.bsc") + usage},
    {"/B with controls is shown escaped",
     {"B", "/Bm\x1B[2J\xC2\x9B\nb.bsc"},
     "",
     1,
     banner + base_line("m\\x1B[2J\\xC2\\x9B\\nb.bsc") + usage},
    {"QUIL /B is reported too",
     {"S", "a:"},
     "/Bquil.bsc",
     1,
     banner + base_line("quil.bsc") + usage},
    {"V through DOS on a drive DOS does not know",
     {"v", "a:", "game.dsk"},
     "",
     1,
     banner + base + source_refused +
         "quillet: the machine has no drive A: (quillet --drives lists its drives).\n"},
};

INSTANTIATE_TEST_SUITE_P(CommandLines, Shell, testing::ValuesIn(shell_cases),
                         [](const testing::TestParamInfo<ShellCase>& info) {
                             std::string name;
                             for (char ch : info.param.title) {
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

// The usage text needs no machine: a run with no command starts none, so a description whose
// disks cannot be used (or are many) neither fails nor slows it; a command still meets them.
TEST(UsageText, StartsNoMachine) {
    auto folder = make_test_folder();
    RunOptions options = empty_machine(folder);
    write_file(folder / "machine.toml", "[unit.0]\ndisk = \"missing.dsk\"\n");
    RunResult usage_run = run_quillet({}, options);
    EXPECT_EQ(usage_run.status, 1);
    EXPECT_EQ(usage_run.err, banner + usage);
    RunResult command_run = run_quillet({"V", "A:", "game.dsk"}, options);
    EXPECT_EQ(command_run.status, 1);
    EXPECT_NE(command_run.err.find("missing.dsk\" cannot be opened"), std::string::npos)
        << command_run.err;
    std::filesystem::remove_all(folder);
}

// Until the disk BIOS copies exist, their placeholder names the BIOS that the options chose.
struct BiosChoiceCase {
    std::string quil;
    std::vector<std::string> args;
    std::string bios_line;
    std::string notes = {}; // the lines naming option text that had no effect
};

void PrintTo(const BiosChoiceCase& c, std::ostream* os) { *os << "QUIL=" << c.quil; }

class BiosChoice : public testing::TestWithParam<BiosChoiceCase> {};

// The copy names the BIOS it goes through.
TEST_P(BiosChoice, TheLastOfQuilAndTheCommandLineDecides) {
    const BiosChoiceCase& c = GetParam();
    auto folder = make_test_folder();
    RunOptions options = one_disk_machine(folder);
    options.env["QUIL"] = c.quil;
    RunResult result = run_quillet(c.args, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, banner + c.notes + base +
                              "Media type checking... \n2DD 9 sector formated.\n" + c.bios_line +
                              "Copying Virtual disk from real disk...\n");
    std::filesystem::remove_all(folder);
}

const std::string pc98 = "Using PC-98x1(Not NX!)/x86 DISK-BIOS.\n";
const std::string pcat = "Using PC/AT DISK-BIOS.\n";

INSTANTIATE_TEST_SUITE_P(
    Options, BiosChoice,
    testing::Values(BiosChoiceCase{"/AT", {"V", "a:", "game.dsk"}, pcat},
                    BiosChoiceCase{"/98", {"V", "a:", "game.dsk", "/AT"}, pcat},
                    BiosChoiceCase{"/AT", {"V", "a:", "game.dsk", "/98"}, pc98},
                    BiosChoiceCase{"  /98/AT ",
                                   {"V", "a:", "game.dsk"},
                                   pc98,
                                   "quillet: option \"/98/AT\" in QUIL read as /98; \"/AT\" "
                                   "ignored.\n"}));

TEST(ShellOptions, NewImageReportsItsMediaCodeAndIgnoresExtraParameters) {
    auto folder = make_test_folder();
    std::string boot(512, '\0');
    for (int i = 0; i < 512; ++i) {
        boot[i] = static_cast<char>(i * 7);
    }
    write_file(folder / "src.bsc", boot);
    RunResult result =
        run_quillet({"N", "src.bsc", "new.dsk", "extra", "/M28"}, empty_machine(folder));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, banner + surplus_note("extra") + base +
                              "New virtual disk MEDIA type is 1\n\n" +
                              "Making New virtual disk file from virturl disk file.\n");
    std::string image = read_file(folder / "new.dsk");
    ASSERT_EQ(image.size(), 655360u);
    EXPECT_EQ(image.substr(0, 512), boot);
    EXPECT_FALSE(std::filesystem::exists(folder / "extra"));
    std::filesystem::remove_all(folder);
}

TEST(ShellOptions, NewImageWithTheBaseBootSectorFileOnly) {
    auto folder = make_test_folder();
    RunResult result = run_quillet({"N", "new.dsk", "/M28"}, empty_machine(folder));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, banner + base + "New virtual disk MEDIA type is 1\n\n" +
                              "Can't open input Virtual disk file\n" +
                              "quillet: default.bsc: No such file or directory\n");
    std::filesystem::remove_all(folder);
}

TEST(ShellOptions, ABaseBootFileNameTooLongIsRefusedBeforeAnythingIsTouched) {
    auto folder = make_test_folder();
    std::string name(64, 'b');
    write_file(folder / name, std::string(512, 'x'));
    RunResult result = run_quillet({"N", "new.dsk", "/B" + name}, empty_machine(folder));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, banner + "Base boot sector file name is longer than 63 characters.\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "new.dsk"));
    std::filesystem::remove_all(folder);
}

// Option text that has no effect, or only part of it, is named: one line each, in the order of
// QUIL and then the command line, between the banner and the base boot sector line. The run
// goes on as before (here V with no file prints the usage text).
struct NoteCase {
    std::string title;
    std::string quil;              // empty: QUIL unset
    std::vector<std::string> args; // after "V a:"
    std::string notes;             // the lines expected, empty: none
};

void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.title; }

class IgnoredText : public testing::TestWithParam<NoteCase> {};

TEST_P(IgnoredText, IsNamedAfterTheBanner) {
    const NoteCase& c = GetParam();
    auto folder = make_test_folder();
    RunOptions options = empty_machine(folder);
    if (!c.quil.empty()) {
        options.env["QUIL"] = c.quil;
    }
    std::vector<std::string> args = {"V", "a:"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult result = run_quillet(args, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, banner + c.notes + base + usage);
    std::filesystem::remove_all(folder);
}

std::string not_known(const std::string& text) {
    return "quillet: option \"" + text + "\" is not known and was ignored.\n";
}

std::string read_as(const std::string& text, const std::string& as, const std::string& rest) {
    return "quillet: option \"" + text + "\" read as " + as +
           (rest.empty() ? "" : "; \"" + rest + "\" ignored") + ".\n";
}

const std::vector<NoteCase> note_cases = {
    {"unknown option", "", {"/X"}, not_known("/X")},
    {"too short for /98", "", {"/9"}, not_known("/9")},
    {"stray word among the options", "", {"/98", "word"}, not_known("word")},
    {"unknown media value", "", {"/M27"}, not_known("/M27")},
    {"unknown media value apart", "", {"/M", "/AT"}, not_known("/M /AT")},
    {"media value longer than two", "", {"/M195"}, read_as("/M195", "/M19", "5")},
    {"/U with more", "", {"/Ux"}, read_as("/Ux", "/U", "x")},
    {"/verify", "", {"/verify"}, read_as("/verify", "/V", "erify")},
    {"options joined", "", {"/98/U"}, read_as("/98/U", "/98", "/U")},
    {"/AT with more, any case", "", {"/atx"}, read_as("/atx", "/AT", "x")},
    {"disk count without digits", "", {"/Dabc"}, read_as("/Dabc", "/D0", "abc")},
    {"disk count takes the next option", "", {"/D", "/AT"}, read_as("/D /AT", "/D0", "/AT")},
    {"disk count stops at a non-digit", "", {"/D12x"}, read_as("/D12x", "/D12", "x")},
    {"disk count wraps", "", {"/D99999"}, read_as("/D99999", "/D-31073", "")},
    {"disk count wraps negative", "", {"/D40000"}, read_as("/D40000", "/D-25536", "")},
    {"negative disk count wraps", "", {"/D-40000"}, read_as("/D-40000", "/D25536", "")},
    {"sign without digits", "", {"/D-"}, read_as("/D-", "/D0", "-")},
    {"value missing at the end",
     "",
     {"/98", "/D"},
     "quillet: option \"/D\" has no value and was ignored.\n"},
    {"QUIL is named",
     " /Ux  /Q ",
     {"/98x"},
     "quillet: option \"/Ux\" in QUIL read as /U; \"x\" ignored.\n"
     "quillet: option \"/Q\" in QUIL is not known and was ignored.\n" +
         read_as("/98x", "/98", "x")},
    {"QUIL value missing",
     "/AT /B",
     {},
     "quillet: option \"/B\" in QUIL has no value and was ignored.\n"},
    // Nothing new for options that are read whole.
    {"valid options", "", {"/98", "/AT", "/V", "/U", "/D2", "/M28", "/Bdefault.bsc"}, ""},
    {"valid options in any case", "", {"/at", "/u", "/v", "/m19", "/d+3", "/d-1", "/D0"}, ""},
    {"valid values apart", "", {"/M", "18", "/D", "2", "/B", "default.bsc"}, ""},
    {"/M29 and the largest counts", "", {"/M29", "/D32767", "/D-32768", "/D007"}, ""},
    {"valid QUIL", " /d 2\t/b  default.bsc /AT ", {"/98"}, ""},
};

INSTANTIATE_TEST_SUITE_P(Options, IgnoredText, testing::ValuesIn(note_cases),
                         [](const testing::TestParamInfo<NoteCase>& info) {
                             std::string name;
                             for (char ch : info.param.title) {
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

// A word after the last parameter a command takes is named, before the options' notes; L takes
// two parameters, the file and its picture.
TEST(IgnoredText, SurplusParametersOfL) {
    auto folder = make_test_folder();
    RunResult result =
        run_quillet({"L", "none.dsk", "map.svg", "-AT", "--at", "/X"}, empty_machine(folder));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, banner + surplus_note("-AT") + surplus_note("--at") + not_known("/X") +
                              base + "Can't open input Virtual disk file\n" +
                              "quillet: none.dsk: No such file or directory\n");
    std::filesystem::remove_all(folder);
}

} // namespace
