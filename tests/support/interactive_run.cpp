#include "tests/support/interactive_run.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// True when the process sleeps in a system call that waits for input (read, poll, select and
// their variants). A key sent earlier could arrive while the program is still throwing away
// the keys typed before its prompt, and would be lost with them.
bool waiting_for_input(pid_t pid) {
    std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat_text((std::istreambuf_iterator<char>(stat_file)), {});
    size_t after_name = stat_text.rfind(')');
    if (after_name == std::string::npos || after_name + 2 >= stat_text.size() ||
        stat_text[after_name + 2] != 'S') {
        return false;
    }
    std::ifstream syscall_file("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    if (!(syscall_file >> number)) {
        return true; // not readable here: a sleeping process is the best sign there is
    }
    // x86-64: read 0, poll 7, select 23, pselect6 270, ppoll 271; arm64: read 63, pselect6
    // 72, ppoll 73.
    for (long waiting : {0L, 7L, 23L, 270L, 271L, 63L, 72L, 73L}) {
        if (number == waiting) {
            return true;
        }
    }
    return false;
}

} // namespace

void wait_until_waiting_for_input(pid_t pid, Clock::time_point deadline) {
    // The state must hold for a moment: poll with a zero timeout also passes through here.
    int steady = 0;
    while (Clock::now() < deadline && steady < 3) {
        steady = waiting_for_input(pid) ? steady + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int count_of(const std::string& where, const std::string& text) {
    int count = 0;
    for (size_t at = where.find(text); at != std::string::npos;
         at = where.find(text, at + text.size())) {
        ++count;
    }
    return count;
}

RunResult run_quillet_answering(const std::vector<std::string>& args, const RunOptions& options,
                                const PromptAnswers& answers) {
    RunningQuillet started = start_quillet(args, options);
    pid_t child = started.pid;
    std::signal(SIGPIPE, SIG_IGN);

    int input = started.input;
    if (!answers.typed_ahead.empty()) {
        (void)!write(input, answers.typed_ahead.data(), answers.typed_ahead.size());
    }
    int sent = 0;
    if (answers.keys == 0) {
        close(input);
        input = -1;
    }

    auto deadline = Clock::now() + std::chrono::seconds(answers.time_limit_seconds);
    RunResult result;
    pollfd fds[2] = {{started.output, POLLIN, 0}, {started.errors, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    bool killed = false;
    while (open_count > 0) {
        if (Clock::now() > deadline && !killed) {
            kill(child, SIGKILL);
            killed = true;
        }
        if (poll(fds, 2, 50) < 0) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP))) {
                char chunk[4096];
                ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
                if (got <= 0) {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open_count;
                } else {
                    sinks[i]->append(chunk, static_cast<size_t>(got));
                }
            }
        }
        if (input >= 0 && sent < count_of(result.err, answers.prompt)) {
            wait_until_waiting_for_input(child, deadline);
            (void)!write(input, "y", 1);
            if (++sent == answers.keys) {
                close(input);
                input = -1;
            }
        }
    }
    if (input >= 0) {
        close(input);
    }
    result.status = wait_for_quillet(child);
    return result;
}
