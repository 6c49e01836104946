#include "tests/support/process_state.h"

#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

// The system call numbers of open and openat: x86-64 (2, 257) and arm64 (56).
constexpr long open_calls[] = {2, 257, 56};
// Of read and pread64: x86-64 (0, 17) and arm64 (63, 67).
constexpr long read_calls[] = {0, 17, 63, 67};
// Of poll and ppoll: x86-64 (7, 271) and arm64 (73).
constexpr long poll_calls[] = {7, 271, 73};

// The process's state letter (R, S, D, Z...), or 0 when it cannot be read.
char state_of(pid_t pid) {
    std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat_file)), {});
    size_t after_name = text.rfind(')');
    return after_name == std::string::npos || after_name + 2 >= text.size() ? 0
                                                                            : text[after_name + 2];
}

// The number of the system call the process sleeps in, or -1.
long syscall_of(pid_t pid) {
    std::ifstream syscall_file("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    return syscall_file >> number ? number : -1;
}

// Waits until the process sleeps in one of the system calls.
template <size_t count>
bool wait_until_blocked_in(pid_t pid, const long (&calls)[count], Clock::time_point deadline) {
    while (Clock::now() < deadline) {
        char state = state_of(pid);
        if (state == 0 || state == 'Z') {
            return false;
        }
        if (state == 'S') {
            long number = syscall_of(pid);
            for (long call : calls) {
                if (number == call) {
                    return true;
                }
            }
        }
        std::this_thread::yield();
    }
    return false;
}

} // namespace

bool wait_until_blocked_in_open(pid_t pid, Clock::time_point deadline) {
    return wait_until_blocked_in(pid, open_calls, deadline);
}

bool wait_until_blocked_in_read(pid_t pid, Clock::time_point deadline) {
    return wait_until_blocked_in(pid, read_calls, deadline);
}

bool wait_until_blocked_in_poll(pid_t pid, Clock::time_point deadline) {
    return wait_until_blocked_in(pid, poll_calls, deadline);
}
