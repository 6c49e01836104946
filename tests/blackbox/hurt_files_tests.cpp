// L on images that mtools filled: files in the root and in subdirectories, bad sectors marked as
// V marks them (in files, a subdirectory, both FATs, the root directory and free space). The
// list must name exactly the files and folders whose clusters mtools (mshowfat) gives to the
// marked sectors, on standard output, and the files it does not name must read back whole
// through mtools. L refuses what is no virtual disk file with an error image, and writes nothing.

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/support/bios_copy_fixtures.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/folder_test.h"
#include "tests/support/run_program.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

std::string content(size_t bytes, int seed) {
    std::string text;
    for (size_t i = 0; i < bytes; ++i) {
        text.push_back(static_cast<char>((i * 31 + static_cast<size_t>(seed) * 7) & 0xFF));
    }
    return text;
}

// The files put on every image, by mtools path.
const std::map<std::string, std::string> files = {
    {"/BIG.BIN", content(5000, 1)},
    {"/A.TXT", content(3, 2)},
    {"/EMPTY", ""},
    {"/SUB/INNER.BIN", content(3000, 3)},
    {"/SUB/DEEP/X.TXT", content(700, 4)},
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The clusters mshowfat gives a path, in chain order ("<4-8>", "<2> <5-6>").
std::vector<int> clusters_of(const fs::path& folder, const std::string& path) {
    ToolResult shown = run_tool(folder, "mshowfat -i img.dsk '::" + path + "'");
    std::vector<int> clusters;
    std::regex run("<([0-9]+)(-([0-9]+))?>");
    for (auto it = std::sregex_iterator(shown.output.begin(), shown.output.end(), run);
         it != std::sregex_iterator(); ++it) {
        int first = std::stoi((*it)[1]);
        int last = (*it)[3].matched ? std::stoi((*it)[3]) : first;
        for (int c = first; c <= last; ++c) {
            clusters.push_back(c);
        }
    }
    return clusters;
}

struct FormatCase {
    std::string title;
    std::string media_option; // N's /M
    int sectors_per_track;
    bool msx_dos2; // the boot sector carries the extended boot record
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.title; }

class HurtFiles : public InFolder<testing::TestWithParam<FormatCase>> {
  protected:
    void SetUp() override {
        InFolder<testing::TestWithParam<FormatCase>>::SetUp();
        const FormatCase& c = GetParam();
        fat_sectors = c.sectors_per_track == 9 ? 3 : 2;
        data_first = 1 + 2 * fat_sectors + 7;
        write_file(folder / "boot.bsc", c.msx_dos2
                                            ? boot_sector_with_extended_record(c.sectors_per_track)
                                            : marked_boot_sector(c.sectors_per_track));
        RunResult made =
            run_quillet({"N", "boot.bsc", "img.dsk", c.media_option}, machine_in(folder, ""));
        ASSERT_EQ(made.status, 0) << made.err;
        std::string commands = "mmd -i img.dsk ::SUB && mmd -i img.dsk ::SUB/DEEP";
        for (const auto& [path, bytes] : files) {
            std::string local = "put" + std::to_string(commands.size());
            write_file(folder / local, bytes);
            commands += " && mcopy -i img.dsk " + local + " '::" + path + "'";
        }
        ToolResult filled = run_tool(folder, commands);
        ASSERT_EQ(filled.status, 0) << filled.output;
        clean = read_file(folder / "img.dsk");
        for (const std::string& line :
             lines_of(run_tool(folder, "mdir -/ -b -i img.dsk ::").output)) {
            std::string path = line.substr(2); // without "::"
            paths.push_back(path);
            owned[path] = sectors_of(path);
        }
        ASSERT_EQ(paths.size(), files.size() + 2) << "the files and SUB/, SUB/DEEP/";
    }

    // The sectors mtools gives a path on the sound image: every sector of its clusters.
    std::vector<int> sectors_of(const std::string& path) {
        int per_cluster = 2;
        std::vector<int> sectors;
        for (int cluster : clusters_of(folder, path)) {
            for (int i = 0; i < per_cluster; ++i) {
                sectors.push_back(data_first + (cluster - 2) * per_cluster + i);
            }
        }
        return sectors;
    }

    // Marks the sectors in the image as V does (the mark, a CRC code, the no-data pattern) and
    // writes the error image beside it.
    void damage(const std::vector<int>& sectors) {
        std::string image = clean;
        std::map<int, uint8_t> codes;
        for (int n : sectors) {
            image = with_unreadable_mark(image, static_cast<size_t>(n), 4, no_data_pattern());
            codes[n] = 0x04;
        }
        write_file(folder / "img.dsk", image);
        write_file(folder / "img.DDS", error_image(codes));
    }

    int fat_sectors = 0;
    int data_first = 0;
    std::string clean;
    std::vector<std::string> paths;                // mdir's, folders ending in "/"
    std::map<std::string, std::vector<int>> owned; // the sectors of each path
};

TEST_P(HurtFiles, NamesExactlyWhatMtoolsGivesTheMarkedSectors) {
    std::vector<int> bad = {
        2,                    // the first FAT's second sector
        1 + fat_sectors,      // the second FAT's first sector
        data_first - 1,       // the root directory's last sector
        owned["/BIG.BIN"][2], // inside a file
        owned["/A.TXT"][1],   // the rest of a file's only cluster
        owned["/SUB/INNER.BIN"].back(),
        owned["/SUB/DEEP/"][1], // a folder's sector after its entries
        700,                    // free space
    };
    damage(bad);
    RunResult result = run_quillet({"L", "img.dsk"}, machine_in(folder, ""));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, expected_err(""));

    std::set<int> marked(bad.begin(), bad.end());
    std::vector<std::string> expected_files;
    std::set<int> used;
    for (const std::string& path : paths) {
        std::string line;
        for (int n : owned[path]) {
            used.insert(n);
            if (marked.count(n) != 0) {
                line.append(" ").append(std::to_string(n));
            }
        }
        if (!line.empty()) {
            expected_files.push_back(path + line);
        }
    }
    ASSERT_EQ(expected_files.size(), 4u) << "the damage falls in four files and folders";
    ASSERT_EQ(used.count(700), 0u);

    std::vector<std::string> lines = lines_of(result.out);
    ASSERT_EQ(lines.size(), 3 + expected_files.size() + 1) << result.out;
    EXPECT_EQ(lines[0], "(FAT1) 2");
    EXPECT_EQ(lines[1], "(FAT2) " + std::to_string(1 + fat_sectors));
    EXPECT_EQ(lines[2], "(root) " + std::to_string(data_first - 1));
    std::vector<std::string> listed(lines.begin() + 3, lines.end() - 1);
    std::sort(listed.begin(), listed.end());
    std::sort(expected_files.begin(), expected_files.end());
    EXPECT_EQ(listed, expected_files);
    EXPECT_EQ(lines.back(), "(unused) 700");

    // What the list does not name reads back whole. mtools refuses a damaged FAT, so it reads a
    // copy of the damaged image whose FATs are put back.
    std::string readable = read_file(folder / "img.dsk");
    readable.replace(512, 2 * fat_sectors * 512, clean.substr(512, 2 * fat_sectors * 512));
    write_file(folder / "readable.dsk", readable);
    for (const auto& [path, bytes] : files) {
        std::string start = path + " ";
        bool named = std::any_of(listed.begin(), listed.end(), [&](const std::string& line) {
            return line.rfind(start, 0) == 0;
        });
        if (named) {
            continue;
        }
        fs::remove(folder / "back");
        ToolResult got = run_tool(folder, "mcopy -n -i readable.dsk '::" + path + "' back");
        EXPECT_EQ(got.status, 0) << path << got.output;
        EXPECT_TRUE(read_file(folder / "back") == bytes) << path;
    }
}

// A sound image lists nothing; L writes nothing, whatever it reads.
TEST_P(HurtFiles, SoundImageListsNothingAndNothingIsWritten) {
    damage({});
    std::string errors = read_file(folder / "img.DDS");
    RunResult result = run_quillet({"L", "img.dsk"}, machine_in(folder, ""));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, expected_err(""));
    EXPECT_TRUE(read_file(folder / "img.dsk") == clean);
    EXPECT_EQ(read_file(folder / "img.DDS"), errors);
}

INSTANTIATE_TEST_SUITE_P(Formats, HurtFiles,
                         testing::Values(FormatCase{"msx_dos1_9_sectors", "/M29", 9, false},
                                         FormatCase{"msx_dos2_9_sectors", "/M29", 9, true},
                                         FormatCase{"msx_dos2_8_sectors", "/M28", 8, true}),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                             return info.param.title;
                         });

// A marked sector of the first FAT is read from the second: the files it describes are still
// found. A marked directory sector gives no entries, so its files cannot be named.
class HurtFilesRecovery : public InFolder<> {};

TEST_F(HurtFilesRecovery, FirstFatSectorMarkedIsReadFromTheSecond) {
    write_file(folder / "boot.bsc", marked_boot_sector(9));
    ASSERT_EQ(run_quillet({"N", "boot.bsc", "img.dsk"}, machine_in(folder, "")).status, 0);
    write_file(folder / "put", content(3000, 5));
    ASSERT_EQ(run_tool(folder, "mcopy -i img.dsk put ::F.BIN").status, 0);
    // F.BIN takes clusters 2 to 4: sectors 14 to 19.
    std::string image = read_file(folder / "img.dsk");
    image = with_unreadable_mark(image, 1, 4, no_data_pattern());
    image = with_unreadable_mark(image, 17, 4, no_data_pattern());
    write_file(folder / "img.dsk", image);
    write_file(folder / "img.DDS", error_image({{1, 0x04}, {17, 0x04}}));
    RunResult result = run_quillet({"L", "img.dsk"}, machine_in(folder, ""));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "(FAT1) 1\n/F.BIN 17\n");
}

// A 9-sector disk with an empty file system (both FATs begin with the media descriptor, an
// empty root directory) over a patterned data area.
std::string empty_file_system() {
    std::string image = patterned_disk(9, 0);
    image.replace(512, 512 * 13, std::string(512 * 13, '\0'));
    image.replace(512, 3, "\xF9\xFF\xFF");
    image.replace(512 * 4, 3, "\xF9\xFF\xFF");
    return image;
}

// Directory entries and FAT chains written by hand on empty_file_system, as a damaged or odd
// disk holds them. Clusters 2, 3 and 4 are sectors 14-15, 16-17 and 18-19.
void set_fat(std::string& image, int cluster, int value) {
    for (int copy = 0; copy < 2; ++copy) {
        size_t at =
            512 + static_cast<size_t>(copy) * 3 * 512 + static_cast<size_t>(cluster) * 3 / 2;
        unsigned pair =
            static_cast<unsigned char>(image[at]) | static_cast<unsigned char>(image[at + 1]) << 8;
        pair = (cluster & 1) ? (pair & 0x000F) | static_cast<unsigned>(value) << 4
                             : (pair & 0xF000) | static_cast<unsigned>(value);
        image[at] = static_cast<char>(pair & 0xFF);
        image[at + 1] = static_cast<char>(pair >> 8);
    }
}

// Entry `index` of the directory that begins at `sector`: an 11-character name, attributes and
// first cluster.
void set_entry(std::string& image, int sector, int index, const std::string& name,
               uint8_t attributes, int cluster) {
    size_t at = static_cast<size_t>(sector) * 512 + static_cast<size_t>(index) * 32;
    image.replace(at, 32, std::string(32, '\0'));
    std::string padded = name;
    padded.resize(11, ' ');
    image.replace(at, 11, padded);
    image[at + 11] = static_cast<char>(attributes);
    image[at + 26] = static_cast<char>(cluster & 0xFF);
    image[at + 27] = static_cast<char>(cluster >> 8);
    image[at + 28] = 1; // 1 byte: sizes play no part
}

std::string empty_file_system();

struct OddCase {
    std::string title;
    void (*build)(std::string& image);
    std::vector<int> marked;
    std::string list;
};

void PrintTo(const OddCase& c, std::ostream* os) { *os << c.title; }

class HurtFilesOddDisks : public InFolder<testing::TestWithParam<OddCase>> {};

// However the chains and entries run, every sector is named once and the walk ends.
TEST_P(HurtFilesOddDisks, ListEachSectorOnce) {
    const OddCase& c = GetParam();
    std::string image = empty_file_system();
    c.build(image);
    std::map<int, uint8_t> codes;
    for (int n : c.marked) {
        image = with_unreadable_mark(image, static_cast<size_t>(n), 4, no_data_pattern());
        codes[n] = 0x04;
    }
    write_file(folder / "img.dsk", image);
    write_file(folder / "img.DDS", error_image(codes));
    RunResult result = run_quillet({"L", "img.dsk"}, machine_in(folder, ""));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.list);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, HurtFilesOddDisks,
    testing::Values(OddCase{"chain_that_loops",
                            [](std::string& image) {
                                set_entry(image, 7, 0, "F       BIN", 0x20, 2);
                                set_fat(image, 2, 3);
                                set_fat(image, 3, 2);
                            },
                            {16},
                            "/F.BIN 16\n"},
                    OddCase{"chain_that_leaves_the_disk",
                            [](std::string& image) {
                                set_entry(image, 7, 0, "F       BIN", 0x20, 2);
                                set_fat(image, 2, 0x900);
                            },
                            {14, 16},
                            "/F.BIN 14\n(unused) 16\n"},
                    OddCase{"folder_that_holds_itself",
                            [](std::string& image) {
                                set_entry(image, 7, 0, "D          ", 0x10, 2);
                                set_fat(image, 2, 0xFFF);
                                set_entry(image, 14, 0, "LOOP       ", 0x10, 2);
                                set_entry(image, 14, 1, "G       BIN", 0x20, 3);
                                set_fat(image, 3, 0xFFF);
                            },
                            {15, 16},
                            "/D/ 15\n/D/G.BIN 16\n"},
                    OddCase{"deleted_label_and_long_name_entries_hold_nothing",
                            [](std::string& image) {
                                set_entry(image, 7, 0, "\xE5OLD    BIN", 0x20, 2);
                                set_entry(image, 7, 1, "LABEL      ", 0x08, 2);
                                set_entry(image, 7, 2, "Along name ", 0x0F, 2);
                                set_entry(image, 7, 3, "\x05KANJI  TXT", 0x20, 3);
                                set_entry(image, 7, 4,
                                          "A\x01"
                                          "B     TXT",
                                          0x20, 4);
                                set_fat(image, 2, 0xFFF);
                                set_fat(image, 3, 0xFFF);
                                set_fat(image, 4, 0xFFF);
                            },
                            {14, 16, 18},
                            "/\xE5KANJI.TXT 16\n/A\\x01B.TXT 18\n(unused) 14\n"}),
    [](const testing::TestParamInfo<OddCase>& info) { return info.param.title; });

struct ShownCase {
    std::string title;
    std::string entry_name; // the 11 bytes of the directory entry's name
    bool folder;            // a folder holding nothing
    std::string line;       // L's line for it
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.title; }

class HurtFilesShownNames : public InFolder<testing::TestWithParam<ShownCase>> {};

// A name read from the disk reaches the terminal escaped, as every name does: nothing in it
// can break the line, start a control sequence or turn the text's direction. A plain name is
// written as it is, an mtools path.
TEST_P(HurtFilesShownNames, ControlsAreEscaped) {
    const ShownCase& c = GetParam();
    std::string image = empty_file_system();
    set_entry(image, 7, 0, c.entry_name, c.folder ? 0x10 : 0x20, 2);
    set_fat(image, 2, 0xFFF);
    image = with_unreadable_mark(image, 14, 4, no_data_pattern());
    write_file(folder / "img.dsk", image);
    write_file(folder / "img.DDS", error_image({{14, 0x04}}));
    RunResult result = run_quillet({"L", "img.dsk"}, machine_in(folder, ""));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.line);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Names, HurtFilesShownNames, testing::Values(
    ShownCase{"plain", "PLAIN   TXT", false, "/PLAIN.TXT 14\n"},
    ShownCase{"newline", "A\nB     TXT", false, "/A\\nB.TXT 14\n"},
    ShownCase{"escape_sequence", "\x1B[2J    TXT", false, "/\\x1B[2J.TXT 14\n"},
    ShownCase{"raw_c1_csi", "\x9B" "31m    TXT", false, "/\\x9B31m.TXT 14\n"},
    ShownCase{"utf8_c1_csi", "\xC2\x9B" "1m    TXT", false, "/\\xC2\\x9B1m.TXT 14\n"},
    ShownCase{"right_to_left_override", "\xE2\x80\xAE" "TXT  EXE", false,
              "/\\xE2\\x80\\xAETXT.EXE 14\n"},
    ShownCase{"backslash", "A\\B     TXT", false, "/A\\\\B.TXT 14\n"},
    ShownCase{"nul_inside", std::string("A\0B     TXT", 11), false, "/A\\x00B.TXT 14\n"},
    ShownCase{"separator", "A/B     TXT", false, "/A?B.TXT 14\n"},
    ShownCase{"folder", "\x1B" "D         ", true, "/\\x1BD/ 14\n"}),
    [](const testing::TestParamInfo<ShownCase>& info) { return info.param.title; });
// clang-format on

// Refused with one message, nothing on standard output, nothing written.
struct RefusalCase {
    std::string title;
    std::string change; // what is done to a sound image and its error image
    std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.title; }

class HurtFilesRefusal : public InFolder<testing::TestWithParam<RefusalCase>> {};

TEST_P(HurtFilesRefusal, OneMessageAndNothingWritten) {
    const RefusalCase& c = GetParam();
    std::string image = empty_file_system();
    std::string errors = error_image();
    if (c.change == "no error image") {
        errors.clear();
    } else if (c.change == "short error image") {
        errors.resize(1000);
    } else if (c.change == "boot sector marked") {
        image = with_unreadable_mark(image, 0, 4, no_data_pattern());
        errors = error_image({{0, 0x04}});
    } else if (c.change == "sector size 256") {
        image[11] = 0;
        image[12] = 1;
    } else if (c.change == "no FATs") {
        image[16] = 0;
    } else if (c.change == "FAT without the media descriptor") {
        image[512] = 0;
    } else if (c.change == "file shorter than its disk") {
        image.resize(image.size() - 512);
    } else if (c.change == "multi-disk file") {
        image += image;
    }
    // A FIFO with no writer would make an open that waits for one hang.
    bool image_written = c.change != "no such file" && c.change != "file is a FIFO";
    if (image_written) {
        write_file(folder / "img.dsk", image);
    } else if (c.change == "file is a FIFO") {
        ASSERT_EQ(mkfifo((folder / "img.dsk").c_str(), 0600), 0);
    }
    if (c.change == "error image is a FIFO") {
        errors.clear();
        ASSERT_EQ(mkfifo((folder / "img.DDS").c_str(), 0600), 0);
    }
    if (!errors.empty()) {
        write_file(folder / "img.DDS", errors);
    }
    RunResult result = run_quillet({"L", "img.dsk"}, machine_in(folder, ""));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, expected_err(c.message));
    if (image_written) {
        EXPECT_TRUE(read_file(folder / "img.dsk") == image);
    }
    if (!errors.empty()) {
        EXPECT_EQ(read_file(folder / "img.DDS"), errors);
    }
}

const std::string nonsense = "Boot sector of the Virtual disk file makes no sense.\n";

INSTANTIATE_TEST_SUITE_P(
    Refusals, HurtFilesRefusal,
    testing::Values(
        RefusalCase{"no_such_file", "no such file",
                    "Can't open input Virtual disk file\n"
                    "quillet: img.dsk: No such file or directory\n"},
        RefusalCase{"file_is_a_fifo", "file is a FIFO",
                    "Can't open input Virtual disk file\nquillet: img.dsk: not a regular file\n"},
        RefusalCase{"error_image_is_a_fifo", "error image is a FIFO",
                    "No ZARDO error image for the Virtual disk file.\n"},
        RefusalCase{"no_error_image", "no error image",
                    "No ZARDO error image for the Virtual disk file.\n"},
        RefusalCase{"short_error_image", "short error image",
                    "ZARDO error image isn't 1440 bytes.\n"},
        RefusalCase{"boot_sector_marked", "boot sector marked", nonsense},
        RefusalCase{"sector_size_256", "sector size 256", nonsense},
        RefusalCase{"no_fats", "no FATs", nonsense},
        RefusalCase{"fat_without_the_media_descriptor", "FAT without the media descriptor",
                    "FAT of the Virtual disk file makes no sense.\n"},
        RefusalCase{"file_shorter_than_its_disk", "file shorter than its disk", nonsense},
        RefusalCase{"multi_disk_file", "multi-disk file", nonsense}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.title; });

// The list is the command's result: a standard output that cannot take it is a failure.
TEST(HurtFilesOutput, ListThatCannotBeWrittenFails) {
    fs::path folder = make_test_folder();
    std::string image = with_unreadable_mark(empty_file_system(), 700, 4, no_data_pattern());
    write_file(folder / "img.dsk", image);
    write_file(folder / "img.DDS", error_image({{700, 0x04}}));
    machine_in(folder, "");
    // A full device, and a standard output that was closed.
    for (std::string redirection : {">/dev/full", ">&-"}) {
        ToolResult run =
            run_tool(folder, "{ QUILLET_MACHINE=machine.toml " QUILLET_BINARY " L img.dsk " +
                                 redirection + "; echo status $?; }");
        EXPECT_NE(run.output.find("Can't write the list of hurt files.\nstatus 1\n"),
                  std::string::npos)
            << redirection << ": " << run.output;
    }
    fs::remove_all(folder);
}

} // namespace
