// The memory a capture's read takes follows what a disk can hold, not what the file claims: a
// capture whose headers claim a revolution larger than any disk turns is refused with one line
// and never sized a buffer by, whether the file is that large (sparse here) or not. Each run's
// peak resident memory is counted by peak_of, a small program that starts quillet, and must stay
// under 16 MiB; every run is also held under an address-space limit, so that a claim followed
// fails at once instead of taking the machine's memory.

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/flux/fixtures/capture_files.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/folder_test.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"

namespace {

namespace fs = std::filesystem;

constexpr long peak_bound_kib = 16 * 1024;
constexpr long address_limit_kib = 1024 * 1024;

struct CountedRun {
    RunResult result;
    long peak_kib = -1; // the run's peak resident memory, -1 when peak_of wrote none
};

// Runs quillet with its arguments in the folder, on the machine of its machine.toml, through
// peak_of under an address space of `limit_kib` (0: none).
CountedRun run_counted(const fs::path& folder, const std::vector<std::string>& args,
                       long limit_kib = address_limit_kib) {
    RunOptions options;
    options.folder = folder;
    options.env["QUILLET_MACHINE"] = (folder / "machine.toml").string();
    options.program = "/bin/sh";
    std::string command = limit_kib > 0 ? "ulimit -v " + std::to_string(limit_kib) + " && " : "";
    command += "exec '" QUILLET_PEAK_OF "' peak.txt '" QUILLET_BINARY "'";
    for (const std::string& arg : args) {
        command += " '" + arg + "'";
    }
    fs::remove(folder / "peak.txt");
    CountedRun run;
    run.result = run_quillet({"-c", command}, options);
    std::ifstream peak(folder / "peak.txt");
    peak >> run.peak_kib;
    return run;
}

// A sanitizer's build reserves its shadow memory: no small limit holds it, and its peak is its
// own, not the program's.
bool counts_hold(const fs::path& folder) {
    write_file(folder / "machine.toml", "");
    return run_counted(folder, {"--version"}, 256 * 1024).result.status == 0;
}

void put32(std::string& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<char>(value >> 8 * i);
    }
}

// Writes `start` as the file's first bytes and `tail` as its last, so that it is `length` bytes
// long, a hole that reads as zeros between them.
void write_sparse(const fs::path& path, const std::string& start, uint64_t length,
                  const std::string& tail = "") {
    write_file(path, start);
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(length - tail.size())), 0);
    std::ofstream file(path, std::ios::binary | std::ios::app);
    file << tail;
}

using CaptureMemory = InFolder<>;

// An SCP file of track 0.0 alone, one revolution of `count` flux words, the file as long as the
// claim: a sparse hole of words 0000h.
void write_scp_claim(const fs::path& path, uint32_t count) {
    std::string start(0x10 + 4 * 168, '\0');
    start.replace(0, 3, "SCP");
    start[5] = 1;    // one revolution
    start[8] = 0x01; // index-cued
    put32(start, 0x10, static_cast<uint32_t>(start.size()));
    std::string track = "TRK";
    track += '\0';
    track.resize(16, '\0');
    put32(track, 4, 8'000'000); // 200 ms
    put32(track, 8, count);
    put32(track, 12, 16);
    start += track;
    write_sparse(path, start, start.size() + 2 * uint64_t{count});
}

// Revolutions claimed at 64 MiB, 1 GiB and 8 GiB of flux words: each refused when the machine
// loads, in a few MiB, where the claim was once followed (198 MiB, 1.05 GiB, 8 GiB).
TEST_F(CaptureMemory, ScpRevolutionClaimingMoreThanADiskHoldsIsRefusedInLittleMemory) {
    if (!counts_hold(folder)) {
        GTEST_SKIP() << "the program does not start under a small address space (a sanitizer "
                        "build reserves its shadow memory)";
    }
    write_file(folder / "machine.toml", "[unit.0]\ndisk = \"big.scp\"\n");
    for (const uint32_t count : {32u << 20, 512u << 20, 0xFFFF'FFFFu}) {
        SCOPED_TRACE(count);
        write_scp_claim(folder / "big.scp", count);
        CountedRun run = run_counted(folder, {"V", "A:", "out.dsk", "/AT"});
        EXPECT_EQ(run.result.status, 1);
        EXPECT_EQ(run.result.err,
                  "quillet: machine description " + (folder / "machine.toml").string() +
                      ":2: unit.0.disk \"big.scp\" claims " + std::to_string(count) +
                      " flux words for revolution 1 of track 0.0, more than any revolution "
                      "holds (500000)\n");
        EXPECT_GT(run.peak_kib, 0);
        EXPECT_LT(run.peak_kib, peak_bound_kib);
        EXPECT_FALSE(fs::exists(folder / "out.dsk"));
    }
}

// A KryoFlux stream of one revolution of 60 MiB of flux (a sparse hole of two-byte flux codes
// 00h 00h between two index pulses): the revolution is refused at the track's read once it
// passes what any revolution holds, told once, in a few MiB where it once took 264 MiB.
TEST_F(CaptureMemory, KryofluxRevolutionOfMoreFluxThanADiskHoldsIsRefusedInLittleMemory) {
    if (!counts_hold(folder)) {
        GTEST_SKIP() << "the program does not start under a small address space (a sanitizer "
                        "build reserves its shadow memory)";
    }
    constexpr uint32_t flux_bytes = 60u << 20;
    std::string index(16, '\0');
    index[0] = 0x0D;
    index[1] = 0x02;
    index[2] = 12;
    std::string last_index = index;
    put32(last_index, 4, flux_bytes);
    std::string end(12, '\0');
    end[0] = 0x0D;
    end[1] = 0x03;
    end[2] = 8;
    put32(end, 4, flux_bytes);
    const std::string tail = last_index + end + "\x0D\x0D\x0D\x0D";
    write_sparse(folder / "track00.0.raw", index, index.size() + flux_bytes + tail.size(), tail);
    write_file(folder / "machine.toml", "[unit.0]\ndisk = \"track00.0.raw\"\n");
    CountedRun run = run_counted(folder, {"V", "A:", "out.dsk", "/AT"});
    const std::string line = "has a stream track00.0.raw that holds a revolution of more than "
                             "500000 flux transitions, more than any revolution holds\n";
    const size_t at = run.result.err.find(line);
    EXPECT_NE(at, std::string::npos) << run.result.err;
    EXPECT_EQ(run.result.err.find(line, at + 1), std::string::npos) << run.result.err;
    EXPECT_GT(run.peak_kib, 0);
    EXPECT_LT(run.peak_kib, peak_bound_kib);
}

// A stream of 8 GiB (sparse, ending as a stream does) is longer than its 32-bit positions count:
// refused when the machine loads, without walking its bytes.
TEST_F(CaptureMemory, KryofluxStreamLongerThanItsPositionsCountIsRefusedAtLoad) {
    if (!counts_hold(folder)) {
        GTEST_SKIP() << "the program does not start under a small address space (a sanitizer "
                        "build reserves its shadow memory)";
    }
    std::string index(16, '\0');
    index[0] = 0x0D;
    index[1] = 0x02;
    index[2] = 12;
    write_sparse(folder / "track00.0.raw", index, uint64_t{8} << 30, "\x0D\x0D\x0D\x0D");
    write_file(folder / "machine.toml", "[unit.0]\ndisk = \"track00.0.raw\"\n");
    CountedRun run = run_counted(folder, {"V", "A:", "out.dsk", "/AT"});
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.result.err, "quillet: machine description " + (folder / "machine.toml").string() +
                                  ":2: unit.0.disk \"track00.0.raw\" belongs to a stream set whose "
                                  "track00.0.raw is 8589934592 bytes long, more than a stream's "
                                  "32-bit positions count\n");
    EXPECT_LT(run.peak_kib, peak_bound_kib);
}

// The most a track of an SCP file can make a read hold: 255 revolutions (all its header can
// count), each of as much flux as any revolution holds (500,000 words of 2 us, as dense as cells
// come), all pointing at the same flux, as the format's offsets allow. The read takes 64 of
// them and says so once; where every revolution was taken, the read took 45 MiB.
TEST_F(CaptureMemory, ScpTrackOfTheMostFluxItCanClaimIsReadInLittleMemory) {
    if (!counts_hold(folder)) {
        GTEST_SKIP() << "the program does not start under a small address space (a sanitizer "
                        "build reserves its shadow memory)";
    }
    constexpr uint32_t count = 500'000;
    std::string start(0x10 + 4 * 168, '\0');
    start.replace(0, 3, "SCP");
    start[5] = static_cast<char>(255);
    start[8] = 0x01; // index-cued
    put32(start, 0x10, static_cast<uint32_t>(start.size()));
    std::string track = "TRK";
    track += '\0';
    track.resize(4 + 12 * 255, '\0');
    for (size_t r = 0; r < 255; ++r) {
        put32(track, 4 + 12 * r, 8'000'000); // 200 ms
        put32(track, 8 + 12 * r, count);
        put32(track, 12 + 12 * r, static_cast<uint32_t>(track.size()));
    }
    std::string words;
    for (uint32_t i = 0; i < count; ++i) {
        words += '\x00';
        words += '\x50'; // 80 x 25 ns
    }
    write_file(folder / "dense.scp", start + track + words);
    write_file(folder / "machine.toml", "[unit.0]\ndisk = \"dense.scp\"\n");
    CountedRun run = run_counted(folder, {"V", "A:", "out.dsk", "/AT"});
    const std::string line = "dense.scp: it holds 255 revolutions a track; the first 64 of each "
                             "track are read\n";
    EXPECT_EQ(run.result.err.find(line), run.result.err.rfind(line)) << run.result.err;
    EXPECT_NE(run.result.err.find(line), std::string::npos) << run.result.err;
    EXPECT_GT(run.peak_kib, 0);
    EXPECT_LT(run.peak_kib, peak_bound_kib);
}

// A whole sound disk as SCP and KryoFlux captures, 2 revolutions a track, is copied as before,
// in a few MiB.
TEST_F(CaptureMemory, SoundCapturesAreCopiedInLittleMemory) {
    if (!counts_hold(folder)) {
        GTEST_SKIP() << "the program does not start under a small address space (a sanitizer "
                        "build reserves its shadow memory)";
    }
    const std::string disk = patterned_disk(9, 11);
    const std::vector<uint8_t> image(disk.begin(), disk.end());
    for (const CaptureFormat format : {CaptureFormat::scp, CaptureFormat::kryoflux}) {
        SCOPED_TRACE(format_name(format));
        const fs::path capture = folder / format_name(format);
        fs::create_directory(capture);
        const std::string path =
            write_capture(format, capture, tracks_of_image(image, 9), ordinary_drive(3), 2);
        write_file(folder / "machine.toml", "[unit.0]\ndisk = \"" + path + "\"\n");
        CountedRun run = run_counted(folder, {"V", "A:", "out.dsk", "/AT"});
        EXPECT_EQ(run.result.status, 0) << run.result.err;
        EXPECT_SAME_BYTES(read_file(folder / "out.dsk"), disk);
        EXPECT_GT(run.peak_kib, 0);
        EXPECT_LT(run.peak_kib, peak_bound_kib);
    }
}

} // namespace
