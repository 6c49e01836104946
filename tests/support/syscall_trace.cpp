#include "tests/support/syscall_trace.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/terminal_run.h"

namespace {

enum class Takes {
    descriptor, // the call's first argument is a descriptor
    mapping,    // mmap: the descriptor in argument 4
    rename,     // old and new name in arguments 0 and 1
    renameat,   // old and new name in arguments 1 and 3
    status,     // exit_group
};

struct KnownCall {
    long number;
    const char* name;
    Takes takes;
};

// The calls recorded. A number that this architecture lacks (rename on arm64) is left out.
const std::vector<KnownCall>& known_calls() {
    static const std::vector<KnownCall> calls = {
        {SYS_read, "read", Takes::descriptor},
        {SYS_pread64, "pread64", Takes::descriptor},
        {SYS_readv, "readv", Takes::descriptor},
        {SYS_preadv, "preadv", Takes::descriptor},
        {SYS_preadv2, "preadv", Takes::descriptor},
        {SYS_mmap, "mmap", Takes::mapping},
        {SYS_write, "write", Takes::descriptor},
        {SYS_pwrite64, "pwrite64", Takes::descriptor},
        {SYS_writev, "writev", Takes::descriptor},
        {SYS_pwritev, "pwritev", Takes::descriptor},
        {SYS_pwritev2, "pwritev", Takes::descriptor},
        {SYS_ftruncate, "ftruncate", Takes::descriptor},
        {SYS_fdatasync, "fdatasync", Takes::descriptor},
        {SYS_fsync, "fsync", Takes::descriptor},
        {SYS_close, "close", Takes::descriptor},
#ifdef SYS_rename
        {SYS_rename, "rename", Takes::rename},
#endif
        {SYS_renameat, "rename", Takes::renameat},
        {SYS_renameat2, "rename", Takes::renameat},
        {SYS_exit_group, "exit_group", Takes::status},
    };
    return calls;
}

const KnownCall* known_call(uint64_t number) {
    for (const KnownCall& call : known_calls()) {
        if (static_cast<uint64_t>(call.number) == number) {
            return &call;
        }
    }
    return nullptr;
}

// Where descriptor fd of process pid leads ("" when it is not open).
std::string descriptor_path(pid_t pid, long fd) {
    std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    char target[PATH_MAX] = {};
    ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

// Up to `limit` bytes of the traced process's memory at address, through /proc/PID/mem; as many
// as could be read.
std::string memory_at(pid_t pid, uint64_t address, size_t limit) {
    std::string path = "/proc/" + std::to_string(pid) + "/mem";
    int mem = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string bytes(limit, '\0');
    ssize_t got = mem >= 0 ? pread(mem, bytes.data(), limit, static_cast<off_t>(address)) : -1;
    if (mem >= 0) {
        close(mem);
    }
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

// A name the program passed, read up to its terminator.
std::string name_at(pid_t pid, uint64_t address) {
    std::string name;
    for (uint64_t at = address;; at += 64) {
        std::string piece = memory_at(pid, at, 64);
        size_t end = piece.find('\0');
        if (end != std::string::npos || piece.empty()) {
            return name + piece.substr(0, end);
        }
        name += piece;
    }
}

// Makes the system call that just returned in the stopped process return `value` instead.
bool set_result(pid_t pid, long value) {
#if defined(__x86_64__)
    user_regs_struct registers{};
    if (ptrace(PTRACE_GETREGS, pid, nullptr, &registers) != 0) {
        return false;
    }
    registers.rax = static_cast<unsigned long long>(value);
    return ptrace(PTRACE_SETREGS, pid, nullptr, &registers) == 0;
#elif defined(__aarch64__)
    user_regs_struct registers{};
    iovec vector = {&registers, sizeof registers};
    if (ptrace(PTRACE_GETREGSET, pid, NT_PRSTATUS, &vector) != 0) {
        return false;
    }
    registers.regs[0] = static_cast<unsigned long long>(value);
    return ptrace(PTRACE_SETREGSET, pid, NT_PRSTATUS, &vector) == 0;
#else
    (void)pid;
    (void)value;
    return false;
#endif
}

bool begins_with(const std::string& text, const std::string& start) {
    return !start.empty() && text.compare(0, start.size(), start) == 0;
}

// Follows the stopped child from its exec to its end, recording the known calls into run; gives
// the wait status of its end.
int follow(pid_t pid, const TraceRequest& request, TracedRun& run) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
        return status; // it ended before its exec: no tracing here
    }
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
    bool entered = false; // a known call has entered and not yet returned
    TracedCall call;
    for (;;) {
        if (waitpid(pid, &status, 0) != pid) {
            return status;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            return status;
        }
        int passed_signal = 0;
        if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info info{};
            ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info);
            if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
                const KnownCall* known = known_call(info.entry.nr);
                entered = known != nullptr;
                if (entered) {
                    call = TracedCall{};
                    call.name = known->name;
                    const uint64_t* args = info.entry.args;
                    switch (known->takes) {
                    case Takes::descriptor:
                        call.fd = static_cast<long>(args[0]);
                        call.file = descriptor_path(pid, call.fd);
                        if (call.name == "write" || call.name == "pwrite64") {
                            call.text = memory_at(pid, args[1], std::min<uint64_t>(args[2], 200));
                        }
                        break;
                    case Takes::mapping:
                        call.fd = static_cast<int>(args[4]);
                        call.file = call.fd >= 0 ? descriptor_path(pid, call.fd) : "";
                        break;
                    case Takes::rename:
                        call.from = name_at(pid, args[0]);
                        call.file = name_at(pid, args[1]);
                        break;
                    case Takes::renameat:
                        call.from = name_at(pid, args[1]);
                        call.file = name_at(pid, args[3]);
                        break;
                    case Takes::status:
                        call.result = static_cast<long>(args[0]);
                        run.calls.push_back(call); // it never returns
                        entered = false;
                        break;
                    }
                }
            } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && entered) {
                call.result = static_cast<long>(info.exit.rval);
                bool sync = call.name == "fdatasync" || call.name == "fsync";
                bool failed =
                    (!request.fail_sync_of.empty() && call.file == request.fail_sync_of) ||
                    begins_with(call.file, request.fail_syncs_beginning);
                if (sync && failed) {
                    if (!set_result(pid, -EIO)) {
                        ADD_FAILURE() << "cannot make a sync fail on this architecture";
                    }
                    call.result = -EIO;
                }
                run.calls.push_back(call);
                entered = false;
            }
        } else if (WSTOPSIG(status) != SIGTRAP) {
            passed_signal = WSTOPSIG(status); // a signal for the program: delivered
        }
        ptrace(PTRACE_SYSCALL, pid, nullptr, passed_signal);
    }
}

} // namespace

TracedRun run_quillet_traced(const std::vector<std::string>& args, RunOptions options,
                             const TraceRequest& request) {
    options.traced = true;
    // A leak check at the end of a sanitizer build traces the process itself, which a traced
    // process cannot be.
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env["ASAN_OPTIONS"] =
        (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : std::string()) +
        "detect_leaks=0";
    int master = -1;
    if (request.error_on_terminal) {
        options.error_fd = open_plain_terminal(&master, 0);
    }
    RunningQuillet child = start_quillet(args, options);
    if (options.error_fd >= 0) {
        close(options.error_fd);
        close(child.errors);
        child.errors = master;
    }
    std::signal(SIGPIPE, SIG_IGN);
    if (!options.input.empty() &&
        write(child.input, options.input.data(), options.input.size()) < 0) {
        ADD_FAILURE() << "the program's standard input could not be written";
    }
    close(child.input);

    TracedRun run;
    auto deadline = Clock::now() + std::chrono::seconds(options.time_limit_seconds);
    std::thread collector(
        [&] { collect_output(child.pid, child.output, child.errors, run.result, deadline, args); });
    int status = follow(child.pid, request, run);
    collector.join();
    run.result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.refused = run.calls.empty() && run.result.status == 126;
    return run;
}

long find_call(const std::vector<TracedCall>& calls, const std::string& name,
               const std::string& file, size_t from) {
    for (size_t i = from; i < calls.size(); ++i) {
        if (calls[i].name == name && calls[i].file == file) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

long last_change(const std::vector<TracedCall>& calls, const std::string& file) {
    long last = -1;
    for (size_t i = 0; i < calls.size(); ++i) {
        const std::string& name = calls[i].name;
        bool changes = name == "write" || name == "pwrite64" || name == "writev" ||
                       name == "pwritev" || name == "ftruncate";
        if (changes && calls[i].file == file) {
            last = static_cast<long>(i);
        }
    }
    return last;
}

std::string shown_calls(const std::vector<TracedCall>& calls) {
    std::string lines;
    for (size_t i = 0; i < calls.size(); ++i) {
        const TracedCall& call = calls[i];
        lines += std::to_string(i) + ": " + call.name + "(";
        if (call.fd >= 0) {
            lines += std::to_string(call.fd) + " " + call.file;
        } else if (!call.from.empty()) {
            lines += call.from + " -> " + call.file;
        }
        lines += ") = " + std::to_string(call.result) + "\n";
    }
    return lines;
}
