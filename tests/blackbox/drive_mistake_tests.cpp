// Parameters that show a likely mistake. A drive that holds no disk a command can take, through
// DOS: when a file's name stands where the drive belongs and a drive where the file belongs, or
// a letter names no drive of the machine, one line after the refusal says so; the refusal itself
// is as before, and nothing is touched. A file made under a name that looks like a drive (B:) or
// like standard input (-): one line names what was made.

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

const std::string source_refused = "Source disk isn't 2DD 9/8 sector format.\n";
const std::string target_refused = "Real disk isn't 2DD 9/8 sector format.\n";

std::string no_drive(const std::string& letter) {
    return "quillet: the machine has no drive " + letter +
           " (quillet --drives lists its drives).\n";
}

struct MistakeCase {
    std::string title;
    std::string machine; // the description's units
    std::vector<std::string> args;
    std::string err; // what the handler prints
};

void PrintTo(const MistakeCase& c, std::ostream* os) { *os << c.title; }

class DriveMistake : public InFolder<testing::TestWithParam<MistakeCase>> {};

TEST_P(DriveMistake, IsNamedAfterTheRefusal) {
    const MistakeCase& c = GetParam();
    std::string disk = patterned_disk(9, 1);
    std::string game = patterned_disk(9, 2);
    std::string boot = marked_boot_sector(9, 'B');
    write_file(folder / "disk.dsk", disk);
    write_file(folder / "game.dsk", game);
    write_file(folder / "boot.bsc", boot);
    RunResult result = run_quillet(c.args, machine_in(folder, c.machine));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, expected_err(c.err));
    EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), disk);
    EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), game);
    EXPECT_SAME_BYTES(read_file(folder / "boot.bsc"), boot);
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "disk.dsk" || name == "game.dsk" || name == "boot.bsc" ||
                    name == "machine.toml")
            << name;
    }
}

const std::string drive_a = "[unit.0]\ndisk = \"disk.dsk\"\n";

INSTANTIATE_TEST_SUITE_P(
    Commands, DriveMistake,
    testing::Values(
        // The parameters the other way round: "game.dsk" is drive G, which the machine lacks.
        MistakeCase{"r_file_and_drive_swapped",
                    drive_a,
                    {"R", "A:", "game.dsk"},
                    source_refused +
                        "quillet: \"game.dsk\" is no drive: the file comes first, then the "
                        "drive.\n"},
        MistakeCase{"r_swapped_lower_case",
                    drive_a,
                    {"r", "a:", "game.dsk", "/V"},
                    source_refused +
                        "quillet: \"game.dsk\" is no drive: the file comes first, then the "
                        "drive.\n"},
        MistakeCase{"v_drive_and_file_swapped",
                    drive_a,
                    {"V", "out.dsk", "A:"},
                    source_refused +
                        "quillet: \"out.dsk\" is no drive: the drive comes first, then the "
                        "file.\n"},
        MistakeCase{"m_drive_and_file_swapped",
                    drive_a,
                    {"M", "new.dsk", "A:"},
                    "New virtual disk MEDIA type is 0\n\n" + source_refused +
                        "quillet: \"new.dsk\" is no drive: the drive comes first, then the "
                        "file.\n"},
        MistakeCase{"s_drive_and_file_swapped",
                    drive_a,
                    {"S", "saved.bsc", "A:"},
                    source_refused +
                        "quillet: \"saved.bsc\" is no drive: the drive comes first, then the "
                        "file.\n"},
        MistakeCase{"b_file_and_drive_swapped",
                    drive_a,
                    {"B", "A:", "boot.bsc"},
                    target_refused +
                        "quillet: \"boot.bsc\" is no drive: the file comes first, then the "
                        "drive.\n"},
        // A letter the machine has no drive for.
        MistakeCase{"v_drive_the_machine_lacks",
                    drive_a,
                    {"V", "Z:", "z.dsk"},
                    source_refused + no_drive("Z:")},
        MistakeCase{"r_drive_the_machine_lacks",
                    drive_a,
                    {"R", "game.dsk", "b:"},
                    source_refused + no_drive("B:")},
        MistakeCase{
            "b_drive_the_machine_lacks", drive_a, {"B", "c:"}, target_refused + no_drive("C:")},
        MistakeCase{
            "a_letter_alone", drive_a, {"V", "q", "q.dsk"}, source_refused + no_drive("Q:")},
        MistakeCase{"a_word_for_a_drive_the_machine_lacks",
                    drive_a,
                    {"V", "zip", "z.dsk"},
                    source_refused +
                        "quillet: \"zip\" names drive Z:, which the machine does not have "
                        "(quillet --drives lists its drives).\n"},
        // A drive the machine has, but no disk it can take: the refusal alone, as before.
        MistakeCase{"empty_drive", "[unit.0]\n", {"V", "A:", "out.dsk"}, source_refused},
        MistakeCase{
            "empty_drive_swapped_but_a_letter", "[unit.0]\n", {"R", "B:", "a"}, source_refused},
        MistakeCase{
            "second_drive_empty", drive_a + "[unit.1]\n", {"R", "game.dsk", "B:"}, source_refused},
        MistakeCase{"current_drive", "", {"V", "1:", "out.dsk"}, source_refused}),
    [](const testing::TestParamInfo<MistakeCase>& info) { return info.param.title; });

// ---- A file named like a drive or like standard input ----

struct MadeCase {
    std::string title;
    std::vector<std::string> args;
    std::string err;   // the whole standard error
    std::string made;  // the file made in the folder
    std::string holds; // "disk": drive A's disk; "boot": its sector 0; "image": a new image
};

void PrintTo(const MadeCase& c, std::ostream* os) { *os << c.title; }

class MadeFile : public InFolder<testing::TestWithParam<MadeCase>> {};

TEST_P(MadeFile, IsNamedWhenItLooksLikeADrive) {
    const MadeCase& c = GetParam();
    std::string disk = patterned_disk(9, 1);
    write_file(folder / "disk.dsk", disk);
    write_file(folder / "img.dsk", disk);
    write_file(folder / "img.DDS", std::string(1440, '\x0F'));
    RunResult result = run_quillet(c.args, machine_in(folder, drive_a));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, c.err);
    std::string made = read_file(folder / c.made);
    if (c.holds == "disk") {
        EXPECT_SAME_BYTES(made, disk);
    } else {
        ASSERT_GE(made.size(), disk_sector_bytes) << c.made;
        EXPECT_SAME_BYTES(made.substr(0, disk_sector_bytes), disk.substr(0, disk_sector_bytes));
        EXPECT_EQ(made.size(), c.holds == "boot" ? disk_sector_bytes : disk_bytes_9) << c.made;
    }
}

const std::string copying_to_file = "Copying Virturl disk file from real disk...\n";
const std::string no_standard_input =
    "quillet: made a file named -; a file parameter names a file, never standard input or "
    "output.\n";

INSTANTIATE_TEST_SUITE_P(
    Names, MadeFile,
    testing::Values(
        MadeCase{"v_into_b",
                 {"V", "A:", "B:"},
                 expected_err("quillet: made a file named B:; a copy goes into a file, R writes "
                              "onto a disk.\n" +
                              copying_to_file),
                 "B:",
                 "disk"},
        MadeCase{"v_into_dash",
                 {"V", "A:", "-"},
                 expected_err(no_standard_input + copying_to_file),
                 "-",
                 "disk"},
        MadeCase{"v_through_a_disk_bios_into_b",
                 {"V", "A:", "b:", "/AT"},
                 expected_err(bios_preamble("/AT", 9) +
                              "quillet: made a file named b:; a copy goes into a file, R writes "
                              "onto a disk.\n"
                              "Copying Virtual disk from real disk...\n"),
                 "b:",
                 "disk"},
        MadeCase{"m_into_b",
                 {"M", "A:", "B:"},
                 expected_media_err(0, "quillet: made a file named B:; a new image goes into a "
                                       "file, R writes one onto a disk.\n"
                                       "Making new virturl disk file from real disk.\n"),
                 "B:",
                 "image"},
        MadeCase{"n_into_a",
                 {"N", "img.dsk", "A:"},
                 expected_media_err(0, "quillet: made a file named A:; a new image goes into a "
                                       "file, R writes one onto a disk.\n"
                                       "Making New virtual disk file from virturl disk file.\n"),
                 "A:",
                 "image"},
        MadeCase{"s_into_dash",
                 {"S", "A:", "-"},
                 expected_err(no_standard_input +
                              "Save real disk's boot sector to virturl disk file.\n"),
                 "-",
                 "boot"},
        MadeCase{"s_into_b",
                 {"S", "A:", "B:"},
                 expected_err("quillet: made a file named B:; a boot sector goes into a file, B "
                              "writes one onto a disk.\n"
                              "Save real disk's boot sector to virturl disk file.\n"),
                 "B:",
                 "boot"},
        // Names that are plainly files get no line.
        MadeCase{"v_into_a_path_ending_in_b",
                 {"V", "A:", "./B:"},
                 expected_err(copying_to_file),
                 "B:",
                 "disk"},
        MadeCase{"v_into_a_letter", {"V", "A:", "b"}, expected_err(copying_to_file), "b", "disk"},
        MadeCase{"v_into_two_dashes_after_the_end_of_the_options",
                 {"V", "A:", "--", "--"},
                 expected_err(copying_to_file),
                 "--",
                 "disk"}),
    [](const testing::TestParamInfo<MadeCase>& info) { return info.param.title; });

// L's picture under a drive's name: the list and the picture as always, and the line.
TEST(MadeFile, PictureOfL) {
    auto folder = make_test_folder();
    write_file(folder / "img.dsk", patterned_disk(9, 1));
    write_file(folder / "img.DDS", std::string(1440, '\x0F'));
    RunResult result = run_quillet({"L", "img.dsk", "B:"}, machine_in(folder, ""));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err,
              expected_err("quillet: made a file named B:; L's picture goes into a file.\n"));
    EXPECT_NE(read_file(folder / "B:").find("<svg"), std::string::npos);
    fs::remove_all(folder);
}

} // namespace
