#pragma once
// What a running program is doing, as the kernel shows it in /proc: for a harness that must act
// once the program has reached a state, never after a guessed time.

#include <sys/types.h>

#include "tests/support/run_program.h"

// Waits until process pid sleeps inside open() or openat(). True once it does; false when the
// process is gone or the deadline passes first.
bool wait_until_blocked_in_open(pid_t pid, Clock::time_point deadline);

// The same for read() or pread(): a program waiting for input that has not come.
bool wait_until_blocked_in_read(pid_t pid, Clock::time_point deadline);

// The same for poll() or ppoll(): a program waiting for input on a terminal or a line.
bool wait_until_blocked_in_poll(pid_t pid, Clock::time_point deadline);
