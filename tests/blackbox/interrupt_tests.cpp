// An interrupt from the keyboard (SIGINT) ends the program at once with status 1, wherever it
// comes: here while the program waits at the prompt between two disks of a multi-disk copy.
// SIGTERM and SIGHUP end it as they would any program; all three leave the output file holding
// what was written. On a terminal, an interrupted multi-disk run says in one line how far it
// came.

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "tests/support/bios_copy_fixtures.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/folder_test.h"
#include "tests/support/interactive_run.h"
#include "tests/support/process_state.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"
#include "tests/support/stream_wait.h"
#include "tests/support/terminal_run.h"

namespace {

int wait_for_exit(pid_t pid) {
    for (int i = 0; i < 3000; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

TEST(KeyboardInterrupt, AtTheDiskPromptEndsWithStatusOneAndKeepsTheFirstDisk) {
    auto folder = make_test_folder();
    std::string disk = patterned_disk(9, 1);
    write_file(folder / "a.dsk", disk);
    RunOptions options = machine_in(folder, "[unit.0]\ndisk = \"a.dsk\"\n");
    RunningQuillet child = start_quillet({"V", "A:", "two.dsk", "/D2"}, options);
    std::string seen;
    ASSERT_TRUE(read_until(child.errors, "Insert next disk and hit a key when ready.", seen))
        << seen;
    kill(child.pid, SIGINT);
    EXPECT_EQ(wait_for_exit(child.pid), 1);
    close(child.input);
    close(child.output);
    close(child.errors);
    EXPECT_SAME_BYTES(read_file(folder / "two.dsk"), disk);
    std::filesystem::remove_all(folder);
}

// The interrupt ends the prompt's line before the program ends: standard error ends with the
// question and one newline, and a shell's prompt then starts a line of its own.
TEST(KeyboardInterrupt, AtTheDiskPromptEndsThePromptsLine) {
    auto folder = make_test_folder();
    write_file(folder / "a.dsk", patterned_disk(9, 1));
    RunOptions options = machine_in(folder, "[unit.0]\ndisk = \"a.dsk\"\n");
    RunningQuillet child = start_quillet({"V", "A:", "two.dsk", "/D2"}, options);
    const std::string question = "Insert next disk and hit a key when ready.";
    std::string seen;
    ASSERT_TRUE(read_until(child.errors, question, seen)) << seen;
    kill(child.pid, SIGINT);
    read_to_end(child.errors, seen);
    EXPECT_EQ(wait_for_exit(child.pid), 1);
    close(child.input);
    close(child.output);
    close(child.errors);
    EXPECT_EQ(seen,
              expected_err("Copying Virturl disk file from real disk...\n") + question + "\n");
    std::filesystem::remove_all(folder);
}

struct EndingSignal {
    std::string title;
    int signal_number;
    int status; // the status the program ends with: 128 + the signal when it is killed by it
};

void PrintTo(const EndingSignal& c, std::ostream* os) { *os << c.title; }

class EndedAtThePrompt : public testing::TestWithParam<EndingSignal> {};

// The output stood as a longer file before: it ends holding the first disk and nothing more.
TEST_P(EndedAtThePrompt, KeepsTheFirstDiskAndNothingOfTheOldFile) {
    const EndingSignal& c = GetParam();
    auto folder = make_test_folder();
    std::string disk = patterned_disk(9, 1);
    write_file(folder / "a.dsk", disk);
    write_file(folder / "two.dsk", std::string(3 * disk_bytes_9, '\x55'));
    RunOptions options = machine_in(folder, "[unit.0]\ndisk = \"a.dsk\"\n");
    RunningQuillet child = start_quillet({"V", "A:", "two.dsk", "/D2"}, options);
    std::string seen;
    ASSERT_TRUE(read_until(child.errors, "Insert next disk and hit a key when ready.", seen))
        << seen;
    kill(child.pid, c.signal_number);
    EXPECT_EQ(wait_for_exit(child.pid), c.status);
    close(child.input);
    close(child.output);
    close(child.errors);
    EXPECT_SAME_BYTES(read_file(folder / "two.dsk"), disk);
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedAtThePrompt,
                         testing::Values(EndingSignal{"keyboard_interrupt", SIGINT, 1},
                                         EndingSignal{"terminate", SIGTERM, 128 + SIGTERM},
                                         EndingSignal{"hang_up", SIGHUP, 128 + SIGHUP}),
                         [](const testing::TestParamInfo<EndingSignal>& info) {
                             return info.param.title;
                         });

// ---- On a terminal: the line that says what an interrupted run leaves ----

const std::string question = "Insert next disk and hit a key when ready.";

// A run whose standard input, output and error are one pseudo-terminal, as at a console. The
// terminal passes bytes on as they are written (no output processing); with `signals` off, a
// Ctrl-C typed reaches the program as a key, as under `stty -isig`.
struct TerminalSession {
    int master = -1;
    pid_t pid = -1;
    std::string seen; // what the terminal showed so far

    void start(const std::vector<std::string>& args, RunOptions options, bool signals = true) {
        int slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios modes{};
        tcgetattr(slave, &modes);
        modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        if (!signals) {
            modes.c_lflag &= ~static_cast<tcflag_t>(ISIG);
        }
        tcsetattr(slave, TCSANOW, &modes);
        options.terminal = slave;
        options.error_fd = dup(slave);
        RunningQuillet child = start_quillet(args, options);
        close(options.error_fd);
        close(slave);
        close(child.input);
        close(child.output);
        close(child.errors);
        pid = child.pid;
    }

    // Waits until the terminal has shown the question `count` times, and then until the wait for
    // a key has taken the terminal raw, so that a key typed now answers it.
    bool wait_for_question(int count) {
        auto deadline = Clock::now() + std::chrono::seconds(30);
        while (count_of(seen, question) < count) {
            pollfd ready = {master, POLLIN, 0};
            if (Clock::now() > deadline || poll(&ready, 1, 100) < 0) {
                return false;
            }
            char chunk[4096];
            ssize_t got = (ready.revents & POLLIN) != 0 ? read(master, chunk, sizeof chunk) : 0;
            if (got < 0 || (got == 0 && (ready.revents & POLLIN) != 0)) {
                return false;
            }
            seen.append(chunk, static_cast<size_t>(got));
        }
        // The wait for a key takes the terminal raw and then sleeps until a key comes.
        if (!wait_until_blocked_in_poll(pid, deadline)) {
            return false;
        }
        termios now{};
        tcgetattr(master, &now);
        return (now.c_lflag & ICANON) == 0;
    }

    void type(const std::string& keys) {
        ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // What the user reads once the program has ended, the progress lines taken out, and its
    // status.
    int finish(std::string& text) {
        read_to_end(master, seen);
        int status = wait_for_quillet(pid);
        close(master);
        text = without_progress_lines(seen);
        return status;
    }
};

struct InterruptedRun {
    std::string title;
    std::vector<std::string> args;
    int answered;      // prompts answered before the interrupt
    bool as_key;       // Ctrl-C typed as a key (signals off); else the SIGINT a terminal sends
    std::string start; // what the command prints before its first prompt
    std::string line;  // the last line
};

void PrintTo(const InterruptedRun& c, std::ostream* os) { *os << c.title; }

class InterruptedOnATerminal : public InFolder<testing::TestWithParam<InterruptedRun>> {};

TEST_P(InterruptedOnATerminal, SaysWhatTheRunLeaves) {
    const InterruptedRun& c = GetParam();
    std::string disk = patterned_disk(9, 1);
    std::string three = patterned_disk(9, 2) + patterned_disk(9, 3) + patterned_disk(9, 4);
    write_file(folder / "disk.dsk", disk);
    write_file(folder / "three.dsk", three);
    write_file(folder / "three.DDS", std::string(1440, '\x0F'));
    TerminalSession session;
    session.start(c.args, machine_in(folder, "[unit.0]\ndisk = \"disk.dsk\"\n"), !c.as_key);
    for (int answered = 0; answered < c.answered; ++answered) {
        ASSERT_TRUE(session.wait_for_question(answered + 1)) << session.seen;
        session.type("x");
    }
    ASSERT_TRUE(session.wait_for_question(c.answered + 1)) << session.seen;
    if (c.as_key) {
        session.type("\x03");
    } else {
        kill(session.pid, SIGINT);
    }
    std::string text;
    EXPECT_EQ(session.finish(text), 1);
    std::string prompts;
    for (int i = 0; i <= c.answered; ++i) {
        prompts += question + "\n";
    }
    EXPECT_EQ(text, expected_err(c.start) + prompts + c.line);
}

const std::string to_file = "Copying Virturl disk file from real disk...\n";

INSTANTIATE_TEST_SUITE_P(
    MultiDiskRuns, InterruptedOnATerminal,
    testing::Values(
        InterruptedRun{"v_at_the_first_prompt",
                       {"V", "A:", "new.dsk", "/D3"},
                       0,
                       false,
                       to_file,
                       "quillet: the file holds disk 1 of 3.\n"},
        InterruptedRun{"v_ctrl_c_as_a_key",
                       {"V", "A:", "new.dsk", "/D3"},
                       0,
                       true,
                       to_file,
                       "quillet: the file holds disk 1 of 3.\n"},
        InterruptedRun{"v_at_the_second_prompt",
                       {"V", "A:", "new.dsk", "/D3"},
                       1,
                       false,
                       to_file,
                       "quillet: the file holds disks 1 and 2 of 3.\n"},
        InterruptedRun{"v_through_a_disk_bios",
                       {"V", "A:", "new.dsk", "/AT", "/D2"},
                       0,
                       false,
                       bios_preamble("/AT", 9) + "Copying Virtual disk from real disk...\n",
                       "quillet: the file holds disk 1 of 2.\n"},
        InterruptedRun{"r",
                       {"R", "three.dsk", "A:", "/D3"},
                       0,
                       false,
                       "Copying Real disk from virtual disk file...\n",
                       "quillet: disk 1 of 3 was written.\n"},
        InterruptedRun{"r_through_a_disk_bios",
                       {"R", "three.dsk", "A:", "/98", "/D3"},
                       1,
                       true,
                       bios_preamble("/98", 9) + "Copying Real disk from virtual disk...\n",
                       "quillet: disks 1 and 2 of 3 were written.\n"},
        InterruptedRun{"rescue_pass",
                       {"V", "A:", "three.dsk", "/98", "/U", "/D3"},
                       0,
                       false,
                       bios_preamble("/98", 9) + "Rescuing Virtual disk from real disk...\n",
                       "quillet: disk 1 of 3 was read again.\n"}),
    [](const testing::TestParamInfo<InterruptedRun>& info) { return info.param.title; });

// An interrupt in the middle of a disk names the disk moved in part: R reading its file from a
// FIFO waits there for bytes that have not come, a few blocks into the second disk.
TEST(InterruptedOnATerminal, InTheMiddleOfADiskNamesItsPart) {
    auto folder = make_test_folder();
    std::string disk = patterned_disk(9, 1);
    write_file(folder / "disk.dsk", disk);
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    TerminalSession session;
    session.start({"R", "fifo", "A:", "/D2"},
                  machine_in(folder, "[unit.0]\ndisk = \"disk.dsk\"\n"));
    int writer = open((folder / "fifo").c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    std::string bytes = patterned_disk(9, 2) + std::string(8192, '\x5A');
    ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_TRUE(session.wait_for_question(1)) << session.seen;
    session.type("x");
    ASSERT_TRUE(read_until(session.master, question + "\n", session.seen));
    ASSERT_TRUE(wait_until_blocked_in_read(session.pid, Clock::now() + std::chrono::seconds(30)));
    kill(session.pid, SIGINT);
    std::string text;
    EXPECT_EQ(session.finish(text), 1);
    close(writer);
    EXPECT_EQ(text, expected_err("Copying Real disk from virtual disk file...\n") + question +
                        "\nquillet: disk 1 of 2 was written, disk 2 only in part.\n");
    std::string written = read_file(folder / "disk.dsk");
    EXPECT_SAME_BYTES(written.substr(0, 8192), std::string(8192, '\x5A'));
    // The drive's one disk took the file's first disk whole, then the second's first blocks.
    EXPECT_SAME_BYTES(written.substr(8192), bytes.substr(8192, disk_bytes_9 - 8192));
    std::filesystem::remove_all(folder);
}

} // namespace
