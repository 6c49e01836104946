// The console is the program's standard input.
//
// On a terminal: keys waiting are thrown away with tcflush, and the wait reads one key with
// echo and line editing off; Ctrl-C still raises the keyboard interrupt (or, with signals off
// at the terminal, arrives as 03h), and either ends the program with status 1. The terminal's
// settings are put back after the key and at every end of the program.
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

#include "platform/controller.h"
#include "platform/process.h"
#include "platform/services.h"
#include "platform/trace.h"

namespace {

constexpr int console_fd = 0;
constexpr unsigned char ctrl_c = 0x03;

termios terminal_found = {};
bool terminal_changed = false;
bool restore_registered = false;

void restore_terminal() {
    if (terminal_changed) {
        tcsetattr(console_fd, TCSANOW, &terminal_found);
        terminal_changed = false;
    }
}

// Echo and line editing off, signals on, one byte at a time.
void terminal_raw() {
    if (tcgetattr(console_fd, &terminal_found) != 0) {
        return;
    }
    if (!restore_registered) {
        std::atexit(restore_terminal);
        restore_registered = true;
    }
    termios raw = terminal_found;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(console_fd, TCSANOW, &raw) == 0) {
        terminal_changed = true;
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

// Waits until the console can be read (a key, or its end) or the keyboard interrupt comes,
// which ends the program.
void wait_readable() {
    sigset_t interrupt_only;
    sigset_t previous;
    sigemptyset(&interrupt_only);
    sigaddset(&interrupt_only, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt_only, &previous);
    for (;;) {
        exit_if_interrupted();
        pollfd ready = {console_fd, POLLIN, 0};
        int count = ppoll(&ready, 1, nullptr, &previous);
        if (count > 0 || (count < 0 && errno != EINTR)) {
            break;
        }
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Reads and drops up to `bytes` bytes that are readable now.
void drop_readable(size_t bytes) {
    char chunk[4096];
    while (bytes > 0) {
        ssize_t got = read(console_fd, chunk, bytes < sizeof chunk ? bytes : sizeof chunk);
        if (got < 0 && errno == EINTR) {
            exit_if_interrupted();
            continue;
        }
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
    pollfd ready = {console_fd, POLLIN, 0};
    if (poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0) {
        drop_readable(4096);
    }
}

int console_wait_key() {
    exit_if_interrupted();
    bool terminal = isatty(console_fd) != 0;
    if (terminal) {
        terminal_raw();
    }
    unsigned char key = 0;
    for (;;) {
        wait_readable();
        ssize_t got = read(console_fd, &key, 1);
        if (got < 0 && errno == EINTR) {
            exit_if_interrupted();
            continue;
        }
        if (got < 0) {
            console_gone("the console cannot be read.");
        }
        if (got == 0) {
            console_gone("end of input while waiting for a key.");
        }
        break;
    }
    restore_terminal();
    if (terminal && key == ctrl_c) {
        program_exit(1);
    }
    units_next_disks();
    trace_line("key");
    return key;
}
