// openMSX, the MSX emulator, as the client of the images quillet writes: the disks of these tests
// are made by mtools with known files on them, and openMSX's own disk tools (its virtual drive
// and diskmanipulator) must list those files and export them byte for byte from what V copied
// and from what R wrote back (from a raw image or a D88 one); in the new empty images of M and N
// openMSX must find an empty, writable file system of the format's size, and what it writes
// there mtools must read back. Each test is skipped, with the reason, without openMSX.

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/blackbox_machine.h"
#include "tests/support/d88_writer.h"
#include "tests/support/folder_test.h"
#include "tests/support/openmsx_run.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

// An MSX disk format: 80 cylinders of `heads` tracks of `sectors` sectors of 512 bytes, laid out
// as MSX-DOS formats it (1 boot sector, 2 FATs of `fat_sectors`, 112 root entries in 7 sectors,
// clusters of 2 sectors).
struct Format {
    std::string option; // quillet's /M option for it
    int heads;
    int sectors;
    int fat_sectors;
    std::string title;

    int total_sectors() const { return 80 * heads * sectors; }
    size_t image_bytes() const { return static_cast<size_t>(total_sectors()) * 512; }
    // The bytes of the data area: every cluster after the boot sector, FATs and root folder.
    size_t capacity_bytes() const {
        return static_cast<size_t>((total_sectors() - 1 - 2 * fat_sectors - 7) / 2) * 1024;
    }
};

const Format two_dd_9{"/M29", 2, 9, 3, "2dd_9"};
const Format two_dd_8{"/M28", 2, 8, 2, "2dd_8"};
const Format one_dd_9{"/M19", 1, 9, 2, "1dd_9"};
const Format one_dd_8{"/M18", 1, 8, 1, "1dd_8"};

void PrintTo(const Format& f, std::ostream* os) { *os << f.title; }

// A file the test puts on a disk: its MSX path and its bytes.
struct DiskFile {
    std::string path;
    std::string bytes;
};

// Every byte value, the line and end-of-file bytes among them, over many clusters: a long FAT
// chain.
std::string game_bytes() {
    std::string bytes;
    for (int i = 0; i < 40000; ++i) {
        bytes.push_back(static_cast<char>((i * 37 + i / 256) & 0xFF));
    }
    return bytes;
}

// The files of the disks the copies start from, in the order they are put on the disk; the
// folder BASIC is made after the root's two files.
std::vector<DiskFile> game_files() {
    return {{"README.TXT", "An MSX disk read by openMSX.\r\nSecond line.\r\n\x1A"},
            {"GAME.BIN", game_bytes()},
            {"BASIC/HELLO.BAS", "10 PRINT \"HELLO\"\r\n20 GOTO 10\r\n"}};
}

// What openMSX must list for those files: the root, then the folder BASIC.
const std::vector<MsxListed> game_root = {
    {"README.TXT", false}, {"GAME.BIN", false}, {"BASIC", true}};
const std::vector<MsxListed> game_basic = {{".", true}, {"..", true}, {"HELLO.BAS", false}};

std::map<std::string, std::string> by_path(const std::vector<DiskFile>& files) {
    std::map<std::string, std::string> map;
    for (const DiskFile& file : files) {
        map[file.path] = file.bytes;
    }
    return map;
}

// Makes `image` in folder an empty disk of the format with mformat.
void mtools_format(const fs::path& folder, const std::string& image, const Format& format) {
    ToolResult made =
        run_tool(folder, "mformat -C -i " + image + " -t 80 -h " + std::to_string(format.heads) +
                             " -n " + std::to_string(format.sectors) + " -c 2 -r 7 ::");
    ASSERT_EQ(made.status, 0) << made.output;
}

// Makes `image` in folder a disk of the format with mformat and puts the files on it with mcopy
// (and mmd for their folders).
void mtools_disk(const fs::path& folder, const std::string& image, const Format& format,
                 const std::vector<DiskFile>& files) {
    mtools_format(folder, image, format);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    fs::path put = folder / ("put-" + image);
    std::set<fs::path> msx_folders;
    for (const DiskFile& file : files) {
        fs::path host = put / file.path;
        fs::create_directories(host.parent_path());
        write_file(host, file.bytes);
        fs::path msx_folder = fs::path(file.path).parent_path();
        if (!msx_folder.empty() && msx_folders.insert(msx_folder).second) {
            ToolResult made = run_tool(folder, "mmd -i " + image + " ::" + msx_folder.string());
            ASSERT_EQ(made.status, 0) << made.output;
        }
        ToolResult copied =
            run_tool(folder, "mcopy -i " + image + " '" + host.string() + "' ::" + file.path);
        ASSERT_EQ(copied.status, 0) << copied.output;
    }
}

// The entries openMSX lists in an image's folder ("" for the root).
std::vector<MsxListed> openmsx_listing(const fs::path& folder, const fs::path& image,
                                       const std::string& msx_folder = "") {
    OpenMsxReply reply = run_openmsx(folder, attach_image(image, msx_folder) +
                                                 "diskmanipulator dir virtual_drive\n");
    EXPECT_EQ(reply.status, 0) << reply.result << "\n" << reply.log;
    return msx_listing(reply.result);
}

// The files openMSX exports from an image, by their upper-case path.
std::map<std::string, std::string> openmsx_export(const fs::path& folder, const fs::path& image) {
    static int count = 0;
    fs::path target = folder / ("exported-" + std::to_string(++count));
    fs::create_directories(target);
    OpenMsxReply reply = run_openmsx(folder, attach_image(image) + "diskmanipulator export " +
                                                 "virtual_drive " + tcl_word(target) + "\n");
    EXPECT_EQ(reply.status, 0) << reply.result << "\n" << reply.log;
    return files_under(target);
}

// openMSX lists the game files in the image and exports them byte for byte.
void expect_game_files(const fs::path& folder, const fs::path& image) {
    EXPECT_EQ(openmsx_listing(folder, image), game_root);
    EXPECT_EQ(openmsx_listing(folder, image, "BASIC"), game_basic);
    std::map<std::string, std::string> exported = openmsx_export(folder, image);
    std::map<std::string, std::string> put = by_path(game_files());
    EXPECT_EQ(exported.size(), put.size());
    for (const auto& [path, bytes] : put) {
        EXPECT_TRUE(exported.count(path)) << path << " was not exported";
        EXPECT_SAME_BYTES(exported[path], bytes) << path;
    }
}

class WithOpenMsx : public InFolder<> {
  protected:
    void SetUp() override {
        InFolder::SetUp();
        std::string missing = openmsx_missing();
        if (!missing.empty()) {
            GTEST_SKIP() << missing;
        }
    }
};

const std::string drive_a = "[unit.0]\ndisk = \"disk.dsk\"\n";

// The ways V and R reach the disk: DOS, the PC-98 DISK-BIOS, the PC/AT BIOS.
const auto all_ways = testing::Values(std::string(), std::string("/98"), std::string("/AT"));

std::string way_name(const std::string& way) { return way.empty() ? "dos" : way.substr(1); }

using DiskCase = std::tuple<Format, std::string>; // a format and a way

std::string case_name(const testing::TestParamInfo<DiskCase>& info) {
    return std::get<0>(info.param).title + "_" + way_name(std::get<1>(info.param));
}

std::vector<std::string> with_way(std::vector<std::string> args, const std::string& way) {
    if (!way.empty()) {
        args.push_back(way);
    }
    return args;
}

class ReadByOpenMsx : public WithOpenMsx, public testing::WithParamInterface<DiskCase> {};

// A disk copied with V: openMSX finds in the file the files mtools put on the disk.
TEST_P(ReadByOpenMsx, CopiedDiskHoldsItsFiles) {
    const auto& [format, way] = GetParam();
    mtools_disk(folder, "disk.dsk", format, game_files());
    ASSERT_FALSE(HasFatalFailure());
    RunResult copied =
        run_quillet(with_way({"V", "A:", "game.dsk"}, way), machine_in(folder, drive_a));
    ASSERT_EQ(copied.status, 0) << copied.err;
    ASSERT_EQ(file_size_or_missing(folder / "game.dsk"), static_cast<long>(format.image_bytes()));
    expect_game_files(folder, folder / "game.dsk");
}

// A disk copied with V into a DMK: openMSX takes the DMK, lists the files mtools put on the disk
// and exports them byte for byte.
TEST_P(ReadByOpenMsx, CopiedIntoDmkHoldsItsFiles) {
    const auto& [format, way] = GetParam();
    mtools_disk(folder, "disk.dsk", format, game_files());
    ASSERT_FALSE(HasFatalFailure());
    RunResult copied =
        run_quillet(with_way({"V", "A:", "game.dmk"}, way), machine_in(folder, drive_a));
    ASSERT_EQ(copied.status, 0) << copied.err;
    // A DMK, not a plain image under that name: its header, 80 cylinders of 2 sides of 1900h.
    const std::string dmk = read_file(folder / "game.dmk");
    ASSERT_EQ(dmk.size(), 16u + 80 * 2 * 0x1900);
    EXPECT_EQ(dmk.substr(0, 5), std::string("\x00\x50\x00\x19\x00", 5));
    expect_game_files(folder, folder / "game.dmk");
}

// A file written back with R onto a disk that held other files: openMSX reads the disk as it
// reads the file.
TEST_P(ReadByOpenMsx, WrittenBackDiskReadsAsItsFile) {
    const auto& [format, way] = GetParam();
    mtools_disk(folder, "game.dsk", format, game_files());
    mtools_disk(folder, "disk.dsk", format, {{"OLD.TXT", "Overwritten.\r\n"}});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(openmsx_listing(folder, folder / "disk.dsk"),
              (std::vector<MsxListed>{{"OLD.TXT", false}}));
    RunResult written =
        run_quillet(with_way({"R", "game.dsk", "A:"}, way), machine_in(folder, drive_a));
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(openmsx_listing(folder, folder / "disk.dsk"),
              openmsx_listing(folder, folder / "game.dsk"));
    expect_game_files(folder, folder / "disk.dsk");
}

// The tracks of a D88 image as a disk's are often recorded: sectors 1, 3, 5, ... then 2, 4, ...
D88Disk interleaved(D88Disk disk) {
    for (std::vector<D88Sector>& track : disk.tracks) {
        std::vector<D88Sector> odd, even;
        for (const D88Sector& sector : track) {
            (sector.r % 2 == 1 ? odd : even).push_back(sector);
        }
        odd.insert(odd.end(), even.begin(), even.end());
        track = odd;
    }
    return disk;
}

// A D88 image of an mtools disk written back with R: openMSX reads the disk's files.
TEST_P(ReadByOpenMsx, WrittenBackD88ImageHoldsItsFiles) {
    const auto& [format, way] = GetParam();
    mtools_disk(folder, "game.dsk", format, game_files());
    mtools_format(folder, "disk.dsk", format);
    ASSERT_FALSE(HasFatalFailure());
    write_file(folder / "game.d88",
               d88_bytes(interleaved(d88_from_raw(read_file(folder / "game.dsk"), 80, format.heads,
                                                  format.sectors))));
    fs::remove(folder / "game.dsk");
    RunResult written =
        run_quillet(with_way({"R", "game.d88", "A:"}, way), machine_in(folder, drive_a));
    ASSERT_EQ(written.status, 0) << written.err;
    expect_game_files(folder, folder / "disk.dsk");
}

INSTANTIATE_TEST_SUITE_P(Disks, ReadByOpenMsx,
                         testing::Combine(testing::Values(two_dd_9, two_dd_8), all_ways),
                         case_name);

// A disk of each MSX format, formatted by mformat (with the media byte of the format) and given
// files by mcopy, copied by V on every way: openMSX finds the files in the file V made.
struct EveryFormatDisk {
    std::string title;
    std::string mformat; // mformat's options for the format
    int cylinders;
    int heads;
    int sectors;
};

void PrintTo(const EveryFormatDisk& f, std::ostream* os) { *os << f.title; }

using EveryFormatCase = std::tuple<EveryFormatDisk, std::string>; // a format and a way

class EveryFormatInOpenMsx : public WithOpenMsx,
                             public testing::WithParamInterface<EveryFormatCase> {};

TEST_P(EveryFormatInOpenMsx, CopiedDiskHoldsItsFiles) {
    const auto& [format, way] = GetParam();
    ToolResult made = run_tool(folder, "mformat -C -i disk.dsk " + format.mformat + " ::");
    ASSERT_EQ(made.status, 0) << made.output;
    for (const DiskFile& file : game_files()) {
        fs::path host = folder / "put" / file.path;
        fs::create_directories(host.parent_path());
        write_file(host, file.bytes);
        fs::path msx_folder = fs::path(file.path).parent_path();
        if (!msx_folder.empty()) {
            run_tool(folder, "mmd -D s -i disk.dsk ::" + msx_folder.string());
        }
        ToolResult copied =
            run_tool(folder, "mcopy -i disk.dsk '" + host.string() + "' ::" + file.path);
        ASSERT_EQ(copied.status, 0) << copied.output;
    }
    std::string geometry = "geometry = [" + std::to_string(format.cylinders) + ", " +
                           std::to_string(format.heads) + ", " + std::to_string(format.sectors) +
                           "]\n";
    RunResult copied =
        run_quillet(with_way({"V", "A:", "game.dsk"}, way), machine_in(folder, drive_a + geometry));
    ASSERT_EQ(copied.status, 0) << copied.err;
    ASSERT_EQ(file_size_or_missing(folder / "game.dsk"),
              static_cast<long>(format.cylinders * format.heads * format.sectors) * 512);
    expect_game_files(folder, folder / "game.dsk");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, EveryFormatInOpenMsx,
    testing::Combine(testing::Values(EveryFormatDisk{"1dd_9", "-t 80 -h 1 -s 9 -m 0xf8", 80, 1, 9},
                                     EveryFormatDisk{"1dd_8", "-t 80 -h 1 -s 8 -m 0xfa", 80, 1, 8},
                                     EveryFormatDisk{"1d_9", "-f 180", 40, 1, 9},
                                     EveryFormatDisk{"2d_9", "-f 360", 40, 2, 9},
                                     EveryFormatDisk{"1d_8", "-f 160", 40, 1, 8},
                                     EveryFormatDisk{"2d_8", "-f 320", 40, 2, 8}),
                     all_ways),
    [](const testing::TestParamInfo<EveryFormatCase>& info) {
        return std::get<0>(info.param).title + "_" + way_name(std::get<1>(info.param));
    });

// A new empty image: the command that makes it (N from a boot sector file, M from a drive's
// disk), the format it is made in and the format of the disk its boot sector comes from.
struct NewImageCase {
    std::string title;
    std::string command; // "N" or "M"
    Format format;
    Format source;
};

void PrintTo(const NewImageCase& c, std::ostream* os) { *os << c.title; }

class NewImageInOpenMsx : public WithOpenMsx, public testing::WithParamInterface<NewImageCase> {};

// Gives an mformat disk's boot sector the FAT size MSX-DOS gives the format: mformat makes the
// FATs of a 1DD 8-sector disk 2 sectors long where MSX-DOS makes them 1 (and ignores -L 1).
void give_msx_fat_size(const fs::path& image, const Format& format) {
    std::string bytes = read_file(image);
    bytes[0x16] = static_cast<char>(format.fat_sectors);
    write_file(image, bytes);
}

TEST_P(NewImageInOpenMsx, IsAnEmptyWritableDiskOfItsFormat) {
    const NewImageCase& c = GetParam();
    const Format& format = c.format;
    // N's source is an empty disk's boot sector; M's drive holds a disk with files, of which M
    // takes only the boot sector (the only sector the FAT size is changed in).
    mtools_disk(folder, "disk.dsk", c.source,
                c.command == "M" ? game_files() : std::vector<DiskFile>{});
    ASSERT_FALSE(HasFatalFailure());
    give_msx_fat_size(folder / "disk.dsk", c.source);
    RunResult made;
    if (c.command == "N") {
        write_file(folder / "boot.bsc", read_file(folder / "disk.dsk").substr(0, 512));
        made = run_quillet({"N", "boot.bsc", "new.dsk", format.option}, machine_in(folder, ""));
    } else {
        made = run_quillet({"M", "A:", "new.dsk", format.option}, machine_in(folder, drive_a));
    }
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_EQ(file_size_or_missing(folder / "new.dsk"), static_cast<long>(format.image_bytes()));
    EXPECT_EQ(openmsx_listing(folder, folder / "new.dsk"), std::vector<MsxListed>{});

    std::string full(format.capacity_bytes(), '\0');
    for (size_t i = 0; i < full.size(); ++i) {
        full[i] = static_cast<char>((i * 131 + i / 1024) & 0xFF);
    }
    write_file(folder / "FULL.BIN", full);
    write_file(folder / "OVER.BIN", full + "!");
    fs::copy_file(folder / "new.dsk", folder / "over.dsk");

    OpenMsxReply over = run_openmsx(folder, attach_image(folder / "over.dsk") +
                                                "diskmanipulator import virtual_drive " +
                                                tcl_word(folder / "OVER.BIN") + "\n");
    EXPECT_EQ(over.status, 2) << over.log;
    EXPECT_NE(over.result.find("Disk full"), std::string::npos) << over.result;

    OpenMsxReply stored = run_openmsx(folder, attach_image(folder / "new.dsk") +
                                                  "diskmanipulator import virtual_drive " +
                                                  tcl_word(folder / "FULL.BIN") + "\n");
    ASSERT_EQ(stored.status, 0) << stored.result << "\n" << stored.log;
    EXPECT_EQ(openmsx_listing(folder, folder / "new.dsk"),
              (std::vector<MsxListed>{{"FULL.BIN", false}}));
    std::map<std::string, std::string> exported = openmsx_export(folder, folder / "new.dsk");
    EXPECT_EQ(exported.size(), 1u);
    EXPECT_SAME_BYTES(exported["FULL.BIN"], full);

    ToolResult listing = run_tool(folder, "mdir -i new.dsk ::");
    EXPECT_EQ(listing.status, 0) << listing.output;
    EXPECT_TRUE(std::regex_search(listing.output,
                                  std::regex("FULL +BIN +" + std::to_string(full.size()) + " ")))
        << listing.output;
    ToolResult got = run_tool(folder, "mcopy -n -i new.dsk ::FULL.BIN back.bin");
    EXPECT_EQ(got.status, 0) << got.output;
    EXPECT_SAME_BYTES(read_file(folder / "back.bin"), full);
}

INSTANTIATE_TEST_SUITE_P(Formats, NewImageInOpenMsx,
                         testing::Values(NewImageCase{"2dd_9_N", "N", two_dd_9, two_dd_9},
                                         NewImageCase{"2dd_8_N", "N", two_dd_8, two_dd_8},
                                         NewImageCase{"1dd_9_N", "N", one_dd_9, one_dd_9},
                                         NewImageCase{"1dd_8_N", "N", one_dd_8, one_dd_8},
                                         NewImageCase{"2dd_9_M", "M", two_dd_9, two_dd_9},
                                         NewImageCase{"2dd_8_M", "M", two_dd_8, two_dd_8}),
                         [](const testing::TestParamInfo<NewImageCase>& info) {
                             return info.param.title;
                         });

// M from a disk of another format: the new file's parameter block describes its own format (a
// 1DD file made from a 2DD disk's boot sector says 1DD), so openMSX and mtools see its file
// system whole.
INSTANTIATE_TEST_SUITE_P(
    FromTwoDdDisks, NewImageInOpenMsx,
    testing::Values(NewImageCase{"1dd_9_M_from_2dd_9", "M", one_dd_9, two_dd_9},
                    NewImageCase{"1dd_8_M_from_2dd_8", "M", one_dd_8, two_dd_8},
                    NewImageCase{"1dd_9_N_from_2dd_9", "N", one_dd_9, two_dd_9},
                    NewImageCase{"2dd_9_M_from_2dd_8", "M", two_dd_9, two_dd_8}),
    [](const testing::TestParamInfo<NewImageCase>& info) { return info.param.title; });

} // namespace
