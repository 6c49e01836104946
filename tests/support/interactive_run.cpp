#include "tests/support/interactive_run.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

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

void answer_prompt(PromptKeys& keys, const std::string& err, const PromptAnswers& answers,
                   Clock::time_point deadline) {
    if (keys.input < 0 || answers.prompt.empty() || keys.sent >= count_of(err, answers.prompt)) {
        return;
    }
    wait_until_waiting_for_input(keys.pid, deadline);
    if (answers.before_key) {
        answers.before_key(keys.sent);
    }
    (void)!write(keys.input, "y", 1);
    if (++keys.sent == answers.keys) {
        close(keys.input);
        keys.input = -1;
    }
}

RunResult run_quillet_answering(const std::vector<std::string>& args, const RunOptions& options,
                                const PromptAnswers& answers) {
    RunningQuillet started = start_quillet(args, options);
    std::signal(SIGPIPE, SIG_IGN);

    PromptKeys keys = {started.pid, started.input, 0};
    if (!answers.typed_ahead.empty()) {
        (void)!write(keys.input, answers.typed_ahead.data(), answers.typed_ahead.size());
    }
    if (answers.keys == 0) {
        close(keys.input);
        keys.input = -1;
    }

    auto deadline = Clock::now() + std::chrono::seconds(answers.time_limit_seconds);
    RunResult result;
    collect_output(started.pid, started.output, started.errors, result, deadline, args,
                   [&] { answer_prompt(keys, result.err, answers, deadline); });
    if (keys.input >= 0) {
        close(keys.input);
    }
    result.status = wait_for_quillet(started.pid);
    return result;
}
