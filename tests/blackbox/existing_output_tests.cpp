// An output file made where a file already stands is cut at the command's first write to it:
// a run that ends, however it ends, leaves exactly what the same command leaves on a new name
// (longer or shorter old file, success or a failure part way, its error image too), and a run
// ended abruptly (a signal that cannot be caught, a signal with no handler, the file size
// limit) leaves a prefix of its own bytes, never the old file's bytes after them. The error
// image of the copy the old file held goes with it at that first write.

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "tests/support/bios_copy_fixtures.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"
#include "tests/support/stream_wait.h"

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

class ExistingOutput : public testing::TestWithParam<std::tuple<OverCase, OldFile>> {};

TEST_P(ExistingOutput, EndsAsTheSameCommandOnANewName) {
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
    Commands, ExistingOutput,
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

// A run ended from outside: by a signal while it waits at the prompt for the second disk (the
// first disk is then written whole), or by the file size limit part way through the first.
struct AbruptCase {
    std::string title;
    std::string option;    // "" (DOS), "/98" or "/AT"
    int signal_number = 0; // sent at the prompt; 0: none, the file size limit ends the run
    size_t file_limit = 0; // RLIMIT_FSIZE of the run, with SIGXFSZ left to end it (0: none)
};

void PrintTo(const AbruptCase& c, std::ostream* os) { *os << c.title; }

class AbruptEnd : public testing::TestWithParam<AbruptCase> {
  protected:
    void SetUp() override {
        folder = make_test_folder();
        disk = patterned_disk(9, 4);
        write_file(folder / "a.dsk", disk);
        // Three times the disk, so that old bytes would show after anything written.
        write_file(folder / "older.dsk", std::string(3 * disk_bytes_9, '\x55'));
        write_file(folder / "older.DDS", error_image({{5, 0x04}}));
        options = machine_in(folder, "[unit.0]\ndisk = \"a.dsk\"\n");
        // Signals that end the run with a core dump leave none behind.
        getrlimit(RLIMIT_CORE, &saved_core);
        rlimit no_core = {0, saved_core.rlim_max};
        setrlimit(RLIMIT_CORE, &no_core);
    }
    void TearDown() override {
        setrlimit(RLIMIT_CORE, &saved_core);
        fs::remove_all(folder);
    }

    // Runs the command until it ends as the case says; its status.
    int run(const AbruptCase& c) {
        std::vector<std::string> args = {"V", "A:", "older.dsk", "/D2"};
        if (!c.option.empty()) {
            args.push_back(c.option);
        }
        rlimit saved_size = {};
        getrlimit(RLIMIT_FSIZE, &saved_size);
        if (c.file_limit > 0) {
            rlimit limited = {c.file_limit, saved_size.rlim_max};
            setrlimit(RLIMIT_FSIZE, &limited);
        }
        RunningQuillet child = start_quillet(args, options);
        setrlimit(RLIMIT_FSIZE, &saved_size);
        std::string seen;
        if (c.signal_number != 0) {
            EXPECT_TRUE(
                read_until(child.errors, "Insert next disk and hit a key when ready.", seen))
                << seen;
            kill(child.pid, c.signal_number);
        }
        int status = wait_for_quillet(child.pid);
        close(child.input);
        close(child.output);
        close(child.errors);
        return status;
    }

    fs::path folder;
    std::string disk;
    RunOptions options;
    rlimit saved_core = {};
};

TEST_P(AbruptEnd, LeavesAPrefixOfThisRunsBytesAndNoOldErrorImage) {
    const AbruptCase& c = GetParam();
    int status = run(c);
    EXPECT_EQ(status, 128 + (c.signal_number != 0 ? c.signal_number : SIGXFSZ));
    std::string left = read_file(folder / "older.dsk");
    if (c.signal_number != 0) {
        EXPECT_SAME_BYTES(left, disk);
    } else {
        EXPECT_LE(left.size(), c.file_limit);
        EXPECT_SAME_BYTES(left, disk.substr(0, left.size()));
    }
    // The old error image described the old file, which is gone.
    EXPECT_FALSE(fs::exists(folder / "older.DDS"));
}

INSTANTIATE_TEST_SUITE_P(Endings, AbruptEnd,
                         testing::Values(AbruptCase{"kill_at_the_prompt", "", SIGKILL},
                                         AbruptCase{"quit_at_the_prompt", "", SIGQUIT},
                                         AbruptCase{"user_signal_at_the_prompt", "", SIGUSR1},
                                         AbruptCase{"alarm_at_the_prompt", "", SIGALRM},
                                         AbruptCase{"kill_at_the_prompt_98", "/98", SIGKILL},
                                         AbruptCase{"kill_at_the_prompt_AT", "/AT", SIGKILL},
                                         AbruptCase{"file_size_limit", "", 0, 100000},
                                         AbruptCase{"file_size_limit_98", "/98", 0, 100000}),
                         [](const testing::TestParamInfo<AbruptCase>& info) {
                             return info.param.title;
                         });

// V over an earlier copy and its error image: a run that fails before its first write leaves
// both as they were; one that fails after it leaves no error image; one through a disk BIOS
// that completes leaves its own, one through DOS none.
struct ErrorImageCase {
    std::string title;
    std::string option; // "/98", "/AT", or "" for DOS
    std::string unit;   // more lines of unit 0
    int status;
    bool file_kept;  // the old file and its error image stand as they were
    bool new_errors; // the run's own error image stands
};

void PrintTo(const ErrorImageCase& c, std::ostream* os) { *os << c.title; }

class OldErrorImage : public testing::TestWithParam<ErrorImageCase> {};

TEST_P(OldErrorImage, BelongsToTheFileItDescribes) {
    const ErrorImageCase& c = GetParam();
    fs::path folder = make_test_folder();
    std::string disk = patterned_disk(9, 6);
    write_file(folder / "a.dsk", disk);
    std::string old_file(disk_bytes_9, '\x55');
    std::string old_errors = error_image({{5, 0x04}, {700, 0x06}});
    write_file(folder / "older.dsk", old_file);
    write_file(folder / "older.DDS", old_errors);
    RunOptions options = machine_in(folder, "[unit.0]\ndisk = \"a.dsk\"\n" + c.unit);
    std::vector<std::string> args = {"V", "A:", "older.dsk"};
    if (!c.option.empty()) {
        args.push_back(c.option);
    }
    RunResult result = run_quillet(args, options);
    EXPECT_EQ(result.status, c.status) << result.err;
    if (c.file_kept) {
        EXPECT_SAME_BYTES(read_file(folder / "older.dsk"), old_file);
        EXPECT_SAME_BYTES(read_file(folder / "older.DDS"), old_errors);
    } else if (c.new_errors) {
        EXPECT_SAME_BYTES(read_file(folder / "older.dsk"), disk);
        EXPECT_SAME_BYTES(read_file(folder / "older.DDS"), error_image());
    } else {
        std::string left = read_file(folder / "older.dsk");
        EXPECT_SAME_BYTES(left, c.status == 0 ? disk : disk.substr(0, left.size()));
        EXPECT_FALSE(fs::exists(folder / "older.DDS"));
    }
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, OldErrorImage,
    testing::Values(
        ErrorImageCase{"ejected_at_cylinder_40_98", "/98", "eject = [40, 0]\n", 1, false, false},
        ErrorImageCase{"ejected_at_cylinder_40_AT", "/AT", "eject = [40, 0]\n", 1, false, false},
        ErrorImageCase{"not_ready_at_cylinder_40_98", "/98",
                       fault(40, 1, 0, "op = \"read\"\nerror = \"not-ready\""), 1, false, false},
        ErrorImageCase{"ejected_before_the_first_write_AT", "/AT", "eject = [0, 0]\n", 1, true,
                       false},
        ErrorImageCase{"complete_98", "/98", "", 0, false, true},
        ErrorImageCase{"complete_AT", "/AT", "", 0, false, true},
        ErrorImageCase{"ejected_at_cylinder_40_dos", "", "eject = [40, 0]\n", 1, false, false},
        ErrorImageCase{"ejected_before_the_first_write_dos", "", "eject = [0, 0]\n", 1, true,
                       false},
        ErrorImageCase{"sector_0_unreadable_dos", "",
                       fault(0, 0, 1, "op = \"read\"\nerror = \"crc\""), 1, true, false},
        ErrorImageCase{"complete_dos", "", "", 0, false, false}),
    [](const testing::TestParamInfo<ErrorImageCase>& info) { return info.param.title; });

// An error image name that leads to a disk of the machine is no earlier copy's error image: V
// through DOS, which writes none, leaves that disk where it is.
TEST(OldErrorImageName, LeadingToADiskOfTheMachineStays) {
    fs::path folder = make_test_folder();
    std::string disk = patterned_disk(9, 6);
    std::string other = patterned_disk(9, 7);
    write_file(folder / "a.dsk", disk);
    write_file(folder / "older.DDS", other);
    RunOptions options =
        machine_in(folder, "[unit.0]\ndisk = \"a.dsk\"\n[unit.1]\ndisk = \"older.DDS\"\n");
    RunResult result = run_quillet({"V", "A:", "older.dsk"}, options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_SAME_BYTES(read_file(folder / "older.dsk"), disk);
    EXPECT_SAME_BYTES(read_file(folder / "older.DDS"), other);
    fs::remove_all(folder);
}

} // namespace
