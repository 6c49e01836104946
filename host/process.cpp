// The end of the program and the keyboard interrupt.

#include "host/process.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "host/status_line.h"

namespace {

volatile std::sig_atomic_t interrupt_seen = 0;

void note_interrupt(int) { interrupt_seen = 1; }

// The line of set_interrupt_line; empty for none.
std::string& interrupt_line() {
    static auto* line = new std::string;
    return *line;
}

} // namespace

void program_exit(int status) {
    // A progress line still shown (an interrupt in the middle of a copy) is not left behind.
    status_line_erase();
    std::fflush(stderr);
    std::exit(status);
}

void process_start() {
    // A standard stream that was closed would hand its number to the next file opened, a disk
    // or an image, and the messages would be written into it: keep all three taken.
    // Standard output is held read-only, so that a write to it fails as it would on the closed
    // stream (EBADF) and a command whose result is lost says so.
    for (int stream = 0; stream <= 2; ++stream) {
        if (fcntl(stream, F_GETFD) < 0) {
            int null = open("/dev/null", stream == 1 ? O_RDONLY : O_RDWR);
            if (null >= 0 && null != stream) {
                dup2(null, stream);
                close(null);
            }
        }
    }
    // Messages to a reader that has gone are lost, but the command still runs to its end and
    // ends with its own status.
    signal(SIGPIPE, SIG_IGN);

    struct sigaction action = {};
    action.sa_handler = note_interrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking read is broken by the interrupt, so its caller notices it.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
}

void exit_if_interrupted() {
    if (interrupt_seen) {
        program_exit_interrupted();
    }
}

void program_exit_interrupted() {
    status_line_erase();
    if (status_line_wanted() && !interrupt_line().empty()) {
        std::fputs(interrupt_line().c_str(), stderr);
    }
    program_exit(1);
}

void set_interrupt_line(const char* line) { interrupt_line() = line == nullptr ? "" : line; }

bool interrupt_recorded() { return interrupt_seen != 0; }
