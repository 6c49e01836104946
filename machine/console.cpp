// The console is the program's standard input.
//
// On a terminal: keys waiting are thrown away with tcflush, and the wait reads one key with
// echo and line editing off; Ctrl-C still raises the keyboard interrupt (or, with signals off
// at the terminal, arrives as 03h), and either ends the prompt's line on standard error and the
// program with status 1. The terminal's
// settings are put back after the key and at every end of the program: at its exit, and before
// a signal ends it or stops it (Ctrl-Z; continued, the wait has its settings again).
//
// On a pipe (or a socket or another device): keys waiting are the bytes readable at that
// moment; they are read and dropped without waiting for more. A regular file is readable to its
// end, so all of it is waiting and all of it is thrown away. The wait takes the next byte. At
// the end of the input no key can ever come: the program says so and ends with status 1.
//
// The keyboard interrupt is blocked except inside the wait itself (ppoll), so one that comes
// between the last look at it and the wait cannot be missed.
//
// The wait for a key is the prompt for the next disk: when the key has come, the operator has
// changed the disks of every unit with a `next` list.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "host/process.h"
#include "host/whole_io.h"
#include "machine/bios/controller.h"
#include "machine/core/trace.h"
#include "services/services.h"

namespace {

constexpr int console_fd = 0;
constexpr unsigned char ctrl_c = 0x03;

termios terminal_found = {};
termios terminal_waiting = {}; // the settings of the wait for a key
// Set while the terminal is (or is being made) raw; the signal handlers read it. The settings
// above are written only while it is clear.
volatile std::sig_atomic_t terminal_raw_now = 0;
bool restore_registered = false;

// The signals whose default action ends the program (those a program can catch and that do
// not report a fault of its own): the terminal is put back before they take effect.
constexpr int ending_signals[] = {SIGHUP,  SIGQUIT, SIGTERM, SIGUSR1,   SIGUSR2,
                                  SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

void restore_terminal() {
    if (terminal_raw_now) {
        tcsetattr(console_fd, TCSANOW, &terminal_found);
        terminal_raw_now = 0;
    }
}

// Handler of the ending signals, and the first step of the stop: puts the terminal back, then
// lets the signal take its default action now (an ending signal ends the program with its own
// status). Only async-signal-safe calls.
void restore_and_raise(int signal_number) {
    if (terminal_raw_now) {
        tcsetattr(console_fd, TCSANOW, &terminal_found);
    }
    signal(signal_number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
}

void catch_signal(int signal_number, void (*handler)(int));

// Handler of the stop from the terminal (Ctrl-Z): puts the terminal back and stops; the handler
// is in place again once the program is continued (SIGCONT makes the terminal raw again).
void restore_and_stop(int signal_number) {
    int saved_errno = errno;
    restore_and_raise(signal_number);
    // Continued, or not stopped at all (a program in an orphaned process group is not).
    catch_signal(signal_number, restore_and_stop);
    if (terminal_raw_now) {
        tcsetattr(console_fd, TCSANOW, &terminal_waiting);
    }
    errno = saved_errno;
}

// Handler of SIGCONT: a program continued in its wait for a key has its terminal raw again,
// whatever was done to the terminal while it was stopped.
void raw_again(int) {
    int saved_errno = errno;
    if (terminal_raw_now) {
        tcsetattr(console_fd, TCSANOW, &terminal_waiting);
    }
    errno = saved_errno;
}

void catch_signal(int signal_number, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
}

// Installs the handlers that keep the terminal from being left raw; a signal the program was
// started with ignored stays ignored.
void catch_terminal_signals() {
    for (int signal_number : ending_signals) {
        struct sigaction current = {};
        if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            catch_signal(signal_number, restore_and_raise);
        }
    }
    struct sigaction current = {};
    if (sigaction(SIGTSTP, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
        catch_signal(SIGTSTP, restore_and_stop);
    }
    catch_signal(SIGCONT, raw_again);
}

// Echo and line editing off, signals on, one byte at a time.
void terminal_raw() {
    if (tcgetattr(console_fd, &terminal_found) != 0) {
        return;
    }
    if (!restore_registered) {
        std::atexit(restore_terminal);
        catch_terminal_signals();
        restore_registered = true;
    }
    terminal_waiting = terminal_found;
    terminal_waiting.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    terminal_waiting.c_cc[VMIN] = 1;
    terminal_waiting.c_cc[VTIME] = 0;
    // Marked before the change, so that a signal coming during it still puts the terminal back.
    terminal_raw_now = 1;
    if (tcsetattr(console_fd, TCSANOW, &terminal_waiting) != 0) {
        terminal_raw_now = 0;
    }
}

bool input_is_regular_file() {
    struct stat info = {};
    return fstat(console_fd, &info) == 0 && S_ISREG(info.st_mode);
}

[[noreturn]] void console_gone(const char* why) {
    restore_terminal();
    std::fprintf(stderr, "\nquillet: %s\n", why);
    program_exit(1);
}

// The wait for a key follows the prompt's question on its line: an interrupt ends that line
// before it ends the program, so that what the shell writes next starts a line of its own.
[[noreturn]] void end_wait_by_interrupt() {
    restore_terminal();
    std::fputs("\n", stderr);
    program_exit_interrupted();
}

// Waits until the console can be read (a key, or its end) or the keyboard interrupt comes,
// which ends the program.
void wait_readable() {
    sigset_t interrupt_only;
    sigset_t previous;
    sigemptyset(&interrupt_only);
    sigaddset(&interrupt_only, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt_only, &previous);
    for (;;) {
        if (interrupt_recorded()) {
            end_wait_by_interrupt();
        }
        pollfd ready = {console_fd, POLLIN, 0};
        int count = ppoll(&ready, 1, nullptr, &previous);
        if (count > 0 || (count < 0 && errno != EINTR)) {
            break;
        }
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Reads and drops `bytes` bytes, as many as are readable now.
void drop_readable(size_t bytes) {
    char chunk[4096];
    while (bytes > 0) {
        size_t want = bytes < sizeof chunk ? bytes : sizeof chunk;
        long got = read_fully(console_fd, chunk, want);
        if (got <= 0) {
            return;
        }
        bytes -= static_cast<size_t>(got);
    }
}

} // namespace

void console_discard_keys() {
    exit_if_interrupted();
    if (isatty(console_fd)) {
        tcflush(console_fd, TCIFLUSH);
        return;
    }
    if (input_is_regular_file()) {
        lseek(console_fd, 0, SEEK_END);
        return;
    }
    // Only what is readable at this moment: a writer that keeps going is not waited for.
    int pending = 0;
    if (ioctl(console_fd, FIONREAD, &pending) == 0) {
        drop_readable(pending > 0 ? static_cast<size_t>(pending) : 0);
        return;
    }
    // No count to be had: a byte at a time while one is readable.
    pollfd ready = {console_fd, POLLIN, 0};
    while (poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0) {
        char key = 0;
        if (read_fully(console_fd, &key, 1) != 1) {
            return;
        }
    }
}

int console_wait_key() {
    if (interrupt_recorded()) {
        end_wait_by_interrupt();
    }
    bool terminal = isatty(console_fd) != 0;
    if (terminal) {
        terminal_raw();
    }
    unsigned char key = 0;
    wait_readable();
    long got = read_fully(console_fd, &key, 1);
    if (got < 0) {
        console_gone("the console cannot be read.");
    }
    if (got == 0) {
        console_gone("end of input while waiting for a key.");
    }
    restore_terminal();
    if (terminal && key == ctrl_c) {
        end_wait_by_interrupt();
    }
    units_next_disks();
    trace_line("key");
    return key;
}
