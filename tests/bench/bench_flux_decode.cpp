// A whole 2DD disk (80 cylinders, 2 heads, 9 sectors) captured over 5 revolutions a track, 800
// revolutions in all, as an SCP file and as a KryoFlux stream set, written with a real drive's
// imperfections, sound and damaged; every track is then opened and decoded as a disk would read
// it, by the previous decoder (every revolution decoded) and as far as the format needs. Printed
// for each: the median time of RUNS decodes with their spread, its ratio to the capture's own
// duration by its index times and by 200 ms a revolution (the aim for a sound capture: at most
// 1/1000), the revolutions decoded, the time reading the capture's bytes takes (as cat would),
// and the decode's peak memory (the aim: under 16 MiB). Given the built quillet, it also runs
// `quillet V A: out.dsk /AT` on each capture beside `cat` of the capture's files, both spawned the
// same way, and prints their medians, the ratio of quillet's time to the capture's duration and
// quillet's peak memory, for captures of 5 and of 10 revolutions a track. No test: it never fails.
//
// It also sets the decoder beside the earlier one (one loop of phase gain 0.1 and frequency gain
// 0.01 that never regains lock, one decode of a track, no rebuild from the majority of copies;
// the data field's window is today's): for each drive of a table, the sectors each decodes sound
// from single revolutions; and for each of a few damaged whole-disk captures (3 revolutions a
// track, 1,440 sectors), the sectors sound before and after, with any sound sector whose data is
// not the disk's counted as wrong.
//
// Usage: bench_flux_decode [QUILLET [RUNS]]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "machine/flux/flux_capture.h"
#include "machine/flux/track_decoder.h"
#include "tests/flux/fixtures/capture_writers.h"
#include "tests/flux/fixtures/mfm_track_writer.h"

namespace {

constexpr int cylinders = 80;
constexpr int heads = 2;
constexpr int sectors_per_track = 9;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<uint8_t> disk_image() {
    std::vector<uint8_t> image(size_t{cylinders} * heads * sectors_per_track * 512);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    }
    return image;
}

// The disk captured; when damaged, every 20th sector is spoiled in the first two revolutions
// (sound in the third) and every 97th in all of them, at another byte in each.
std::vector<CapturedTrack> capture_disk(int revolutions, bool damaged = false) {
    const std::vector<uint8_t> image = disk_image();
    std::vector<CapturedTrack> tracks;
    for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
        for (int head = 0; head < heads; ++head) {
            TrackLayout layout = layout_from_image(image, sectors_per_track, cylinder, head);
            for (int r = 0; damaged && r < sectors_per_track; ++r) {
                const int number = (cylinder * heads + head) * sectors_per_track + r;
                SectorLayout& sector = layout.sectors[static_cast<size_t>(r)];
                if (number % 97 == 96) {
                    for (int turn = 0; turn < revolutions; ++turn) {
                        sector.spoiled_in.push_back(turn);
                    }
                } else if (number % 20 == 19) {
                    sector.spoiled_in = {0, 1};
                }
            }
            std::vector<BitcellTrack> turns;
            for (int r = 0; r < revolutions; ++r) {
                turns.push_back(encode_track(layout, r));
            }
            DriveImperfections drive;
            drive.speed_error = 0.02;
            drive.wobble = 0.01;
            drive.jitter_ns = 100;
            drive.index_offset = 0.97;
            drive.seed = static_cast<uint64_t>(2 * cylinder + head + 1);
            tracks.push_back({cylinder, head, time_capture(turns, drive)});
        }
    }
    return tracks;
}

// Reads every byte of the files once, in pieces, as cat does. Seconds taken.
double read_as_cat(const std::vector<std::string>& files) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<char> buffer(128 * 1024);
    for (const std::string& file : files) {
        const int handle = open(file.c_str(), O_RDONLY);
        while (handle >= 0 && read(handle, buffer.data(), buffer.size()) > 0) {
        }
        if (handle >= 0) {
            close(handle);
        }
    }
    return seconds_since(start);
}

// In a child process, so that its peak memory is the decode's alone: opens the capture, decodes
// every track `runs` times, and prints what it found and the median time it took with its
// spread, beside the capture's disk time from its index times and from the nominal 200 ms a
// revolution. format_sectors 0 is the previous decoder (every revolution decoded); 9 decodes
// only as far as every sector of the format is sound.
void decode_in_child(const char* title, const std::string& path, int format_sectors,
                     double capture_seconds, double nominal_seconds, double cat_seconds, int runs) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        int sound = 0;
        int decoded = 0;
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            const auto start = std::chrono::steady_clock::now();
            std::string reason;
            std::unique_ptr<FluxSource> capture = flux_capture_open(path.c_str(), reason);
            if (capture == nullptr) {
                std::printf("%s: %s %s\n", title, path.c_str(), reason.c_str());
                _exit(1);
            }
            sound = 0;
            decoded = 0;
            for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
                for (int head = 0; head < heads; ++head) {
                    std::vector<FluxSector> sectors;
                    TrackDecoding decoding;
                    decoding.format_sectors = format_sectors;
                    decode_source_track(*capture, cylinder, head, decoding, sectors, reason);
                    decoded += decoding.revolutions_decoded;
                    for (const FluxSector& sector : sectors) {
                        sound += sector.status == FluxSectorStatus::sound;
                    }
                }
            }
            capture->close();
            times.push_back(seconds_since(start));
        }
        std::sort(times.begin(), times.end());
        const double decode_seconds = times[times.size() / 2];
        std::printf("%-30s %-11s %4d of %d sound, %d revolutions decoded: %.3f s (spread "
                    "%.3f-%.3f), 1/%.0f of the disk time by its index times (%.1f s), 1/%.0f "
                    "by 200 ms a revolution (%.1f s); bytes read as cat in %.3f s\n",
                    title, format_sectors ? "as needed" : "previous", sound,
                    cylinders * heads * sectors_per_track, decoded, decode_seconds, times.front(),
                    times.back(), capture_seconds / decode_seconds, capture_seconds,
                    nominal_seconds / decode_seconds, nominal_seconds, cat_seconds);
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    std::printf("%-30s %-11s peak memory of the decoding process (this benchmark's own size in "
                "it): %.1f MiB\n",
                title, format_sectors ? "as needed" : "previous", usage.ru_maxrss / 1024.0);
}

// Spawns a command in folder with its output thrown away, and times the whole process (seconds).
// The machine, when given, is its QUILLET_MACHINE.
double run_spawned(const std::vector<std::string>& args, const std::filesystem::path& folder,
                   const std::string& machine) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> env_text = {"PATH=/usr/bin:/bin"};
    if (!machine.empty()) {
        env_text.push_back("QUILLET_MACHINE=" + machine);
    }
    std::vector<char*> env;
    for (std::string& entry : env_text) {
        env.push_back(entry.data());
    }
    env.push_back(nullptr);
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = -1;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) {
        std::perror("posix_spawnp");
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(child, &status, 0);
    return seconds_since(start);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// V /AT of the capture named beside cat of its files, in turn, `runs` times each.
void copy_beside_cat(const char* title, const std::string& quillet,
                     const std::filesystem::path& folder, const std::string& named,
                     const std::vector<std::string>& files, double capture_seconds, int runs) {
    const std::filesystem::path machine = folder / "machine.toml";
    {
        std::FILE* description = std::fopen(machine.c_str(), "w");
        std::fprintf(description, "[unit.0]\ndisk = \"%s\"\n", named.c_str());
        std::fclose(description);
    }
    std::vector<std::string> cat = {"cat"};
    cat.insert(cat.end(), files.begin(), files.end());
    std::vector<double> quillet_seconds;
    std::vector<double> cat_seconds;
    for (int i = 0; i < runs; ++i) {
        std::filesystem::remove(folder / "out.dsk");
        std::filesystem::remove(folder / "out.DDS");
        quillet_seconds.push_back(
            run_spawned({quillet, "V", "A:", "out.dsk", "/AT"}, folder, machine.string()));
        cat_seconds.push_back(run_spawned(cat, folder, ""));
    }
    // The peak from one more run started through peak_of, which forks it from a process of its
    // own small size: one started from here would count this process's size too.
    const std::filesystem::path figure = folder / "peak.txt";
    run_spawned({QUILLET_PEAK_OF, figure.string(), quillet, "V", "A:", "out.dsk", "/AT"}, folder,
                machine.string());
    long peak = 0;
    if (std::FILE* counted = std::fopen(figure.c_str(), "r")) {
        if (std::fscanf(counted, "%ld", &peak) != 1) {
            peak = 0;
        }
        std::fclose(counted);
    }
    const long copied = static_cast<long>(std::filesystem::file_size(folder / "out.dsk"));
    const double copy = median(quillet_seconds);
    std::printf("%-9s quillet V A: out.dsk /AT: %.3f s (1/%.0f of the capture's %.1f s), %ld "
                "bytes; cat of its files: %.3f s; quillet's peak memory %.1f MiB\n",
                title, copy, capture_seconds / copy, capture_seconds, copied, median(cat_seconds),
                peak / 1024.0);
    std::fflush(stdout);
}

// The decoder as it was before it regained lock, decoded a track twice and rebuilt sectors.
constexpr DecoderSettings earlier_decoder = {{0.1, 0.01, 0}, {0.1, 0.01, 0}, false, false};

// What lies on a track beside the drive's own imperfections, in every revolution.
enum class Trouble { none, weak_area, unformatted, written_apart };

struct BenchDrive {
    const char* name;
    double speed_error;
    double wobble;
    double wobbles_per_revolution;
    double jitter_ns;
    Trouble trouble = Trouble::none;
    double size = 0; // cells of a weak area or unformatted stretch; the stretch of a data field
};

constexpr size_t cells_per_byte = 16;

// A drive's imperfections over a track of this layout: the trouble after (or, written apart,
// around) every sector's data field.
DriveImperfections imperfections(const BenchDrive& bench, const TrackLayout& layout,
                                 uint64_t seed) {
    DriveImperfections drive;
    drive.speed_error = bench.speed_error;
    drive.wobble = bench.wobble;
    drive.wobbles_per_revolution = bench.wobbles_per_revolution;
    drive.jitter_ns = bench.jitter_ns;
    drive.index_offset = 0.97;
    drive.seed = seed;
    for (size_t sector = 0; sector < layout.sectors.size(); ++sector) {
        const size_t data_field = data_field_byte(layout, sector);
        const size_t data_end = data_field + 4 + layout.sectors[sector].data.size() + 2;
        const CellStretch after{(data_end + 2) * cells_per_byte, static_cast<size_t>(bench.size)};
        if (bench.trouble == Trouble::weak_area) {
            drive.noisy.push_back(after);
        } else if (bench.trouble == Trouble::unformatted) {
            drive.silent.push_back(after);
        } else if (bench.trouble == Trouble::written_apart) {
            const size_t first = data_field - 12;
            drive.splices.push_back(
                {{first * cells_per_byte, (data_end + 8 - first) * cells_per_byte},
                 bench.size,
                 0.5});
        }
    }
    return drive;
}

// Sectors sound (and sound but not as written) among a track's decoded sectors.
struct Tally {
    int sound = 0;
    int wrong = 0;
};

void count(const std::vector<FluxSector>& sectors, const TrackLayout& layout, Tally& tally) {
    for (const FluxSector& sector : sectors) {
        if (sector.status != FluxSectorStatus::sound) {
            continue;
        }
        const bool known = sector.record >= 1 && sector.record <= layout.sectors.size();
        if (known && sector.data == layout.sectors[sector.record - 1].data) {
            ++tally.sound;
        } else {
            ++tally.wrong;
        }
    }
}

// The limits: each drive over 18 tracks, one revolution each.
void compare_limits() {
    // clang-format off
    const BenchDrive drives[] = {
        {"3 % slow, 2 % wobble, 200 ns jitter",   -0.03, 0.02, 3,  200},
        {"3 % fast, 2 % wobble, 200 ns jitter",    0.03, 0.02, 3,  200},
        {"5 % fast, 2 % wobble, 200 ns jitter",    0.05, 0.02, 3,  200},
        {"8 % fast, 2 % wobble, 150 ns jitter",    0.08, 0.02, 3,  150},
        {"8 % slow, 2 % wobble, 150 ns jitter",   -0.08, 0.02, 3,  150},
        {"2 % fast, 6 % wobble 10 a turn, 100 ns", 0.02, 0.06, 10, 100},
        {"250 ns jitter",                          0,    0.01, 3,  250},
        {"3 % fast, 300 ns jitter",                0.03, 0.01, 3,  300},
        {"unformatted 1,200 cells after each sector", 0.03, 0.01, 3, 120, Trouble::unformatted, 1200},
        {"weak area 1,000 cells after each sector", 0.03, 0.01, 3, 120, Trouble::weak_area, 1000},
        {"weak area 1,200 cells after each sector", 0.03, 0.01, 3, 120, Trouble::weak_area, 1200},
        {"data written 5 % slow, half a cell late", 0,   0.01, 3,  120, Trouble::written_apart, 0.05},
        {"data written 5 % fast, half a cell late", 0,   0.01, 3,  120, Trouble::written_apart, -0.05},
        {"data written 8 % slow, half a cell late", 0,   0.01, 3,  120, Trouble::written_apart, 0.08},
        {"data written 8 % fast, half a cell late", 0,   0.01, 3,  120, Trouble::written_apart, -0.08},
    };
    // clang-format on
    const std::vector<uint8_t> image = disk_image();
    constexpr int tracks = 18;
    std::printf("\nsectors sound from one revolution, of %d (the earlier decoder, then now):\n",
                tracks * sectors_per_track);
    for (const BenchDrive& drive : drives) {
        Tally earlier;
        Tally now;
        for (int track = 0; track < tracks; ++track) {
            const TrackLayout layout =
                layout_from_image(image, sectors_per_track, 4 * track + 3, track % 2);
            const FluxTrack flux = flux_of(
                time_capture({encode_track(layout, 0)},
                             imperfections(drive, layout, static_cast<uint64_t>(track + 1))));
            count(decode_flux_track(flux, earlier_decoder), layout, earlier);
            count(decode_flux_track(flux, quillet_decoder), layout, now);
        }
        std::printf("  %-44s %4d  %4d%s\n", drive.name, earlier.sound, now.sound,
                    earlier.wrong + now.wrong ? "  (some sound sectors wrong!)" : "");
    }
    std::fflush(stdout);
}

// A damaged whole disk, 3 revolutions a track: a drive, and which sectors are spoiled in every
// revolution, at another byte in each (worn) or at the same byte (scratched).
struct DamagedDisk {
    const char* name;
    BenchDrive drive;
    int worn_every = 0;      // every n-th sector of the disk worn; 0: none
    int scratched_every = 0; // every n-th sector scratched
};

void compare_damaged() {
    // clang-format off
    const DamagedDisk disks[] = {
        {"worn: every 50th sector bad in every turn, other bytes",
         {"", 0.015, 0.005, 0.7, 60}, 50, 0},
        {"scratched: every 50th sector bad at the same byte each turn",
         {"", 0.015, 0.005, 0.7, 60}, 0, 50},
        {"weak area after every sector, worn every 97th",
         {"", 0.03, 0.01, 3, 120, Trouble::weak_area, 1200}, 97, 0},
        {"data fields rewritten 6 % slow by another drive",
         {"", 0, 0.01, 3, 120, Trouble::written_apart, 0.06}, 0, 0},
        {"a worn drive: 5 % fast, 3 % wobble, 230 ns jitter",
         {"", 0.05, 0.03, 3, 230}, 0, 0},
    };
    // clang-format on
    const std::vector<uint8_t> image = disk_image();
    std::printf("\ndamaged captures, 3 revolutions a track: sectors sound of %d, before and "
                "after\n",
                cylinders * heads * sectors_per_track);
    for (const DamagedDisk& disk : disks) {
        Tally before;
        Tally after;
        for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
            for (int head = 0; head < heads; ++head) {
                TrackLayout layout = layout_from_image(image, sectors_per_track, cylinder, head);
                for (int r = 0; r < sectors_per_track; ++r) {
                    const int number = (cylinder * heads + head) * sectors_per_track + r;
                    SectorLayout& sector = layout.sectors[static_cast<size_t>(r)];
                    if ((disk.worn_every && number % disk.worn_every == disk.worn_every - 1) ||
                        (disk.scratched_every &&
                         number % disk.scratched_every == disk.scratched_every - 1)) {
                        sector.spoiled_in = {0, 1, 2};
                        sector.spoiled_at = disk.scratched_every ? 200 : -1;
                    }
                }
                std::vector<BitcellTrack> turns;
                for (int r = 0; r < 3; ++r) {
                    turns.push_back(encode_track(layout, r));
                }
                const FluxTrack flux = flux_of(time_capture(
                    turns, imperfections(disk.drive, layout,
                                         static_cast<uint64_t>(2 * cylinder + head + 1))));
                count(decode_flux_track(flux, earlier_decoder), layout, before);
                count(decode_flux_track(flux, quillet_decoder), layout, after);
            }
        }
        std::printf("  %-62s %4d  %4d  (wrongly sound: %d, %d)\n", disk.name, before.sound,
                    after.sound, before.wrong, after.wrong);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string quillet =
        argc > 1 && argv[1][0] != 0 ? std::filesystem::absolute(argv[1]).string() : "";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quillet_bench_flux_" + std::to_string(getpid()));
    for (int pass = 0; pass < 3; ++pass) {
        // A sound disk of 5 revolutions a track, the same damaged, and (for the copies by
        // quillet) a sound one of 10.
        const int revolutions = pass == 2 ? 10 : 5;
        const bool damaged = pass == 1;
        if (pass == 2 && quillet.empty()) {
            break;
        }
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::printf("capturing a whole %s2DD disk, %d revolutions a track ...\n",
                    damaged ? "damaged " : "", revolutions);
        std::fflush(stdout);
        const std::string scp = (folder / "disk.scp").string();
        // The captures are written by a child of its own, so that this process stays small: a
        // command started from it begins with a copy of its memory, which would count in its
        // peak. The capture's duration comes back through a pipe.
        int duration[2];
        if (pipe(duration) != 0) {
            std::perror("pipe");
            return 2;
        }
        const pid_t writer = fork();
        if (writer == 0) {
            const std::vector<CapturedTrack> tracks = capture_disk(revolutions, damaged);
            double seconds = 0;
            for (const CapturedTrack& track : tracks) {
                seconds += (track.timing.index_ns.back() - track.timing.index_ns.front()) / 1e9;
            }
            write_bytes(scp, scp_bytes(tracks));
            write_kryoflux_set(folder.string(), "track", tracks);
            _exit(write(duration[1], &seconds, sizeof seconds) == sizeof seconds ? 0 : 1);
        }
        close(duration[1]);
        double capture_seconds = 0;
        if (read(duration[0], &capture_seconds, sizeof capture_seconds) != sizeof capture_seconds) {
            std::fprintf(stderr, "the captures could not be written\n");
            return 2;
        }
        close(duration[0]);
        waitpid(writer, nullptr, 0);
        std::vector<std::string> streams;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() == ".raw") {
                streams.push_back(entry.path().string());
            }
        }
        std::sort(streams.begin(), streams.end());
        const double nominal_seconds = cylinders * heads * revolutions * 0.2;
        if (revolutions == 5) {
            const std::string kryoflux = (folder / "track00.0.raw").string();
            const char* scp_title = damaged ? "SCP, damaged" : "SCP, sound";
            const char* kryoflux_title = damaged ? "KryoFlux, damaged" : "KryoFlux, sound";
            for (int format_sectors : {0, sectors_per_track}) {
                decode_in_child(scp_title, scp, format_sectors, capture_seconds, nominal_seconds,
                                read_as_cat({scp}), runs);
            }
            for (int format_sectors : {0, sectors_per_track}) {
                decode_in_child(kryoflux_title, kryoflux, format_sectors, capture_seconds,
                                nominal_seconds, read_as_cat(streams), runs);
            }
        }
        if (!quillet.empty() && !damaged) {
            copy_beside_cat("SCP", quillet, folder, scp, {scp}, capture_seconds, runs);
            copy_beside_cat("KryoFlux", quillet, folder, (folder / "track00.0.raw").string(),
                            streams, capture_seconds, runs);
        }
    }
    std::filesystem::remove_all(folder);
    compare_limits();
    compare_damaged();
    return 0;
}
