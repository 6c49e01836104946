// A drive that holds no disk a command can take, through DOS: when the parameters show a likely
// mistake (a file's name where the drive belongs and a drive where the file belongs, or a letter
// that names no drive of the machine), one line after the refusal says so. The refusal itself
// is as before, and nothing is touched.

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

} // namespace
