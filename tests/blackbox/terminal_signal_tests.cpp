// Signals at the disk prompt on a terminal: the wait for a key turns echo and line editing off,
// and a signal that ends the program, or stops it, must not leave the terminal so. A program
// ended by a signal ends with that signal's status; one stopped and continued waits raw again.

#include <csignal>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "tests/support/blackbox_machine.h"
#include "tests/support/folder_test.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"
#include "tests/support/stream_wait.h"

namespace {

const std::string prompt = "Insert next disk and hit a key when ready.";
const std::string before_prompt = expected_err("Copying Virturl disk file from real disk...\n");

constexpr tcflag_t raw_flags = ICANON | ECHO;

// A two-disk copy of the disk in A: waiting at its prompt on a pseudo-terminal.
class TerminalPrompt : public InFolder<testing::TestWithParam<int>> {
  protected:
    void SetUp() override {
        InFolder::SetUp();
        disk = patterned_disk(9, 1);
        write_file(folder / "a.dsk", disk);
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(tcgetattr(slave, &found), 0);
        ASSERT_EQ(found.c_lflag & raw_flags, raw_flags);
        RunOptions options = machine_in(folder, "[unit.0]\ndisk = \"a.dsk\"\n");
        options.terminal = slave;
        child = start_quillet({"V", "A:", "two.dsk", "/D2"}, options);
        close(child.input);
        close(child.output);
        ASSERT_TRUE(read_until(child.errors, prompt, err)) << err;
        ASSERT_TRUE(wait_for_lflag(0)) << "the wait never made the terminal raw";
    }

    void TearDown() override {
        if (child.pid > 0 && waitpid(child.pid, nullptr, WNOHANG) == 0) {
            kill(child.pid, SIGKILL);
            waitpid(child.pid, nullptr, 0);
        }
        close(child.errors);
        close(master);
        close(slave);
        InFolder::TearDown();
    }

    tcflag_t lflag() {
        termios now = {};
        tcgetattr(slave, &now);
        return now.c_lflag & raw_flags;
    }

    // Waits up to 10 seconds for echo and line editing to be as wanted.
    bool wait_for_lflag(tcflag_t wanted) {
        for (int i = 0; i < 10000; ++i) {
            if (lflag() == wanted) {
                return true;
            }
            timespec pause = {0, 1000000};
            nanosleep(&pause, nullptr);
        }
        return false;
    }

    std::string disk;
    int master = -1;
    int slave = -1;
    termios found = {};
    RunningQuillet child;
    std::string err;
};

using TerminalEndingSignal = TerminalPrompt;

TEST_P(TerminalEndingSignal, PutsTheTerminalBackAndEndsWithTheSignal) {
    int signal_number = GetParam();
    // No core file for SIGQUIT: the limit is set on the running child alone, not on the test.
    rlimit no_core = {0, 0};
    prlimit(child.pid, RLIMIT_CORE, &no_core, nullptr);
    kill(child.pid, signal_number);
    int status = 0;
    ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    termios after = {};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, found.c_lflag);
    read_to_end(child.errors, err);
    EXPECT_EQ(err, before_prompt + prompt);
    EXPECT_SAME_BYTES(read_file(folder / "two.dsk"), disk);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalEndingSignal, testing::Values(SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

using TerminalStop = TerminalPrompt;

// Stopped (Ctrl-Z), the terminal is as it was found; continued, the wait is raw again and takes
// its key, and the copy ends normally.
TEST_F(TerminalStop, PutsTheTerminalBackUntilContinued) {
    kill(child.pid, SIGTSTP);
    int status = 0;
    ASSERT_EQ(waitpid(child.pid, &status, WUNTRACED), child.pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    EXPECT_EQ(lflag(), raw_flags);
    kill(child.pid, SIGCONT);
    ASSERT_TRUE(wait_for_lflag(0)) << "continued, the wait is not raw";
    ASSERT_EQ(write(master, "y", 1), 1);
    read_to_end(child.errors, err);
    ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << err;
    EXPECT_EQ(err, before_prompt + prompt + "\n");
    EXPECT_EQ(lflag(), raw_flags);
    EXPECT_SAME_BYTES(read_file(folder / "two.dsk"), disk + disk);
}

} // namespace
