// The console on a pipe, on a file and on a pseudo-terminal. Each test runs the prompt (discard
// the waiting keys, wait for one) in a child process whose standard input is the console, and
// talks to it with handshakes: the child says "ready" once it has discarded, the parent types
// only then.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "host/process.h"
#include "machine/bios/controller.h"
#include "machine/description.h"
#include "services/services.h"
#include "tests/machine/machine_fixture.h"
#include "tests/support/d88_writer.h"
#include "tests/support/stream_wait.h"

namespace {

void write_text(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put <= 0) {
            return;
        }
        done += static_cast<size_t>(put);
    }
}

std::string read_all(int fd) {
    std::string seen;
    read_to_end(fd, seen);
    return seen;
}

int wait_status(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The prompt as the program runs it, `prompts` times, in the child: reports "ready" on `report`
// after discarding, then "key=XX" with each key's value.
[[noreturn]] void run_prompts(int report, int prompts) {
    process_start();
    for (int i = 0; i < prompts; ++i) {
        console_discard_keys();
        write_text(report, "ready\n");
        int key = console_wait_key();
        char line[32];
        std::snprintf(line, sizeof line, "key=%02x ready=%d\n", key, unit_ready(0) ? 1 : 0);
        write_text(report, line);
    }
    program_exit(0);
}

// A child running the prompts with a console as its standard input; its report and its standard
// error come back through pipes.
struct PromptChild {
    pid_t pid = -1;
    int report = -1; // read end of what run_prompts reports
    int errors = -1; // read end of its standard error
};

// Starts run_prompts(prompts) in a child whose standard input is `console`, which the parent
// then closes; `parent_end` (-1: none), the parent's end of the console, is closed in the child
// so that the parent alone decides when the input ends.
PromptChild start_prompts(int console, int prompts, int parent_end = -1) {
    int report[2], errors[2];
    if (pipe(report) != 0 || pipe(errors) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    pid_t child = fork();
    if (child == 0) {
        dup2(console, 0);
        dup2(errors[1], 2);
        if (parent_end >= 0) {
            close(parent_end);
        }
        close(report[0]);
        close(errors[0]);
        run_prompts(report[1], prompts);
    }
    close(console);
    close(report[1]);
    close(errors[1]);
    return {child, report[0], errors[0]};
}

using ConsoleTest = MachineTest;

TEST_F(ConsoleTest, PipeDiscardsWhatIsWaitingAndTheNextByteAnswers) {
    write_file(folder / "b.dsk", raw_2dd(9));
    use("trace = \"calls.log\"\n[unit.0]\nnext = [\"b.dsk\"]\n");
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    write_text(input[1], "typed ahead"); // waiting before the prompt: discarded
    PromptChild child = start_prompts(input[0], 2, input[1]);
    std::string seen;
    read_until(child.report, "ready\n", seen);
    write_text(input[1], "x");
    read_until(child.report, "ready\n", seen.erase());
    EXPECT_EQ(seen, "key=78 ready=1\nready\n"); // the operator put in the next disk
    write_text(input[1], "yz");
    close(input[1]); // no more keys
    seen.erase();
    read_until(child.report, "key=79", seen);
    EXPECT_EQ(seen, "key=79 ready=0\n"); // the list is used up: the drive is empty
    EXPECT_EQ(wait_status(child.pid), 0);
    EXPECT_EQ(read_all(child.errors), "");
    EXPECT_EQ(read_file(folder / "calls.log"), "key\nkey\n");
    close(child.report);
    close(child.errors);
}

TEST_F(ConsoleTest, EndOfInputEndsTheProgram) {
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    write_text(input[1], "ab");
    close(input[1]); // everything there is was typed before the prompt
    PromptChild child = start_prompts(input[0], 1);
    EXPECT_EQ(wait_status(child.pid), 1);
    EXPECT_EQ(read_all(child.report), "ready\n");
    EXPECT_EQ(read_all(child.errors), "\nquillet: end of input while waiting for a key.\n");
    close(child.report);
    close(child.errors);
}

TEST_F(ConsoleTest, AFileIsAllTypedAheadAndThrownAway) {
    write_file(folder / "keys", "xy");
    int keys = open((folder / "keys").c_str(), O_RDONLY);
    ASSERT_GE(keys, 0);
    PromptChild child = start_prompts(keys, 3);
    EXPECT_EQ(wait_status(child.pid), 1);
    EXPECT_EQ(read_all(child.report), "ready\n");
    EXPECT_EQ(read_all(child.errors), "\nquillet: end of input while waiting for a key.\n");
    close(child.report);
    close(child.errors);
}

// A pseudo-terminal as the console: what the parent writes to the master side is typed.
class TerminalConsole : public ConsoleTest {
  protected:
    // Starts the prompt loop on a fresh terminal, once the keys typed ahead have reached it.
    void start(int prompts, const std::string& typed_ahead) {
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        ASSERT_EQ(pipe(report), 0);
        child = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(go[1]);
            close(report[0]);
            char token = 0;
            if (read(go[0], &token, 1) != 1) {
                _exit(99);
            }
            run_prompts(report[1], prompts);
        }
        close(go[0]);
        close(report[1]);
        found = terminal_settings();
        // The terminal echoes what it has taken in: once the echo is back, the keys are waiting.
        write_text(master, typed_ahead);
        std::string echo;
        read_until(master, typed_ahead, echo);
        write_text(go[1], "g");
        close(go[1]);
        std::string seen;
        read_until(report[0], "ready\n", seen);
    }

    termios terminal_settings() {
        termios settings = {};
        tcgetattr(master, &settings);
        return settings;
    }

    // Waits until the child has switched the terminal to reading single keys without echo.
    bool wait_for_raw_mode() {
        for (int i = 0; i < 10000; ++i) {
            if ((terminal_settings().c_lflag & (ICANON | ECHO)) == 0) {
                return true;
            }
            timespec pause = {0, 1000000};
            nanosleep(&pause, nullptr);
        }
        return false;
    }

    void TearDown() override {
        close(master);
        close(report[0]);
        ConsoleTest::TearDown();
    }

    pid_t child = -1;
    int master = -1;
    int report[2] = {-1, -1};
    termios found = {};
};

TEST_F(TerminalConsole, KeysTypedAheadAreDiscardedAndOneKeyAnswersWithoutEcho) {
    start(1, "abc");
    ASSERT_TRUE(wait_for_raw_mode());
    write_text(master, "q");
    std::string seen;
    read_until(report[0], "\n", seen);
    EXPECT_EQ(seen, "key=71 ready=0\n");
    EXPECT_EQ(wait_status(child), 0);
    // Nothing was echoed after the prompt began: the output holds only "ready" lines.
    std::string output;
    char chunk[256];
    ssize_t got = 0;
    while ((got = read(master, chunk, sizeof chunk)) > 0) {
        output.append(chunk, static_cast<size_t>(got));
    }
    EXPECT_EQ(output.find('q'), std::string::npos);
}

TEST_F(TerminalConsole, CtrlCEndsTheProgramAndTheTerminalIsRestored) {
    start(1, "z");
    ASSERT_TRUE(wait_for_raw_mode());
    write_text(master, "\x03");
    EXPECT_EQ(wait_status(child), 1);
    termios after = terminal_settings();
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), found.c_lflag & (ICANON | ECHO));
    EXPECT_NE(after.c_lflag & ICANON, 0u);
}

} // namespace
