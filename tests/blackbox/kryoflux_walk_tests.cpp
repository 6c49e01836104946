// A KryoFlux stream is walked once at each read of its track: its out-of-band blocks and its
// flux in one pass. The built program copies a set traced (syscall_trace.h), and the bytes it
// reads of each stream are counted against the stream's size.

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "tests/flux/fixtures/capture_files.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/folder_test.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"
#include "tests/support/syscall_trace.h"

namespace {

namespace fs = std::filesystem;

using KryofluxWalk = InFolder<>;

// V reads each stream once whole (track 0 twice: once when the capture's rate is measured,
// once for its sectors), and a few bytes more to recognise the set and check its files' ends;
// a walk of each stream twice would read it twice over.
TEST_F(KryofluxWalk, EachReadOfATrackReadsItsStreamOnce) {
    const std::string disk = patterned_disk(9, 31);
    std::vector<TrackToWrite> tracks =
        tracks_of_image(std::vector<uint8_t>(disk.begin(), disk.end()), 9);
    const std::string path =
        write_capture(CaptureFormat::kryoflux, folder, tracks, ordinary_drive(7), 3);
    RunOptions options;
    options.folder = folder;
    options.env["QUILLET_DRIVE_A"] = path;
    TracedRun run = run_quillet_traced({"V", "A:", "out.dsk"}, options);
    if (run.refused) {
        GTEST_SKIP() << "this system lets no process trace its child";
    }
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_SAME_BYTES(read_file(folder / "out.dsk"), disk);
    std::map<std::string, long> read_of;
    for (const TracedCall& call : run.calls) {
        const bool read = call.name == "read" || call.name == "pread64" || call.name == "readv" ||
                          call.name == "preadv";
        if (read && call.result > 0) {
            read_of[call.file] += call.result;
        }
    }
    int streams = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".raw") {
            continue;
        }
        ++streams;
        const std::string file = fs::absolute(entry.path()).lexically_normal().string();
        const long size = static_cast<long>(fs::file_size(entry.path()));
        const long reads_whole = entry.path().filename() == "track00.0.raw" ? 2 : 1;
        SCOPED_TRACE(file);
        EXPECT_GE(read_of[file], reads_whole * size);
        EXPECT_LT(read_of[file], reads_whole * size + 8192);
    }
    EXPECT_EQ(streams, 160);
}

} // namespace
