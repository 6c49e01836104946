// quillet beside dd, in one run on the same bytes: each work is done by the built quillet on a
// machine whose disks are files, and by dd doing the same copy, started the same way; the two run
// in turn, pair after pair, and the ratio is taken pair by pair, so a machine that speeds up or
// slows down during the run moves both alike. Prints, per work, the median of each and the
// median of the ratios, how the peer ran, and quillet's peak memory (from a run of its own
// through peak_of, so that the figure is quillet's alone). A timing, not a test: it never fails.
//
//   compare_with_dd QUILLET [RUNS [WORDS]]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/blackbox_machine.h"
#include "tests/support/d88_writer.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

struct Timing {
    double seconds = 0;
};

struct Command {
    std::vector<std::string> args;
    std::string machine; // QUILLET_MACHINE, or empty
    bool keys = false;   // a key at every prompt for the next disk
    std::string fresh{}; // a file of the folder removed before each run, untimed: made anew
};

// Runs a command in `folder` with standard output and error thrown away, timing the whole
// process. With keys, standard input is a pipe kept supplied with keys: the program throws
// away what waits at each prompt and takes the next that comes.
Timing run_timed(const Command& command, const fs::path& folder) {
    if (!command.fresh.empty()) {
        fs::remove(folder / command.fresh);
    }
    int input[2];
    if (pipe(input) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    // One page of keys waits at a time, as a user's few keys would: the program reads away what
    // waits at each prompt, and a full 64 KiB pipe made that sixteen reads a disk.
    fcntl(input[1], F_SETPIPE_SZ, 4096);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> env_text = {"PATH=/usr/bin:/bin"};
    if (!command.machine.empty()) {
        env_text.push_back("QUILLET_MACHINE=" + command.machine);
    }
    std::vector<char*> env;
    for (std::string& entry : env_text) {
        env.push_back(entry.data());
    }
    env.push_back(nullptr);
    std::vector<char*> argv;
    for (const std::string& arg : command.args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t child = -1;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) {
        std::perror("posix_spawnp");
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    std::atomic<bool> done{false};
    std::thread feeder;
    if (command.keys) {
        // The pipe is kept full of keys: the program throws away what waits at each prompt,
        // and the next write, no longer blocked, brings the key at once.
        feeder = std::thread([&] {
            static const std::string keys(4096, 'k');
            while (!done) {
                if (write(input[1], keys.data(), keys.size()) < 0) {
                    return;
                }
            }
        });
    }
    int status = 0;
    waitpid(child, &status, 0);
    auto end = std::chrono::steady_clock::now();
    done = true;
    if (feeder.joinable()) {
        feeder.join(); // its write ends with EPIPE once the program is gone
    }
    close(input[1]);
    return {std::chrono::duration<double>(end - start).count()};
}

// The peak memory of one run of the command, in KiB: through peak_of, which starts it from a
// process of its own small size (one started from here would count this process's size too).
long peak_kib(const Command& command, const fs::path& folder) {
    fs::path figure = folder / "peak.txt";
    Command counted = command;
    counted.args.insert(counted.args.begin(), {QUILLET_PEAK_OF, figure.string()});
    run_timed(counted, folder);
    long kib = std::atol(read_file(figure).c_str());
    fs::remove(figure);
    return kib;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Work {
    std::string title;
    Command quillet;
    Command peer;
};

// How the peer is run, as a command line; quillet's own path as "quillet".
std::string shown(const Command& command) {
    std::string line;
    for (const std::string& arg : command.args) {
        line += (line.empty() ? "" : " ") +
                (fs::path(arg).filename() == "quillet" ? std::string("quillet") : arg);
    }
    return command.machine.empty() ? line : "QUILLET_MACHINE=" + command.machine + " " + line;
}

void compare(const Work& work, const fs::path& folder, int runs) {
    std::vector<double> ours, theirs, ratios;
    run_timed(work.quillet, folder); // warm the page cache and the binaries
    run_timed(work.peer, folder);
    for (int i = 0; i < runs; ++i) {
        Timing a = run_timed(work.quillet, folder);
        Timing b = run_timed(work.peer, folder);
        ours.push_back(a.seconds);
        theirs.push_back(b.seconds);
        ratios.push_back(a.seconds / b.seconds);
    }
    long peak = peak_kib(work.quillet, folder);
    std::printf("| %-24s | %-64s | %8.2f | %8.2f | %5.2f | %6ld |\n", work.title.c_str(),
                shown(work.peer).c_str(), median(ours) * 1000, median(theirs) * 1000,
                median(ratios), peak);
    std::fflush(stdout);
}

// Writes a disk file 4 KiB at a time, as both programs write. How a file was written decides the
// size of the pieces (folios) the page cache keeps it in, and a write in place costs more the
// larger the piece: dd wrote back into a 720 KB file written in one go 9% slower than into a copy
// made by copy_file, and into a 40-disk file written in one go 70% slower than into one written a
// disk at a time. Written alike, the machine's disk files and the peers' files are held alike.
void write_disk_file(const fs::path& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (size_t at = 0; fd >= 0 && at < bytes.size(); at += 4096) {
        size_t piece = std::min<size_t>(4096, bytes.size() - at);
        if (write(fd, bytes.data() + at, piece) != static_cast<ssize_t>(piece)) {
            std::perror(path.c_str());
            std::exit(2);
        }
    }
    if (fd < 0 || close(fd) != 0) {
        std::perror(path.c_str());
        std::exit(2);
    }
}

// The same disk as a raw image and as a D88 image, a file to write back, and `many` disks for
// the long runs, in one file and one by one, with the machines that name them.
void write_fixtures(const fs::path& folder, int many) {
    // The same disk as a raw image and as a D88 image, and 40 disks for the long runs.
    std::string disk = patterned_disk(9, 1);
    write_disk_file(folder / "disk.dsk", disk);
    write_disk_file(folder / "copy.dsk", disk);
    D88Disk d88;
    d88.tracks.resize(160);
    for (int track = 0; track < 160; ++track) {
        for (int r = 1; r <= 9; ++r) {
            D88Sector sector = d88_sector(track / 2, track % 2, r);
            sector.data = disk.substr((static_cast<size_t>(track) * 9 + r - 1) * 512, 512);
            d88.tracks[static_cast<size_t>(track)].push_back(sector);
        }
    }
    write_disk_file(folder / "disk.d88", d88_bytes(d88));
    write_disk_file(folder / "file.dsk", patterned_disk(9, 2));
    std::string next_list;
    {
        std::string set;
        for (int i = 0; i < many; ++i) {
            std::string name = "set" + std::to_string(i) + ".dsk";
            write_disk_file(folder / name, patterned_disk(9, i));
            set += patterned_disk(9, i);
            if (i > 0) {
                next_list += (i > 1 ? ", \"" : "\"") + name + "\"";
            }
        }
        write_disk_file(folder / "set.dsk", set);
        write_disk_file(folder / "copy40.dsk", set);
    }
    write_file(folder / "raw.toml", "[unit.0]\ndisk = \"disk.dsk\"\n");
    write_file(folder / "d88.toml", "[unit.0]\ndisk = \"disk.d88\"\n");
    write_file(folder / "none.toml", "");
    write_file(folder / "many.toml", "[unit.0]\ndisk = \"set0.dsk\"\nnext = [" + next_list + "]\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: compare_with_dd QUILLET [RUNS [WORDS]]\n");
        return 2;
    }
    std::string quillet = fs::absolute(argv[1]).string();
    std::signal(SIGPIPE, SIG_IGN); // the keys' reader may be gone before the last key
    int runs = argc > 2 ? std::atoi(argv[2]) : 30;
    fs::path folder = make_test_folder();
    constexpr int many = 40;

    // The fixtures are written by a child of its own, so that this process stays small: a
    // command started from it begins with a copy of its memory, which would count in its peak.
    pid_t writer = fork();
    if (writer == 0) {
        write_fixtures(folder, many);
        _exit(0);
    }
    waitpid(writer, nullptr, 0);

    // Every peer is started as quillet is, directly (no shell), and does the same work: it reads
    // the same bytes and writes them where quillet does, making or cutting its file as quillet
    // does (V, S) or writing in place (R). quillet syncs what V and S write before it ends, so
    // their peers sync too (conv=fsync); R writes onto the machine's disk files, and neither
    // side syncs them.
    auto dd = [](std::vector<std::string> operands) {
        operands.insert(operands.begin(), {"dd", "status=none"});
        return operands;
    };
    std::vector<Work> works;
    for (const char* machine : {"raw.toml", "d88.toml"}) {
        std::string kind = std::string(machine) == "raw.toml" ? "raw" : "D88";
        for (const char* path : {"", "/98", "/AT"}) {
            std::string name = *path ? path : "DOS";
            std::vector<std::string> v = {quillet, "V", "A:", "out.dsk"};
            std::vector<std::string> r = {quillet, "R", "file.dsk", "A:"};
            if (*path) {
                v.push_back(path);
                r.push_back(path);
            }
            std::string block = *path ? "4608" : "4096";
            works.push_back({"V " + name + ", " + kind,
                             {v, machine},
                             {dd({"if=disk.dsk", "of=out.dsk", "bs=" + block, "conv=fsync"}), ""}});
            works.push_back(
                {"R " + name + ", " + kind,
                 {r, machine},
                 {dd({"if=file.dsk", "of=copy.dsk", "bs=" + block, "conv=notrunc"}), ""}});
        }
    }
    // What the sync costs: V against a dd that leaves its file to the page cache, as V did
    // before it synced; and V making its file anew each time, which also syncs the folder's new
    // entry, against a dd that makes and syncs its own.
    works.push_back({"V DOS, raw, dd unsynced",
                     {{quillet, "V", "A:", "out.dsk"}, "raw.toml"},
                     {dd({"if=disk.dsk", "of=out.dsk", "bs=4096"}), ""}});
    works.push_back(
        {"V DOS, raw, new file",
         {{quillet, "V", "A:", "new.dsk"}, "raw.toml", false, "new.dsk"},
         {dd({"if=disk.dsk", "of=peer.dsk", "bs=4096", "conv=fsync"}), "", false, "peer.dsk"}});
    works.push_back({"S",
                     {{quillet, "S", "A:", "boot.bsc"}, "raw.toml"},
                     {dd({"if=disk.dsk", "of=peer.bsc", "bs=512", "count=1", "conv=fsync"}), ""}});
    works.push_back({"usage, one disk named",
                     {{quillet}, "raw.toml"},
                     {dd({"if=disk.dsk", "of=/dev/null", "count=0"}), ""}});
    works.push_back({"usage, 40 disks named", {{quillet}, "many.toml"}, {{quillet}, "none.toml"}});
    works.push_back({"S, 40 disks named",
                     {{quillet, "S", "A:", "boot.bsc"}, "many.toml"},
                     {{quillet, "S", "A:", "boot.bsc"}, "raw.toml"}});
    // The 40 disks one after another: one dd moves the same bytes between the same kinds of
    // file, a multi-disk file on one side and the machine's disk files on the other.
    works.push_back({"V /D40",
                     {{quillet, "V", "A:", "out.dsk", "/D40"}, "many.toml", true},
                     {dd({"if=set.dsk", "of=out.dsk", "bs=4096", "conv=fsync"}), ""}});
    works.push_back({"R /D40",
                     {{quillet, "R", "set.dsk", "A:", "/D40"}, "many.toml", true},
                     {dd({"if=set.dsk", "of=copy40.dsk", "bs=4096", "conv=notrunc"}), ""}});

    std::printf("| %-24s | %-64s | %8s | %8s | %5s | %6s |\n", "work", "peer", "quillet ms",
                "peer ms", "ratio", "KiB");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(26, '-').c_str(), std::string(66, '-').c_str(),
                std::string(10, '-').c_str(), std::string(10, '-').c_str(),
                std::string(7, '-').c_str(), std::string(8, '-').c_str());
    // WORDS, when given, picks the works whose title holds it.
    std::string only = argc > 3 ? argv[3] : "";
    for (const Work& work : works) {
        if (work.title.find(only) == std::string::npos) {
            continue;
        }
        compare(work, folder, runs);
    }
    fs::remove_all(folder);
    return 0;
}
