// A whole 2DD disk (80 cylinders, 2 heads, 9 sectors of 512 bytes) read track by track, 160
// tracks of 4608 bytes: through INT 1Bh READ DATA and through INT 13h read sectors on the
// machine, against plain reads of the same image file in pieces of 4608 bytes, in one run.
// The machine should cost no more than twice the plain reads.

#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "host/far_memory.h"
#include "machine/core/machine.h"
#include "machine/description.h"
#include "services/services.h"
#include "tests/support/d88_writer.h"
#include "tests/support/run_program.h"

namespace {

constexpr int cylinders = 80;
constexpr int heads = 2;
constexpr size_t track_bytes = 4608;
constexpr size_t disk_bytes = cylinders * heads * track_bytes;

uint8_t track_buffer[8192];
std::filesystem::path folder;

// Unit 0 holds the raw image disk.dsk, unit 1 the same disk as disk.d88. 0, or -1.
int make_machine() {
    folder = make_test_folder();
    write_file(folder / "disk.dsk", raw_2dd(9));
    write_file(folder / "disk.d88", d88_bytes(d88_2dd(9)));
    write_file(folder / "machine.toml",
               "[unit.0]\ndisk = \"disk.dsk\"\n[unit.1]\ndisk = \"disk.d88\"\n");
    std::string error;
    if (machine_load_description((folder / "machine.toml").string(), error) != 0) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return -1;
    }
    return 0;
}

void plain_reads(benchmark::State& state) {
    int fd = open((folder / "disk.dsk").c_str(), O_RDONLY);
    for (auto _ : state) {
        lseek(fd, 0, SEEK_SET);
        for (int track = 0; track < cylinders * heads; ++track) {
            if (read(fd, track_buffer, track_bytes) != static_cast<ssize_t>(track_bytes)) {
                state.SkipWithError("short read");
                break;
            }
        }
        benchmark::DoNotOptimize(track_buffer);
    }
    close(fd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * disk_bytes));
}

// READ DATA with mode 70h (MFM, retry, seek), 4608 bytes from sector 1 of each track.
void int1b_tracks(benchmark::State& state, uint8_t daua) {
    FarAddress buffer = far_address(track_buffer);
    for (auto _ : state) {
        for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
            for (int head = 0; head < heads; ++head) {
                Registers regs;
                regs.ax = make_word(0x76, daua);
                regs.bx = track_bytes;
                regs.cx = make_word(2, static_cast<uint8_t>(cylinder));
                regs.dx = make_word(static_cast<uint8_t>(head), 1);
                regs.es = buffer.segment;
                regs.bp = buffer.offset;
                call_interrupt(0x1B, regs);
                if (regs.carry) {
                    state.SkipWithError("READ DATA failed");
                }
            }
        }
        benchmark::DoNotOptimize(track_buffer);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * disk_bytes));
}

// Read sectors, 9 from sector 1 of each track of drive `drive`.
void int13_tracks(benchmark::State& state, uint8_t drive) {
    FarAddress buffer = far_address(track_buffer);
    for (auto _ : state) {
        for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
            for (int head = 0; head < heads; ++head) {
                Registers regs;
                regs.ax = make_word(0x02, 9);
                regs.cx = make_word(static_cast<uint8_t>(cylinder), 1);
                regs.dx = make_word(static_cast<uint8_t>(head), drive);
                regs.es = buffer.segment;
                regs.bx = buffer.offset;
                call_interrupt(0x13, regs);
                if (regs.carry) {
                    state.SkipWithError("read sectors failed");
                }
            }
        }
        benchmark::DoNotOptimize(track_buffer);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * disk_bytes));
}

void int1b_raw(benchmark::State& state) { int1b_tracks(state, 0x10); }
void int1b_d88(benchmark::State& state) { int1b_tracks(state, 0x11); }
void int13_raw(benchmark::State& state) { int13_tracks(state, 0); }
void int13_d88(benchmark::State& state) { int13_tracks(state, 1); }

} // namespace

BENCHMARK(plain_reads);
BENCHMARK(int1b_raw);
BENCHMARK(int1b_d88);
BENCHMARK(int13_raw);
BENCHMARK(int13_d88);

int main(int argc, char** argv) {
    if (make_machine() != 0) {
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    machine_reset();
    std::filesystem::remove_all(folder);
    return 0;
}
