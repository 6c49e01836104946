// The program among the host's files and streams: closed or broken standard streams, folders
// where files are wanted, and an interrupt while a file is being opened.

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/blackbox_machine.h"
#include "tests/support/folder_test.h"
#include "tests/support/process_state.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"

namespace {

using HostStreams = InFolder<>;

const std::string drive_a = "[unit.0]\ndisk = \"disk.dsk\"\n";

// With its standard streams closed, the program must not take their numbers for the disk or
// the output file and write its messages into them.
TEST_F(HostStreams, ClosedStreamsLeaveTheDiskAndTheFileAlone) {
    std::string disk = patterned_disk(9, 3);
    write_file(folder / "disk.dsk", disk);
    RunOptions options = machine_in(folder, drive_a);
    options.streams = Streams::closed;
    RunResult result = run_quillet({"S", "a:", "boot.bsc"}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), disk);
    EXPECT_SAME_BYTES(read_file(folder / "boot.bsc"), disk.substr(0, 512));
}

// A reader of the messages that has gone does not stop the command half-way.
TEST_F(HostStreams, ABrokenPipeForMessagesStillCompletesTheCommand) {
    std::string disk = patterned_disk(9, 4);
    write_file(folder / "disk.dsk", disk);
    RunOptions options = machine_in(folder, drive_a);
    options.streams = Streams::broken_pipe;
    RunResult result = run_quillet({"V", "a:", "copy.dsk"}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_SAME_BYTES(read_file(folder / "copy.dsk"), disk);
}

struct FolderInputCase {
    std::vector<std::string> args;
    std::string output;
};

void PrintTo(const FolderInputCase& c, std::ostream* os) { *os << c.args[0]; }

class FolderAsInput : public InFolder<testing::TestWithParam<FolderInputCase>> {};

// A folder cannot be opened as an input file.
const std::string folder_refused =
    "Can't open input Virtual disk file\nquillet: dir: Is a directory\n";

TEST_P(FolderAsInput, CannotBeOpened) {
    std::filesystem::create_directory(folder / "dir");
    std::string disk = patterned_disk(9, 5);
    write_file(folder / "disk.dsk", disk);
    RunResult result = run_quillet(GetParam().args, machine_in(folder, drive_a));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, GetParam().output);
    EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), disk);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, FolderAsInput,
    testing::Values(FolderInputCase{{"B", "dir", "a:"}, expected_err(folder_refused)},
                    FolderInputCase{{"R", "dir", "a:"}, expected_err(folder_refused)},
                    FolderInputCase{{"N", "dir", "new.dsk"},
                                    expected_media_err(0, folder_refused)}));

// An interrupt while the output file is being opened (a FIFO nobody reads blocks the open)
// ends the program with status 1; it is no failure to open the file.
TEST_F(HostStreams, AnInterruptDuringAnOpenEndsTheProgram) {
    write_file(folder / "disk.dsk", patterned_disk(9, 6));
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    RunningQuillet child = start_quillet({"V", "a:", "fifo"}, machine_in(folder, drive_a));
    close(child.input);
    // The open of the FIFO blocks for good; wait until the program has got that far.
    std::string err;
    char chunk[512];
    while (err.find("Default Base boot sector file") == std::string::npos) {
        ssize_t got = read(child.errors, chunk, sizeof chunk);
        ASSERT_GT(got, 0);
        err.append(chunk, static_cast<size_t>(got));
    }
    ASSERT_TRUE(wait_until_blocked_in_open(child.pid, Clock::now() + std::chrono::seconds(30)));
    kill(child.pid, SIGINT);
    EXPECT_EQ(wait_for_quillet(child.pid), 1);
    for (ssize_t got; (got = read(child.errors, chunk, sizeof chunk)) > 0;) {
        err.append(chunk, static_cast<size_t>(got));
    }
    EXPECT_EQ(err.find("Can't open"), std::string::npos) << err;
    close(child.output);
    close(child.errors);
}

} // namespace
