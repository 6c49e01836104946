#include "tests/support/terminal_run.h"

#include <chrono>
#include <csignal>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr char clear_to_end[] = "\033[K";

} // namespace

int open_plain_terminal(int* master, int columns) {
    int slave = -1;
    winsize size = {};
    size.ws_row = columns > 0 ? 24 : 0;
    size.ws_col = static_cast<unsigned short>(columns);
    if (openpty(master, &slave, nullptr, nullptr, &size) != 0) {
        throw std::runtime_error("openpty failed");
    }
    termios modes{};
    tcgetattr(slave, &modes);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(slave, TCSANOW, &modes);
    return slave;
}

RunResult run_quillet_on_terminal(const std::vector<std::string>& args, RunOptions options,
                                  const PromptAnswers& answers, int columns) {
    int master = -1;
    int slave = open_plain_terminal(&master, columns);
    options.error_fd = slave;
    RunningQuillet started = start_quillet(args, options);
    close(slave);
    close(started.errors);
    std::signal(SIGPIPE, SIG_IGN);

    PromptKeys keys = {started.pid, started.input, 0};
    if (answers.keys == 0) {
        close(keys.input);
        keys.input = -1;
    }
    auto deadline = Clock::now() + std::chrono::seconds(answers.time_limit_seconds);
    RunResult result;
    // The terminal's master side carries standard error.
    collect_output(started.pid, started.output, master, result, deadline, args,
                   [&] { answer_prompt(keys, result.err, answers); });
    if (keys.input >= 0) {
        close(keys.input);
    }
    result.status = wait_for_quillet(started.pid);
    return result;
}

std::string without_progress_lines(const std::string& text) {
    std::string kept;
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '\r') {
            size_t end = text.find(clear_to_end, at);
            size_t line_end = text.find('\n', at);
            if (end != std::string::npos && (line_end == std::string::npos || end < line_end)) {
                at = end + sizeof clear_to_end - 1;
                continue;
            }
        }
        kept += text[at++];
    }
    return kept;
}

std::vector<std::string> progress_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1)) {
        size_t end = text.find(clear_to_end, at);
        if (end != std::string::npos && end > at + 1 && text.find('\n', at) > end) {
            lines.push_back(text.substr(at + 1, end - at - 1));
        }
    }
    return lines;
}
