// Images made by N are ordinary FAT12 file systems: mtools lists, stores and reads back files on
// them, and fsck.fat finds nothing wrong, for both 2DD formats.

#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

#include "tests/support/blackbox_machine.h"
#include "tests/support/folder_test.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

// A file with every byte value, the line and end-of-file bytes among them, over several
// clusters.
std::string binary_content() {
    std::string content;
    for (int i = 0; i < 5000; ++i) {
        content.push_back(static_cast<char>((i * 37) & 0xFF));
    }
    return content;
}

struct ToolCase {
    std::string option;
    int sectors_per_track;
    size_t image_bytes;
};

void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.option; }

class WithMtools : public InFolder<testing::TestWithParam<ToolCase>> {};

TEST_P(WithMtools, NewImageIsAnEmptyFat12FileSystem) {
    const ToolCase& c = GetParam();
    write_file(folder / "boot.bsc", boot_sector_with_extended_record(c.sectors_per_track));
    RunResult made = run_quillet({"N", "boot.bsc", "new.dsk", c.option}, machine_in(folder, ""));
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_EQ(file_size_or_missing(folder / "new.dsk"), static_cast<long>(c.image_bytes));

    ToolResult check = run_tool(folder, "fsck.fat -n new.dsk");
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("0 files"), std::string::npos) << check.output;

    ToolResult listing = run_tool(folder, "mdir -i new.dsk ::");
    EXPECT_EQ(listing.status, 0) << listing.output;
    EXPECT_NE(listing.output.find("No files"), std::string::npos) << listing.output;

    write_file(folder / "GAME.BIN", binary_content());
    ToolResult put = run_tool(folder, "mcopy -i new.dsk GAME.BIN ::");
    EXPECT_EQ(put.status, 0) << put.output;
    ToolResult got = run_tool(folder, "mcopy -n -i new.dsk ::GAME.BIN back.bin");
    EXPECT_EQ(got.status, 0) << got.output;
    EXPECT_SAME_BYTES(read_file(folder / "back.bin"), binary_content());

    ToolResult after = run_tool(folder, "fsck.fat -n new.dsk");
    EXPECT_EQ(after.status, 0) << after.output;
    EXPECT_NE(after.output.find("1 files"), std::string::npos) << after.output;
}

INSTANTIATE_TEST_SUITE_P(Formats, WithMtools,
                         testing::Values(ToolCase{"/M29", 9, disk_bytes_9},
                                         ToolCase{"/M28", 8, disk_bytes_8}),
                         [](const testing::TestParamInfo<ToolCase>& info) {
                             return info.param.option.substr(1);
                         });

} // namespace
