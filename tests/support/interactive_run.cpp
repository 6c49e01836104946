#include "tests/support/interactive_run.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

int count_of(const std::string& where, const std::string& text) {
    int count = 0;
    for (size_t at = where.find(text); at != std::string::npos;
         at = where.find(text, at + text.size())) {
        ++count;
    }
    return count;
}

void answer_prompt(PromptKeys& keys, const std::string& err, const PromptAnswers& answers) {
    if (keys.input < 0 || answers.prompt.empty() || keys.sent >= count_of(err, answers.prompt)) {
        return;
    }
    // The program throws away the keys typed ahead before it writes its prompt, so a key sent
    // once the prompt shows is the one that answers it, however slow either side is.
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
    // Keys typed ahead are in the input before the program starts: written after it, they could
    // arrive once a prompt already shows, and answer it.
    RunningQuillet started = start_quillet(args, options, answers.typed_ahead);
    std::signal(SIGPIPE, SIG_IGN);

    PromptKeys keys = {started.pid, started.input, 0};
    if (answers.keys == 0) {
        close(keys.input);
        keys.input = -1;
    }

    auto deadline = Clock::now() + std::chrono::seconds(answers.time_limit_seconds);
    RunResult result;
    collect_output(started.pid, started.output, started.errors, result, deadline, args,
                   [&] { answer_prompt(keys, result.err, answers); });
    if (keys.input >= 0) {
        close(keys.input);
    }
    result.status = wait_for_quillet(started.pid);
    return result;
}
