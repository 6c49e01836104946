// How a D88 image is checked before a command touches anything: every header is read from the
// file once, in a few large reads, and none of the file is mapped (a mapping costs a fault and an
// unmap for each page, and a file cut short by another program meanwhile kills the process that
// maps it at its first touch beyond the end, where a read only comes back short). The headers
// kept from that read are the ones a write of several sectors in one piece writes back between
// them, so they must be the file's own, byte for byte.

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/blackbox_machine.h"
#include "tests/support/d88_writer.h"
#include "tests/support/folder_test.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"
#include "tests/support/syscall_trace.h"

namespace {

namespace fs = std::filesystem;

using D88Check = InFolder<>;

// The listing of the drives opens the disk, which checks it, and reads none of its sectors.
TEST_F(D88Check, ReadsTheFileOnceInFewReadsAndMapsNone) {
    std::string image = d88_bytes(d88_from_raw(patterned_disk(9, 1), 80, 2, 9));
    write_file(folder / "disk.d88", image);
    TracedRun run =
        run_quillet_traced({"--drives"}, machine_in(folder, "[unit.0]\ndisk = \"disk.d88\"\n"));
    if (run.refused) {
        GTEST_SKIP() << "this system lets no process trace its child";
    }
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    ASSERT_NE(run.result.out.find("D88 image"), std::string::npos) << run.result.out;
    std::string disk = fs::canonical(folder / "disk.d88").string();
    int reads = 0;
    long bytes = 0;
    for (const TracedCall& call : run.calls) {
        EXPECT_FALSE(call.name == "mmap" && call.file == disk) << shown_calls(run.calls);
        bool read = call.name == "read" || call.name == "pread64" || call.name == "readv" ||
                    call.name == "preadv";
        if (read && call.file == disk && call.result > 0) {
            ++reads;
            bytes += call.result;
        }
    }
    // Nearly all of the file, since the headers lie on every page of it (the data after the last
    // header a read holds need not be read); and once: the first look at the header comes on top.
    long size = static_cast<long>(image.size());
    EXPECT_GE(bytes, size * 9 / 10) << shown_calls(run.calls);
    EXPECT_LE(bytes, size + 4096) << shown_calls(run.calls);
    // 761,008 bytes: a read for each header (1,440) or each page (186) would be far more.
    EXPECT_LE(reads, 16) << shown_calls(run.calls);
}

// R writes each run of sectors in one piece, the headers between them included: the file
// afterwards is the D88 image of the disk written, every header as the file had it.
class D88WriteBack : public InFolder<testing::TestWithParam<std::string>> {};

TEST_P(D88WriteBack, KeepsEverySectorHeader) {
    write_file(folder / "disk.d88", d88_bytes(d88_from_raw(patterned_disk(9, 1), 80, 2, 9)));
    std::string source = patterned_disk(9, 2);
    write_file(folder / "file.dsk", source);
    std::vector<std::string> args = {"R", "file.dsk", "A:"};
    if (!GetParam().empty()) {
        args.push_back(GetParam());
    }
    RunResult run = run_quillet(args, machine_in(folder, "[unit.0]\ndisk = \"disk.d88\"\n"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_SAME_BYTES(read_file(folder / "disk.d88"), d88_bytes(d88_from_raw(source, 80, 2, 9)));
}

INSTANTIATE_TEST_SUITE_P(Paths, D88WriteBack, testing::Values("", "/98", "/AT"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return info.param.empty() ? std::string("dos") : info.param.substr(1);
                         });

} // namespace
