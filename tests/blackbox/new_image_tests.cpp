// M and N on the machine: new virtual disk files of the four formats, their boot sector taken
// from a disk or a file, and every failure with what it leaves behind.

#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/blackbox_machine.h"
#include "tests/support/folder_test.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"
#include "tests/support/shell_texts.h"

namespace {

namespace fs = std::filesystem;

const std::string making_from_file = "Making New virtual disk file from virturl disk file.\n";
const std::string making_from_disk = "Making new virturl disk file from real disk.\n";
const std::string cant_write_file = "Can't write Virtual disk file.\n";
const std::string drive_a_machine = "[unit.0]\ndisk = \"disk.dsk\"\n";

struct NewFormat {
    std::string option; // /M value
    int media;          // the MediaType code the media line prints
    size_t sectors;
    char descriptor;
    size_t fat_sectors;
    int sectors_per_track;
    int heads;
};

void PrintTo(const NewFormat& c, std::ostream* os) { *os << c.option; }

// clang-format off
const std::vector<NewFormat> new_formats = {
    {"/M29", 0, 1440, '\xF9', 3, 9, 2},
    {"/M28", 1, 1280, '\xFB', 2, 8, 2},
    {"/M19", 2,  720, '\xF8', 2, 9, 1},
    {"/M18", 3,  640, '\xFA', 1, 8, 1},
};
// clang-format on

void put_word(std::string& bytes, size_t at, size_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// The boot sector a new file of the format gets from `boot`: as it is, unless its parameter
// block describes another MSX format (512-byte sectors, a media byte of F8h to FFh other than
// the format's); then the block describes the new file as MSX-DOS formats it: 2 sectors a
// cluster, 1 reserved sector, 2 FATs, 112 root entries, and the format's sectors, media byte,
// sectors a FAT, sectors a track and heads.
std::string fitted_boot(std::string boot, const NewFormat& format) {
    bool block = boot[11] == '\x00' && boot[12] == '\x02';
    auto media = static_cast<unsigned char>(boot[21]);
    if (!block || media < 0xF8 || static_cast<char>(media) == format.descriptor) {
        return boot;
    }
    boot[13] = 2;
    put_word(boot, 14, 1);
    boot[16] = 2;
    put_word(boot, 17, 112);
    put_word(boot, 19, format.sectors);
    boot[21] = format.descriptor;
    put_word(boot, 22, format.fat_sectors);
    put_word(boot, 24, static_cast<size_t>(format.sectors_per_track));
    put_word(boot, 26, static_cast<size_t>(format.heads));
    return boot;
}

// What a new file of a format holds: the boot sector (fitted_boot), then two FATs whose first
// sectors begin with the descriptor and FFh FFh, and zeros everywhere else.
std::string expected_new_image(const std::string& boot, const NewFormat& format) {
    std::string image(format.sectors * disk_sector_bytes, '\0');
    image.replace(0, disk_sector_bytes, fitted_boot(boot, format));
    for (size_t copy = 0; copy < 2; ++copy) {
        size_t fat = (1 + copy * format.fat_sectors) * disk_sector_bytes;
        image[fat] = format.descriptor;
        image[fat + 1] = '\xFF';
        image[fat + 2] = '\xFF';
    }
    return image;
}

class NewImage : public InFolder<> {
  protected:
    void SetUp() override {
        InFolder::SetUp();
        full_device_in(folder);
    }
};

class NewImageFormats : public NewImage, public testing::WithParamInterface<NewFormat> {};

// A whole 2DD 9-sector image as the source: only its first 512 bytes matter; a new file of
// another format gets a parameter block of its own format.
TEST_P(NewImageFormats, FromFile) {
    const NewFormat& format = GetParam();
    std::string source = patterned_disk(9, 1);
    write_file(folder / "source.dsk", source);
    RunResult result =
        run_quillet({"N", "source.dsk", "new.dsk", format.option}, machine_in(folder, ""));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, expected_media_err(format.media, making_from_file));
    std::string image = read_file(folder / "new.dsk");
    EXPECT_EQ(image.size(), format.sectors * disk_sector_bytes);
    EXPECT_SAME_BYTES(image, expected_new_image(source.substr(0, 512), format));
    EXPECT_SAME_BYTES(read_file(folder / "source.dsk"), source);
}

TEST_P(NewImageFormats, FromDisk) {
    const NewFormat& format = GetParam();
    std::string disk = patterned_disk(8, 2);
    write_file(folder / "disk.dsk", disk);
    RunResult result =
        run_quillet({"M", "a:", "new.dsk", format.option}, machine_in(folder, drive_a_machine));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, expected_media_err(format.media, making_from_disk));
    EXPECT_TRUE(read_file(folder / "new.dsk") ==
                expected_new_image(image_sectors(disk, 0), format));
    EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), disk);
}

INSTANTIATE_TEST_SUITE_P(Formats, NewImageFormats, testing::ValuesIn(new_formats),
                         [](const testing::TestParamInfo<NewFormat>& info) {
                             return info.param.option.substr(1);
                         });

// The default format is the 2DD 9-sector one, and the media line prints its code, 0.
TEST_F(NewImage, DefaultFormatFromADiskInDriveB) {
    std::string disk = patterned_disk(9, 3);
    write_file(folder / "disk.dsk", disk);
    RunOptions options = machine_in(folder, "[unit.1]\ndisk = \"disk.dsk\"\n");
    RunResult result = run_quillet({"M", "B:", "new.dsk", "extra"}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, banner + surplus_note("extra") +
                              expected_media_err(0, making_from_disk).substr(banner.size()));
    EXPECT_TRUE(read_file(folder / "new.dsk") ==
                expected_new_image(image_sectors(disk, 0), new_formats[0]));
}

// /98, /AT and /D change nothing in M and N: one boot sector, one new file, through DOS.
TEST_F(NewImage, CopyOptionsChangeNothing) {
    std::string disk = patterned_disk(9, 3);
    write_file(folder / "disk.dsk", disk);
    RunOptions options = machine_in(folder, drive_a_machine);
    for (std::string option : {"/98", "/AT", "/D3"}) {
        RunResult from_disk = run_quillet({"M", "a:", "m.dsk", option}, options);
        EXPECT_EQ(from_disk.status, 0) << option;
        EXPECT_EQ(from_disk.err, expected_media_err(0, making_from_disk)) << option;
        RunResult from_file = run_quillet({"N", "disk.dsk", "n.dsk", option}, options);
        EXPECT_EQ(from_file.status, 0) << option;
        std::string expected = expected_new_image(image_sectors(disk, 0), new_formats[0]);
        EXPECT_SAME_BYTES(read_file(folder / "m.dsk"), expected) << option;
        EXPECT_SAME_BYTES(read_file(folder / "n.dsk"), expected) << option;
    }
}

struct SourceCase {
    std::string title;
    std::vector<std::string> args;
    std::string source_name; // the file whose first 512 bytes become the boot sector
    std::string base_file;   // as the base boot sector line names it
};

void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.title; }

class NewImageSources : public NewImage, public testing::WithParamInterface<SourceCase> {};

// With one name, the source is the base boot sector file: default.bsc, or the /B file. A file
// of exactly 512 bytes (as S makes) serves, and so does a longer one.
TEST_P(NewImageSources, TakesTheFirstSectorOfTheRightFile) {
    const SourceCase& c = GetParam();
    write_file(folder / "default.bsc", marked_boot_sector(9, 'D'));
    write_file(folder / "other.bsc", marked_boot_sector(8, 'O') + std::string(512, '\x1A'));
    write_file(folder / "source.dsk", patterned_disk(8, 4) + patterned_disk(9, 5));
    RunResult result = run_quillet(c.args, machine_in(folder, ""));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, expected_media_err(0, making_from_file, c.base_file));
    std::string boot = read_file(folder / c.source_name).substr(0, 512);
    EXPECT_SAME_BYTES(read_file(folder / "new.dsk"), expected_new_image(boot, new_formats[0]));
}

INSTANTIATE_TEST_SUITE_P(
    Sources, NewImageSources,
    testing::Values(SourceCase{"default_base_file", {"N", "new.dsk"}, "default.bsc", "default.bsc"},
                    SourceCase{"base_file_from_option",
                               {"N", "new.dsk", "/Bother.bsc"},
                               "other.bsc",
                               "other.bsc"},
                    SourceCase{"two_names_ignore_the_base_file",
                               {"N", "source.dsk", "new.dsk"},
                               "source.dsk",
                               "default.bsc"},
                    SourceCase{"multi_disk_file_as_source",
                               {"N", "source.dsk", "new.dsk", "/Bother.bsc"},
                               "source.dsk",
                               "other.bsc"}));

// An existing file of the new name is replaced from its first byte.
TEST_F(NewImage, ReplacesAnExistingFile) {
    write_file(folder / "source.bsc", marked_boot_sector(9));
    write_file(folder / "new.dsk", std::string(disk_bytes_9 * 2, '\x55'));
    RunResult result = run_quillet({"N", "source.bsc", "new.dsk", "/M18"}, machine_in(folder, ""));
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(read_file(folder / "new.dsk") ==
                expected_new_image(marked_boot_sector(9), new_formats[3]));
}

struct FromFileFailure {
    std::string title;
    std::string source_bytes;
    bool source_exists;
    std::string new_name;
    std::string message;
    long new_size_after; // -1: no new file
};

void PrintTo(const FromFileFailure& c, std::ostream* os) { *os << c.title; }

class NewImageFromFileFailures : public NewImage,
                                 public testing::WithParamInterface<FromFileFailure> {};

TEST_P(NewImageFromFileFailures, MessageAndWhatIsLeft) {
    const FromFileFailure& c = GetParam();
    if (c.source_exists) {
        write_file(folder / "source.dsk", c.source_bytes);
    }
    RunResult result = run_quillet({"N", "source.dsk", c.new_name}, machine_in(folder, ""));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected_media_err(0, c.message));
    EXPECT_EQ(file_size_or_missing(folder / c.new_name), c.new_size_after);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, NewImageFromFileFailures,
    testing::Values(FromFileFailure{"source_of_100_bytes", std::string(100, '\xEB'), true,
                                    "new.dsk", making_from_file + "Can't read Virtual disk file.\n",
                                    0},
                    FromFileFailure{"source_of_511_bytes", marked_boot_sector(9).substr(0, 511),
                                    true, "new.dsk",
                                    making_from_file + "Can't read Virtual disk file.\n", 0},
                    FromFileFailure{"missing_source", "", false, "new.dsk",
                                    "Can't open input Virtual disk file\n"
                                    "quillet: source.dsk: No such file or directory\n",
                                    0},
                    // The source is not even opened, so a missing one is not reported.
                    FromFileFailure{"new_file_in_missing_folder", "", false, "no/such/new.dsk",
                                    "Can't open output Virtual disk file\n"
                                    "quillet: no/such/new.dsk: No such file or directory\n",
                                    -1},
                    FromFileFailure{"full_device_boot_sector", marked_boot_sector(9), true,
                                    "full.dsk", making_from_file + cant_write_file, -1}));

TEST_F(NewImage, NoMemoryForTheWorkBuffer) {
    write_file(folder / "source.dsk", marked_boot_sector(9));
    write_file(folder / "disk.dsk", patterned_disk(9, 1));
    RunOptions options = machine_in(folder, "[dos]\nmemory = 4000\n" + drive_a_machine);
    RunResult from_file = run_quillet({"N", "source.dsk", "n.dsk"}, options);
    EXPECT_EQ(from_file.status, 1);
    EXPECT_EQ(from_file.err, expected_media_err(0, "No enough memory.\n"));
    EXPECT_EQ(file_size_or_missing(folder / "n.dsk"), -1);
    RunResult from_disk = run_quillet({"M", "A:", "m.dsk"}, options);
    EXPECT_EQ(from_disk.status, 1);
    EXPECT_EQ(from_disk.err, expected_media_err(0, "No enough memory.\n"));
    EXPECT_EQ(file_size_or_missing(folder / "m.dsk"), -1);
}

// Both names lead to one file: making the new file would cut the source to nothing before its
// boot sector is read, so N refuses before it touches either.
struct SameFileCase {
    std::string title;
    std::string source_name;
    std::string new_name;
    std::string link; // "", "hard" or "symbolic": linked.dsk is made a link to source.dsk
};

void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.title; }

class NewImageSameFile : public NewImage, public testing::WithParamInterface<SameFileCase> {};

TEST_P(NewImageSameFile, RefusedAndTheFileKept) {
    const SameFileCase& c = GetParam();
    std::string image = patterned_disk(9, 6);
    write_file(folder / "source.dsk", image);
    fs::create_directory(folder / "sub");
    if (c.link == "hard") {
        fs::create_hard_link(folder / "source.dsk", folder / "linked.dsk");
    } else if (c.link == "symbolic") {
        fs::create_symlink("source.dsk", folder / "linked.dsk");
    }
    RunResult result = run_quillet({"N", c.source_name, c.new_name}, machine_in(folder, ""));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              expected_media_err(0, "Source and new virtual disk file are the same file.\n"));
    EXPECT_SAME_BYTES(read_file(folder / "source.dsk"), image);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NewImageSameFile,
    testing::Values(SameFileCase{"same_name", "source.dsk", "source.dsk", ""},
                    SameFileCase{"dot_slash_name", "source.dsk", "./source.dsk", ""},
                    SameFileCase{"through_a_folder", "source.dsk", "sub/../source.dsk", ""},
                    SameFileCase{"hard_link", "source.dsk", "linked.dsk", "hard"},
                    SameFileCase{"symbolic_link_as_new", "source.dsk", "linked.dsk", "symbolic"},
                    SameFileCase{"symbolic_link_as_source", "linked.dsk", "source.dsk",
                                 "symbolic"}));

// The one-name form too: the base boot sector file named as the new file.
TEST_F(NewImage, SameFileThroughTheBaseBootFile) {
    write_file(folder / "default.bsc", marked_boot_sector(9));
    RunResult result = run_quillet({"N", "default.bsc"}, machine_in(folder, ""));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              expected_media_err(0, "Source and new virtual disk file are the same file.\n"));
    EXPECT_SAME_BYTES(read_file(folder / "default.bsc"), marked_boot_sector(9));
}

// A write that falls short in the middle of the empty file system ends the run there; the file
// holds what was written: here the boot sector, the first FAT sector and two zero sectors.
TEST_F(NewImage, ShortWriteInsideTheFileSystem) {
    write_file(folder / "source.dsk", marked_boot_sector(9));
    std::string disk = patterned_disk(9, 1);
    write_file(folder / "disk.dsk", disk);
    RunOptions options = machine_in(folder, drive_a_machine);
    RunResult from_file = run_quillet_with_file_limit({"N", "source.dsk", "n.dsk"}, options, 2048);
    EXPECT_EQ(from_file.status, 1);
    EXPECT_EQ(from_file.err, expected_media_err(0, making_from_file + cant_write_file));
    std::string expected =
        expected_new_image(marked_boot_sector(9), new_formats[0]).substr(0, 2048);
    EXPECT_SAME_BYTES(read_file(folder / "n.dsk"), expected);

    RunResult from_disk = run_quillet_with_file_limit({"M", "A:", "m.dsk"}, options, 2048);
    EXPECT_EQ(from_disk.status, 1);
    EXPECT_EQ(from_disk.err, expected_media_err(0, making_from_disk + cant_write_file));
    EXPECT_TRUE(read_file(folder / "m.dsk") ==
                expected_new_image(image_sectors(disk, 0), new_formats[0]).substr(0, 2048));
}

struct FromDiskFailure {
    std::string title;
    std::string machine;
    std::string drive;
    std::string new_name;
    std::string message;
    long new_size_after; // -1: no new file
};

void PrintTo(const FromDiskFailure& c, std::ostream* os) { *os << c.title; }

class NewImageFromDiskFailures : public NewImage,
                                 public testing::WithParamInterface<FromDiskFailure> {};

TEST_P(NewImageFromDiskFailures, MessageAndWhatIsLeft) {
    const FromDiskFailure& c = GetParam();
    write_file(folder / "disk.dsk", patterned_disk(9, 1));
    RunResult result = run_quillet({"M", c.drive, c.new_name}, machine_in(folder, c.machine));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected_media_err(0, c.message));
    EXPECT_EQ(file_size_or_missing(folder / c.new_name), c.new_size_after);
    EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), patterned_disk(9, 1));
}

// Sector 0 that cannot be read: DOS still knows the disk by the media byte F9h in sector 1.
const std::string unreadable_boot_sector = drive_a_machine + "[[unit.0.fault]]\n"
                                                             "cylinder = 0\nhead = 0\n"
                                                             "sector = 1\nop = \"read\"\n"
                                                             "error = \"crc\"\n";

INSTANTIATE_TEST_SUITE_P(
    Failures, NewImageFromDiskFailures,
    testing::Values(FromDiskFailure{"unknown_letter", drive_a_machine, "C:", "new.dsk",
                                    "Source disk isn't 2DD 9/8 sector format.\n"
                                    "quillet: the machine has no drive C: "
                                    "(quillet --drives lists its drives).\n",
                                    -1},
                    FromDiskFailure{"empty_drive", "[unit.0]\n", "a:", "new.dsk",
                                    "Source disk isn't 2DD 9/8 sector format.\n", -1},
                    FromDiskFailure{"unreadable_sector_0", unreadable_boot_sector, "A:", "new.dsk",
                                    making_from_disk + "Can't read Real disk.\n", 0},
                    FromDiskFailure{"new_file_in_missing_folder", drive_a_machine,
                                    "A:", "no/such/new.dsk",
                                    "Can't open output Virtual disk file\n"
                                    "quillet: no/such/new.dsk: No such file or directory\n",
                                    -1},
                    FromDiskFailure{"full_device", drive_a_machine, "A:", "full.dsk",
                                    making_from_disk + cant_write_file, -1}));

} // namespace
