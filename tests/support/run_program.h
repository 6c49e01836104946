#pragma once
// Running the built program as a user would: arguments, environment, a working folder and what
// arrives on standard input; the status and both output streams come back.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

struct RunResult {
    int status = -1;       // exit status; 128 + signal when killed by one
    std::string out;       // standard output
    std::string err;       // standard error
    long peak_rss_kib = 0; // the most memory it held resident at once, in KiB
};

// What the program's standard output and error are.
enum class Streams {
    piped,       // pipes the test reads
    closed,      // closed, as by `2>&-`
    broken_pipe, // pipes whose reader is already gone
};

struct RunOptions {
    std::filesystem::path folder; // working folder (empty: the current one)
    std::map<std::string, std::string>
        env; // added to a clean environment (PATH, sanitizer options), in the place of the latter
    Streams streams = Streams::piped;
    std::string input; // standard input (closed after it)
    int user = -1;     // run as this user and group id, with no other groups (-1: as the test)
    std::filesystem::path program; // the program run (empty: the built quillet)
    // A terminal (the slave side of a pseudo-terminal) for standard input and output instead of
    // the pipes, -1 for none; the program then runs in a process group of its own.
    int terminal = -1;
    int error_fd = -1; // when set: the program's standard error instead of a pipe (a terminal)
    int time_limit_seconds = 60; // a run still going then has hung: it is killed, the test fails
    bool traced = false; // the program waits for a tracer (ptrace) from its start (syscall_trace.h)
};

// A running quillet whose standard input, output and error are pipes held by the test.
struct RunningQuillet {
    int pid = -1;
    int input = -1;  // write end of its standard input
    int output = -1; // read end of its standard output
    int errors = -1; // read end of its standard error
};

// Starts the quillet binary with the given arguments (argv[1] on) in the options' folder and
// environment; options.input is not sent. typed_ahead is in its standard input before it starts
// (at most a pipe's capacity), so that it was surely typed before any prompt.
RunningQuillet start_quillet(const std::vector<std::string>& args, const RunOptions& options,
                             const std::string& typed_ahead = "");

// Waits for a started quillet to end: its exit status, or 128 + the signal that ended it; its
// peak resident memory in KiB into peak_rss_kib when given.
int wait_for_quillet(int pid, long* peak_rss_kib = nullptr);

using Clock = std::chrono::steady_clock;

// Reads a started quillet's standard output (`output`) and error (`errors`) into result as they
// come, until both end; after each wait of up to 50 ms, calls after_read when it is set. At the
// deadline the program is killed and the test fails with a message naming the command (args).
void collect_output(pid_t pid, int output, int errors, RunResult& result,
                    Clock::time_point deadline, const std::vector<std::string>& args,
                    const std::function<void()>& after_read = nullptr);

// Runs the quillet binary with the given arguments (argv[1] on); a run that outlasts
// options.time_limit_seconds is killed and fails the test.
RunResult run_quillet(const std::vector<std::string>& args, const RunOptions& options = {});

// Makes a fresh empty folder for one test under the system's temporary folder.
std::filesystem::path make_test_folder();

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);
