// An output file made where a file already stands ends holding exactly what the same command
// writes onto a new name: whether the old file was longer or shorter, whether the command
// succeeds or fails part way, its error image too.

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/blackbox_machine.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"

namespace {

namespace fs = std::filesystem;

struct OverCase {
    std::string title;
    std::vector<std::string> args; // OUT stands for the output file's name
    std::string faults;            // added to the machine's description
    size_t file_limit = 0;         // a limit on the size of files written (0: none)
};

struct OldFile {
    std::string title;
    size_t bytes; // what stands at the output's name (and its error image's) before the run
};

void PrintTo(const OverCase& c, std::ostream* os) { *os << c.title; }
void PrintTo(const OldFile& c, std::ostream* os) { *os << c.title; }

std::vector<std::string> with_output(std::vector<std::string> args, const std::string& name) {
    for (std::string& arg : args) {
        if (arg == "OUT") {
            arg = name;
        }
    }
    return args;
}

RunResult run_case(const OverCase& c, const std::string& name, const RunOptions& options) {
    std::vector<std::string> args = with_output(c.args, name);
    return c.file_limit > 0 ? run_quillet_with_file_limit(args, options, c.file_limit)
                            : run_quillet(args, options);
}

class WrittenOver : public testing::TestWithParam<std::tuple<OverCase, OldFile>> {};

TEST_P(WrittenOver, EndsAsTheSameCommandOnANewName) {
    const auto& [c, old] = GetParam();
    fs::path folder = make_test_folder();
    std::string disk = patterned_disk(9, 3);
    write_file(folder / "a.dsk", disk);
    write_file(folder / "boot.bsc", disk.substr(0, disk_sector_bytes));
    RunOptions options = machine_in(folder, "[unit.0]\ndisk = \"a.dsk\"\n" + c.faults);

    // Names of one length, so that messages naming them match.
    RunResult fresh = run_case(c, "fresh.dsk", options);
    std::string old_bytes(old.bytes, '\x55');
    write_file(folder / "older.dsk", old_bytes);
    write_file(folder / "older.DDS", old_bytes);
    RunResult over = run_case(c, "older.dsk", options);

    EXPECT_EQ(over.status, fresh.status);
    std::string err = fresh.err;
    for (size_t at = err.find("fresh"); at != std::string::npos; at = err.find("fresh", at)) {
        err.replace(at, 5, "older");
    }
    EXPECT_EQ(over.err, err);
    EXPECT_SAME_BYTES(read_file(folder / "older.dsk"), read_file(folder / "fresh.dsk"));
    if (fs::exists(folder / "fresh.DDS")) {
        EXPECT_SAME_BYTES(read_file(folder / "older.DDS"), read_file(folder / "fresh.DDS"));
    }
    fs::remove_all(folder);
}

const std::string crc_at_track_3 = fault(1, 1, 4, "op = \"read\"\nerror = \"crc\"");
const std::string unreadable_cylinder_40 = fault(40, 0, 0, "op = \"read\"\nerror = \"crc\"");

INSTANTIATE_TEST_SUITE_P(
    Commands, WrittenOver,
    testing::Combine(
        testing::Values(
            OverCase{"S", {"S", "A:", "OUT"}, ""}, OverCase{"V", {"V", "A:", "OUT"}, ""},
            OverCase{"V_98_with_a_bad_sector", {"V", "A:", "OUT", "/98"}, crc_at_track_3},
            OverCase{"V_AT", {"V", "A:", "OUT", "/AT"}, ""}, OverCase{"M", {"M", "A:", "OUT"}, ""},
            OverCase{"N", {"N", "boot.bsc", "OUT"}, ""},
            OverCase{"V_failing_at_cylinder_40", {"V", "A:", "OUT"}, unreadable_cylinder_40},
            OverCase{"V_failing_within_a_write", {"V", "A:", "OUT"}, "", 100000}),
        testing::Values(OldFile{"longer", 2 * disk_bytes_9}, OldFile{"shorter", 100})),
    [](const testing::TestParamInfo<std::tuple<OverCase, OldFile>>& info) {
        return std::get<0>(info.param).title + "_over_a_" + std::get<1>(info.param).title + "_file";
    });

} // namespace
