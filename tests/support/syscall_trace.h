#pragma once
// Running the built program under ptrace with the system calls that read, map or change files
// recorded in order, for the tests that check what the program has made durable before it
// reports success, and how it reads the files it checks.
// The program is linked statically, so a preloaded library would never see its calls; the
// kernel's tracing sees each one, in every build. A sync can be made to fail: its result is
// replaced by an I/O error once the kernel has done it, as a disk that lost the write reports.

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

// One system call of the traced program, as it returned.
struct TracedCall {
    std::string name; // read, pread64, readv, preadv, mmap, write, pwrite64, writev, pwritev,
                      // ftruncate, fdatasync, fsync, close, rename, exit_group
    long fd = -1;     // the descriptor of the calls that take one (mmap: -1 for none)
    std::string file; // where fd led when the call was made (absolute); for rename, the new name
    std::string from; // rename: the old name, as the program gave it
    std::string text; // a write: its first bytes (at most 200)
    long result = 0;  // what the call gave back (-errno for a failure; a read: the bytes read);
                      // for exit_group, the status
};

struct TraceRequest {
    // Every fdatasync and fsync of the file or folder of this absolute path gets -EIO back, and
    // of those whose path begins with fail_syncs_beginning; empty: none.
    std::string fail_sync_of;
    std::string fail_syncs_beginning;
    bool error_on_terminal = false; // standard error on a pseudo-terminal instead of a pipe
};

struct TracedRun {
    RunResult result;              // status and output, as run_quillet gives them
    std::vector<TracedCall> calls; // in the order they were made
    bool refused = false;          // the system lets no process trace its child here
};

// Runs the quillet binary as run_quillet does, traced.
TracedRun run_quillet_traced(const std::vector<std::string>& args, RunOptions options,
                             const TraceRequest& request = {});

// The index of the first call from `from` on with that name on that file (an exact path), or -1.
long find_call(const std::vector<TracedCall>& calls, const std::string& name,
               const std::string& file, size_t from = 0);

// The index of the last call that changes the bytes of that file (write, pwrite64, writev,
// pwritev, ftruncate), or -1.
long last_change(const std::vector<TracedCall>& calls, const std::string& file);

// The calls, one a line, for a failure message.
std::string shown_calls(const std::vector<TracedCall>& calls);
