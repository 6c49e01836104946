// The end of the program and the keyboard interrupt.

#include "platform/process.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

volatile std::sig_atomic_t interrupt_seen = 0;

void note_interrupt(int) { interrupt_seen = 1; }

} // namespace

void program_exit(int status) {
    std::fflush(stderr);
    std::exit(status);
}

void process_start() {
    struct sigaction action = {};
    action.sa_handler = note_interrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking read is broken by the interrupt, so its caller notices it.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
}

void exit_if_interrupted() {
    if (interrupt_seen) {
        program_exit(1);
    }
}
