// Images made by N are ordinary FAT12 file systems: mtools lists, stores and reads back files on
// them, and fsck.fat finds nothing wrong, for both 2DD formats. Disks that mtools formats in
// each MSX format it can make, copied by V on every path, are images mtools reads whole.

#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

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

struct MformatCase {
    std::string title;
    std::string mformat; // the geometry options of mformat
    int cylinders;
    int heads;
    int sectors_per_track;
};

void PrintTo(const MformatCase& c, std::ostream* os) { *os << c.title; }

class MtoolsDisk : public InFolder<testing::TestWithParam<MformatCase>> {};

// A disk mformat made, with a file mcopy put on it, in drive A: V through DOS, /98 and /AT
// gives the very image, and mtools lists and reads the file from what V made.
TEST_P(MtoolsDisk, VOfADiskMtoolsFormattedIsReadByMtools) {
    const MformatCase& c = GetParam();
    ToolResult formatted = run_tool(folder, "mformat -C -i disk.dsk " + c.mformat + " ::");
    ASSERT_EQ(formatted.status, 0) << formatted.output;
    write_file(folder / "GAME.BIN", binary_content());
    ToolResult put = run_tool(folder, "mcopy -i disk.dsk GAME.BIN ::");
    ASSERT_EQ(put.status, 0) << put.output;
    std::string disk = read_file(folder / "disk.dsk");
    ASSERT_EQ(disk.size(), static_cast<size_t>(c.cylinders * c.heads * c.sectors_per_track) * 512);
    RunOptions options = machine_in(
        folder, "[unit.0]\ndisk = \"disk.dsk\"\ngeometry = [" + std::to_string(c.cylinders) + ", " +
                    std::to_string(c.heads) + ", " + std::to_string(c.sectors_per_track) + "]\n");
    for (const std::string option : {"", "/98", "/AT"}) {
        fs::remove(folder / "game.dsk");
        std::vector<std::string> args = {"V", "A:", "game.dsk"};
        if (!option.empty()) {
            args.push_back(option);
        }
        RunResult copied = run_quillet(args, options);
        ASSERT_EQ(copied.status, 0) << option << ": " << copied.err;
        EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), disk) << option;
        ToolResult listing = run_tool(folder, "mdir -i game.dsk ::");
        EXPECT_EQ(listing.status, 0) << listing.output;
        EXPECT_NE(listing.output.find("GAME     BIN"), std::string::npos) << listing.output;
        fs::remove(folder / "back.bin");
        ToolResult got = run_tool(folder, "mcopy -n -i game.dsk ::GAME.BIN back.bin");
        EXPECT_EQ(got.status, 0) << got.output;
        EXPECT_SAME_BYTES(read_file(folder / "back.bin"), binary_content()) << option;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, MtoolsDisk,
    testing::Values(MformatCase{"f_160", "-f 160", 40, 1, 8},
                    MformatCase{"f_180", "-f 180", 40, 1, 9},
                    MformatCase{"f_320", "-f 320", 40, 2, 8},
                    MformatCase{"f_360", "-f 360", 40, 2, 9},
                    MformatCase{"f_720", "-f 720", 80, 2, 9},
                    MformatCase{"one_dd_9", "-t 80 -h 1 -s 9 -m 0xf8", 80, 1, 9},
                    MformatCase{"one_dd_8", "-t 80 -h 1 -s 8 -m 0xfa", 80, 1, 8},
                    MformatCase{"two_dd_8", "-t 80 -h 2 -s 8 -m 0xfb", 80, 2, 8}),
    [](const testing::TestParamInfo<MformatCase>& info) { return info.param.title; });

} // namespace
