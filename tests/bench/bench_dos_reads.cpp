// Every sector of a 720 KB disk read through INT 25h (packet form, 8 sectors a call, 180
// calls, trace off), from a raw image and from a D88 image, against plain 4096-byte reads of
// the same files, in one run. The machine's figures include loading the description, since
// the machine reads an image file into memory when it loads it: "dos_reads_*_loaded" is what
// one run of the program pays, "dos_reads_*" the calls alone. The machine should cost no more
// than twice the plain reads.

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

constexpr int transfers = 180;
constexpr uint16_t sectors_per_transfer = 8;
constexpr size_t block_bytes = 4096;
constexpr size_t disk_bytes = transfers * block_bytes;

alignas(16) uint8_t memory[0x10 + block_bytes];
std::filesystem::path folder;

std::string machine_file(const char* disk) { return (folder / disk).string() + ".toml"; }

void make_files() {
    folder = make_test_folder();
    write_file(folder / "disk.dsk", raw_2dd(9));
    write_file(folder / "disk.d88", d88_bytes(d88_2dd(9)));
    write_file(machine_file("disk.dsk"), "[unit.0]\ndisk = \"disk.dsk\"\n");
    write_file(machine_file("disk.d88"), "[unit.0]\ndisk = \"disk.d88\"\n");
}

// Plain 4096-byte reads of the whole file, opened anew each time as the machine opens its disk.
void plain_reads(benchmark::State& state, const char* disk) {
    std::string path = (folder / disk).string();
    size_t file_bytes = std::filesystem::file_size(path);
    for (auto _ : state) {
        int fd = open(path.c_str(), O_RDONLY);
        ssize_t got = 0;
        while ((got = read(fd, memory, block_bytes)) > 0) {
            benchmark::DoNotOptimize(memory);
        }
        close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_bytes));
}

int load(const char* disk) {
    std::string error;
    if (machine_load_description(machine_file(disk), error) != 0) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return -1;
    }
    return 0;
}

// 180 INT 25h calls in the packet form. false when one fails.
bool read_disk() {
    uint8_t* packet = memory;
    FarAddress data = far_address(memory + 0x10);
    FarAddress fields = far_address(packet);
    for (int i = 0; i < transfers; ++i) {
        uint32_t start = static_cast<uint32_t>(i) * sectors_per_transfer;
        const uint16_t words[5] = {static_cast<uint16_t>(start), 0, sectors_per_transfer,
                                   data.offset, data.segment};
        for (int w = 0; w < 5; ++w) {
            packet[2 * w] = static_cast<uint8_t>(words[w] & 0xFF);
            packet[2 * w + 1] = static_cast<uint8_t>(words[w] >> 8);
        }
        Registers regs;
        regs.ax = 0;
        regs.cx = 0xFFFF;
        regs.ds = fields.segment;
        regs.bx = fields.offset;
        call_interrupt(0x25, regs);
        if (regs.carry) {
            return false;
        }
        benchmark::DoNotOptimize(memory);
    }
    return true;
}

void dos_reads_loaded(benchmark::State& state, const char* disk) {
    for (auto _ : state) {
        if (load(disk) != 0 || !read_disk()) {
            state.SkipWithError("the machine failed");
            break;
        }
    }
    machine_reset();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * disk_bytes));
}

void dos_reads(benchmark::State& state, const char* disk) {
    if (load(disk) != 0) {
        state.SkipWithError("the machine failed");
        return;
    }
    for (auto _ : state) {
        if (!read_disk()) {
            state.SkipWithError("a read failed");
            break;
        }
    }
    machine_reset();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * disk_bytes));
}

} // namespace

int main(int argc, char** argv) {
    make_files();
    for (const char* disk : {"disk.dsk", "disk.d88"}) {
        std::string kind = disk[5] == 'd' && disk[6] == 's' ? "raw" : "d88";
        benchmark::RegisterBenchmark(("plain_reads_" + kind).c_str(), plain_reads, disk);
        benchmark::RegisterBenchmark(("dos_reads_" + kind + "_loaded").c_str(), dos_reads_loaded,
                                     disk);
        benchmark::RegisterBenchmark(("dos_reads_" + kind).c_str(), dos_reads, disk);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);
    return 0;
}
