#include "tests/support/terminal_run.h"

#include <chrono>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr char clear_to_end[] = "\033[K";

} // namespace

RunResult run_quillet_on_terminal(const std::vector<std::string>& args, RunOptions options,
                                  const PromptAnswers& answers) {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    termios modes{};
    tcgetattr(slave, &modes);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(slave, TCSANOW, &modes);
    options.error_fd = slave;
    RunningQuillet started = start_quillet(args, options);
    close(slave);
    close(started.errors);
    std::signal(SIGPIPE, SIG_IGN);

    int input = started.input;
    if (answers.keys == 0) {
        close(input);
        input = -1;
    }
    int sent = 0;
    auto deadline = Clock::now() + std::chrono::seconds(answers.time_limit_seconds);
    RunResult result;
    // The terminal reports the end of its last writer as an error (EIO) rather than as an end.
    pollfd fds[2] = {{started.output, POLLIN, 0}, {master, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    bool killed = false;
    while (open_count > 0) {
        if (Clock::now() > deadline && !killed) {
            kill(started.pid, SIGKILL);
            killed = true;
        }
        if (poll(fds, 2, 50) < 0) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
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
        if (input >= 0 && !answers.prompt.empty() && sent < count_of(result.err, answers.prompt)) {
            wait_until_waiting_for_input(started.pid, deadline);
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
