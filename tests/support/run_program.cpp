#include "tests/support/run_program.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0) {
            return;
        }
        done += static_cast<size_t>(put);
    }
}

} // namespace

RunningQuillet start_quillet(const std::vector<std::string>& args, const RunOptions& options,
                             const std::string& typed_ahead) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) {
        throw std::runtime_error("pipe failed");
    }
    if (!typed_ahead.empty() && write(in_pipe[1], typed_ahead.data(), typed_ahead.size()) !=
                                    static_cast<ssize_t>(typed_ahead.size())) {
        throw std::runtime_error("keys typed ahead did not fit the pipe");
    }
    // Built before the fork: the child only calls what is safe after it.
    std::vector<std::string> env_text = {"PATH=/usr/bin:/bin"};
    // A sanitizer build of the program must report its findings as the test run asks.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && options.env.count(name) == 0) {
            env_text.push_back(std::string(name) + "=" + value);
        }
    }
#ifdef QUILLET_COVERAGE_BUILD
    // Another user may not write the build folder's count files: that run's counts go to a
    // folder of the system's temporary folder instead, which gcov makes, and are left out of
    // the report rather than failing with gcov's complaint on standard error.
    if (options.user >= 0) {
        env_text.push_back("GCOV_PREFIX=" +
                           (std::filesystem::temp_directory_path() /
                            ("quillet-coverage-user-" + std::to_string(options.user)))
                               .string());
    }
#endif
    for (const auto& [name, value] : options.env) {
        env_text.push_back(name + "=" + value);
    }
    std::vector<char*> env;
    for (auto& e : env_text) {
        env.push_back(e.data());
    }
    env.push_back(nullptr);
    std::string program = options.program.empty() ? QUILLET_BINARY : options.program.string();
    std::vector<std::string> arg_text = {program};
    arg_text.insert(arg_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : arg_text) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    pid_t child = fork();
    if (child == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(options.error_fd >= 0 ? options.error_fd : err_pipe[1], 2);
        if (options.error_fd > 2) {
            close(options.error_fd);
        }
        for (int fd :
             {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
            close(fd);
        }
        if (options.terminal >= 0) {
            dup2(options.terminal, 0);
            dup2(options.terminal, 1);
            close(options.terminal);
            setpgid(0, 0);
        }
        // As a shell starts it: the test's own disposition for SIGPIPE is not passed on.
        std::signal(SIGPIPE, SIG_DFL);
        if (options.streams == Streams::closed) {
            close(1);
            close(2);
        } else if (options.streams == Streams::broken_pipe) {
            int gone[2];
            if (pipe(gone) != 0) {
                _exit(127);
            }
            close(gone[0]);
            dup2(gone[1], 1);
            dup2(gone[1], 2);
            close(gone[1]);
        }
        if (options.user >= 0 &&
            (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(options.user)) != 0 ||
             setuid(static_cast<uid_t>(options.user)) != 0)) {
            _exit(127);
        }
        if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) {
            _exit(127);
        }
        // The tracer sees the program from its first instruction (the stop at the exec).
        if (options.traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            _exit(126);
        }
        execve(program.c_str(), argv.data(), env.data());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    return {child, in_pipe[1], out_pipe[0], err_pipe[0]};
}

int wait_for_quillet(int pid, long* peak_rss_kib) {
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (peak_rss_kib != nullptr) {
        *peak_rss_kib = usage.ru_maxrss;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void collect_output(pid_t pid, int output, int errors, RunResult& result,
                    Clock::time_point deadline, const std::vector<std::string>& args,
                    const std::function<void()>& after_read) {
    // A terminal reports the end of its last writer as an error (EIO) rather than as an end.
    pollfd fds[2] = {{output, POLLIN, 0}, {errors, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    bool killed = false;
    while (open_count > 0) {
        if (!killed && Clock::now() > deadline) {
            kill(pid, SIGKILL);
            killed = true;
            std::string command = "quillet";
            for (const std::string& arg : args) {
                command += " " + arg;
            }
            ADD_FAILURE() << "`" << command << "` had not ended by its deadline and was killed;"
                          << " standard error so far:\n"
                          << result.err;
        }
        if (poll(fds, 2, 50) < 0 && errno != EINTR) {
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
        if (after_read) {
            after_read();
        }
    }
}

RunResult run_quillet(const std::vector<std::string>& args, const RunOptions& options) {
    RunningQuillet child = start_quillet(args, options);
    std::signal(SIGPIPE, SIG_IGN);
    write_all(child.input, options.input);
    close(child.input);

    RunResult result;
    collect_output(child.pid, child.output, child.errors, result,
                   Clock::now() + std::chrono::seconds(options.time_limit_seconds), args);
    result.status = wait_for_quillet(child.pid, &result.peak_rss_kib);
    return result;
}

std::filesystem::path make_test_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillet-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return pattern;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
