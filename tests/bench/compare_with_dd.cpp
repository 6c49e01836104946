// quillet beside dd, in one run on the same bytes: each work is done by the built quillet on a
// machine whose disks are files, and by dd doing the same copy, started the same way with the
// same environment; the two run in turn, pair after pair, and the ratio is taken pair by pair, so
// a machine that speeds up or slows down during the run moves both alike. The works take turns
// too: each is run in ROUNDS calls of PAIRS pairs, one call of every work after another, so that
// a busy spell of the machine falls on one call of each. Prints, per work, the median of each
// side over all its pairs, the median of its calls' ratios (each call's the median of its pairs)
// with the lowest and highest of them, how the peer ran, and quillet's peak memory (from a run of
// its own through peak_of, so that the figure is quillet's alone). A timing, not a test: it never
// fails.
//
//   compare_with_dd QUILLET [PAIRS [ROUNDS [WORDS]]]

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
    int status = 0; // as waitpid gives it
};

struct Command {
    std::vector<std::string> args;
    std::string machine;              // QUILLET_MACHINE, or empty
    bool keys = false;                // a key at every prompt for the next disk
    std::vector<std::string> fresh{}; // files of the folder removed before each run, untimed
};

// Runs a command in `folder` with standard output and error thrown away, timing the whole
// process. Its environment is PATH and QUILLET_MACHINE alone, whatever program it is: no locale,
// no terminal. With keys, standard input is a pipe kept supplied with keys: the program throws
// away what waits at each prompt and takes the next that comes.
Timing run_timed(const Command& command, const fs::path& folder) {
    for (const std::string& name : command.fresh) {
        fs::remove(folder / name);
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
    return {std::chrono::duration<double>(end - start).count(), status};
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

// What the calls of one work gave: every pair's times, and each call's ratio.
struct Figures {
    std::vector<double> ours, theirs;
    std::vector<double> call_ratios;
};

// How the peer is run, as a command line; quillet's own path as "quillet", a program of the
// benchmark's own by its name. The machine is shown where it is not quillet's.
std::string shown(const Work& work) {
    std::string line;
    for (const std::string& arg : work.peer.args) {
        bool path = arg.find('/') != std::string::npos && fs::exists(arg);
        line += (line.empty() ? "" : " ") + (path ? fs::path(arg).filename().string() : arg);
    }
    bool own_machine = work.peer.machine != work.quillet.machine && !work.peer.machine.empty();
    return own_machine ? "QUILLET_MACHINE=" + work.peer.machine + " " + line : line;
}

// One call: `pairs` pairs of runs, quillet first in each.
void call(const Work& work, const fs::path& folder, int pairs, Figures& figures) {
    std::vector<double> ratios;
    for (int i = 0; i < pairs; ++i) {
        Timing a = run_timed(work.quillet, folder);
        Timing b = run_timed(work.peer, folder);
        figures.ours.push_back(a.seconds);
        figures.theirs.push_back(b.seconds);
        ratios.push_back(a.seconds / b.seconds);
    }
    figures.call_ratios.push_back(median(ratios));
}

void print_row(const Work& work, const Figures& figures, long peak) {
    auto [low, high] = std::minmax_element(figures.call_ratios.begin(), figures.call_ratios.end());
    char spread[32];
    std::snprintf(spread, sizeof spread, "%.2f-%.2f", *low, *high);
    std::printf("| %-24s | %-64s | %8.2f | %8.2f | %5.2f | %9s | %6ld |\n", work.title.c_str(),
                shown(work).c_str(), median(figures.ours) * 1000, median(figures.theirs) * 1000,
                median(figures.call_ratios), spread, peak);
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

// The D88 image of the benchmark's disk: 160 tracks of 9 sectors, C/H/R = cylinder/head/1..9,
// each sector's data from the raw image `disk` (a sector_content pattern without it).
D88Disk bench_d88(const std::string& disk, int tracks) {
    D88Disk d88;
    d88.tracks.resize(static_cast<size_t>(tracks));
    for (int track = 0; track < tracks; ++track) {
        for (int r = 1; r <= 9; ++r) {
            D88Sector sector = d88_sector(track / 2, track % 2, r);
            if (!disk.empty()) {
                sector.data = disk.substr((static_cast<size_t>(track) * 9 + r - 1) * 512, 512);
            }
            d88.tracks[static_cast<size_t>(track)].push_back(sector);
        }
    }
    return d88;
}

// The same disk as a raw image and as a D88 image (and a copy of each to write back into), a
// file to write back, and `many` disks for the long runs, in one file and one by one, with the
// machines that name them.
void write_fixtures(const fs::path& folder, int many) {
    std::string disk = patterned_disk(9, 1);
    write_disk_file(folder / "disk.dsk", disk);
    write_disk_file(folder / "copy.dsk", disk);
    std::string d88 = d88_bytes(bench_d88(disk, 160));
    write_disk_file(folder / "disk.d88", d88);
    write_disk_file(folder / "copy.d88", d88);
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
    write_file(folder / "many.toml", "[unit.0]\ndisk = \"set0.dsk\"\nnext = [" + next_list + "]\n");
}

// The peers' words for a run of sectors: `sectors` sectors of 512 bytes as one piece of the file,
// the bytes between them included (none in a raw image, a sector header in a D88 image).
std::string run_bytes(int sectors, size_t between) {
    return std::to_string(sectors * 512 + static_cast<int>(between) * (sectors - 1));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: compare_with_dd QUILLET [PAIRS [ROUNDS [WORDS]]]\n");
        return 2;
    }
    std::string quillet = fs::absolute(argv[1]).string();
    std::signal(SIGPIPE, SIG_IGN); // the keys' reader may be gone before the last key
    int pairs = argc > 2 ? std::atoi(argv[2]) : 20;
    int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
    // WORDS, when given, picks the works whose title holds it.
    std::string only = argc > 4 ? argv[4] : "";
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

    // Where a D88 image's sectors lie, from the writer of the fixture: the first sector's data,
    // and the bytes between two sectors' data (a sector header).
    D88Disk layout = bench_d88("", 1);
    size_t first_data = d88_data_offset(layout, 0, 0);
    size_t between = d88_data_offset(layout, 0, 1) - first_data - 512;
    std::string disk_bytes = std::to_string(737280);

    // Every peer is started as quillet is, directly (no shell), with the same environment, and
    // does the same work: it reads the same bytes and writes them where quillet does, making or
    // cutting its file as quillet does (V, S) or writing in place (R), in the pieces quillet
    // moves: a DOS run of 8 sectors (4096 bytes), a track of 9 through a disk BIOS. On a D88
    // image a run is one piece of the file with the sector headers between its sectors, so the
    // peer reads (V) or writes (R) the D88 file's own bytes from the first sector's data on in
    // pieces of that size. quillet syncs what V and S write before it ends, so their peers sync
    // too (conv=fsync); R writes onto the machine's disk files, and neither side syncs them. V
    // through a disk BIOS also replaces its error image whole: its peer is copy_with_error_file,
    // the same dd copy and the error image's 1440 bytes written beside, synced, renamed and the
    // folder synced, in one process as V is one.
    auto dd = [](std::vector<std::string> operands) {
        operands.insert(operands.begin(), {"dd", "status=none"});
        return operands;
    };
    std::vector<Work> works;
    for (const char* machine : {"raw.toml", "d88.toml"}) {
        bool d88 = std::string(machine) == "d88.toml";
        std::string kind = d88 ? "D88" : "raw";
        for (const char* path : {"", "/98", "/AT"}) {
            std::string name = *path ? path : "DOS";
            // Each path has an output of its own, so that V through DOS never finds the error
            // image of a copy through a disk BIOS to remove.
            std::string out = *path ? std::string("out") + (path + 1) + ".dsk" : "out.dsk";
            std::string errors = *path ? std::string("out") + (path + 1) + ".DDS" : "";
            std::vector<std::string> v = {quillet, "V", "A:", out};
            std::vector<std::string> r = {quillet, "R", "file.dsk", "A:"};
            if (*path) {
                v.push_back(path);
                r.push_back(path);
            }
            int sectors = *path ? 9 : 8;
            std::string block = run_bytes(sectors, 0);
            std::string d88_block = run_bytes(sectors, between);
            std::string skip = std::to_string(first_data);
            std::vector<std::string> v_peer;
            std::vector<std::string> r_peer;
            if (*path) {
                v_peer = {QUILLET_COPY_WITH_ERROR_FILE,
                          d88 ? "disk.d88" : "disk.dsk",
                          d88 ? skip : "0",
                          d88 ? d88_block : block,
                          out,
                          block,
                          disk_bytes,
                          errors};
            } else if (d88) {
                v_peer = dd({"if=disk.d88", "of=" + out, "ibs=" + d88_block, "obs=" + block,
                             "skip=" + skip, "count=" + disk_bytes, "iflag=skip_bytes,count_bytes",
                             "conv=fsync"});
            } else {
                v_peer = dd({"if=disk.dsk", "of=" + out, "bs=" + block, "conv=fsync"});
            }
            if (d88) {
                // As many bytes as R's runs write: 180 runs of 8 sectors, or 160 of 9.
                std::string written =
                    std::to_string(737280 / 512 / sectors * std::stoul(d88_block));
                r_peer = dd({"if=disk.d88", "of=copy.d88", "ibs=" + block, "obs=" + d88_block,
                             "skip=" + skip, "seek=" + skip, "count=" + written,
                             "iflag=skip_bytes,count_bytes", "oflag=seek_bytes", "conv=notrunc"});
            } else {
                r_peer = dd({"if=file.dsk", "of=copy.dsk", "bs=" + block, "conv=notrunc"});
            }
            works.push_back({"V " + name + ", " + kind, {v, machine}, {v_peer, machine}});
            works.push_back({"R " + name + ", " + kind, {r, machine}, {r_peer, machine}});
        }
    }
    // What the sync costs: V against a dd that leaves its file to the page cache, as V did
    // before it synced; and V making its files anew each time, which also syncs the folder's
    // new entry, against a peer that makes and syncs its own.
    works.push_back({"V DOS, raw, dd unsynced",
                     {{quillet, "V", "A:", "out.dsk"}, "raw.toml"},
                     {dd({"if=disk.dsk", "of=out.dsk", "bs=4096"}), "raw.toml"}});
    works.push_back({"V DOS, raw, new file",
                     {{quillet, "V", "A:", "new.dsk"}, "raw.toml", false, {"new.dsk"}},
                     {dd({"if=disk.dsk", "of=peer.dsk", "bs=4096", "conv=fsync"}),
                      "raw.toml",
                      false,
                      {"peer.dsk"}}});
    works.push_back(
        {"V /AT, raw, new files",
         {{quillet, "V", "A:", "new.dsk", "/AT"}, "raw.toml", false, {"new.dsk", "new.DDS"}},
         {{QUILLET_COPY_WITH_ERROR_FILE, "disk.dsk", "0", "4608", "peer.dsk", "4608", disk_bytes,
           "peer.DDS"},
          "raw.toml",
          false,
          {"peer.dsk", "peer.DDS"}}});
    works.push_back(
        {"S",
         {{quillet, "S", "A:", "boot.bsc"}, "raw.toml"},
         {dd({"if=disk.dsk", "of=peer.bsc", "bs=512", "count=1", "conv=fsync"}), "raw.toml"}});
    works.push_back({"usage, one disk named",
                     {{quillet}, "raw.toml"},
                     {dd({"if=disk.dsk", "of=/dev/null", "count=0"}), "raw.toml"}});
    // What the check of a D88 image costs: the listing of the drives, which opens each disk and
    // reads none of its sectors, from the D88 image against the raw image of the same disk.
    works.push_back({"--drives, D88 against raw",
                     {{quillet, "--drives"}, "d88.toml"},
                     {{quillet, "--drives"}, "raw.toml"}});
    // A command loads and checks every disk the description names: S with 40 disks named
    // against S with one.
    works.push_back({"S, 40 disks named",
                     {{quillet, "S", "A:", "boot.bsc"}, "many.toml"},
                     {{quillet, "S", "A:", "boot.bsc"}, "raw.toml"}});
    // The 40 disks one after another: one dd moves the same bytes between the same kinds of
    // file, a multi-disk file on one side and the machine's disk files on the other.
    works.push_back({"V /D40",
                     {{quillet, "V", "A:", "out.dsk", "/D40"}, "many.toml", true},
                     {dd({"if=set.dsk", "of=out.dsk", "bs=4096", "conv=fsync"}), "many.toml"}});
    works.push_back(
        {"R /D40",
         {{quillet, "R", "set.dsk", "A:", "/D40"}, "many.toml", true},
         {dd({"if=set.dsk", "of=copy40.dsk", "bs=4096", "conv=notrunc"}), "many.toml"}});
    std::erase_if(works,
                  [&](const Work& work) { return work.title.find(only) == std::string::npos; });

    std::printf("| %-24s | %-64s | %8s | %8s | %5s | %9s | %6s |\n", "work", "peer", "quillet ms",
                "peer ms", "ratio", "spread", "KiB");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|\n", std::string(26, '-').c_str(),
                std::string(66, '-').c_str(), std::string(10, '-').c_str(),
                std::string(10, '-').c_str(), std::string(7, '-').c_str(),
                std::string(11, '-').c_str(), std::string(8, '-').c_str());
    // Every work once on each side first, to warm the page cache and the binaries; a side that
    // fails would time nothing worth a figure (quillet's usage text ends with status 1 by design).
    for (const Work& work : works) {
        for (const Command* side : {&work.quillet, &work.peer}) {
            bool usage = side->args.size() == 1;
            if (run_timed(*side, folder).status != 0 && !usage) {
                std::fprintf(stderr, "%s: %s failed\n", work.title.c_str(), side->args[0].c_str());
                return 2;
            }
        }
    }
    std::vector<Figures> figures(works.size());
    for (int round = 0; round < rounds; ++round) {
        for (size_t w = 0; w < works.size(); ++w) {
            call(works[w], folder, pairs, figures[w]);
        }
    }
    for (size_t w = 0; w < works.size(); ++w) {
        print_row(works[w], figures[w], peak_kib(works[w].quillet, folder));
    }
    fs::remove_all(folder);
    return 0;
}
