// Every MSX floppy format copied both ways on every path: V of a disk of each of the eight
// formats through DOS, /98 and /AT gives its image bit for bit (and, through a disk BIOS, an
// error image of 1440 bytes, all 0Fh); R writes an image of the format back; a file of one format
// onto a disk of another is refused before anything is written. The disks are raw images that
// the machine lays out by the geometry its description gives, so a 368,640-byte disk is a 1DD
// 9-sector disk or a 2D 9-sector one as the test says. The formats' numbers are those of the MSX
// system's own table (media byte, cylinders, heads, sectors) and of the file systems it formats.

#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/bios_copy_fixtures.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/folder_test.h"
#include "tests/support/interactive_run.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"

namespace {

namespace fs = std::filesystem;

// One format: the FAT's media byte, the geometry, the file system MSX-DOS formats it with, and
// the name the program's lines give it.
struct Format {
    unsigned media;
    int cylinders;
    int heads;
    int sectors_per_track;
    int sectors_per_cluster;
    int fat_sectors;
    int root_entries;
    const char* name;
    int sectors() const { return cylinders * heads * sectors_per_track; }
    size_t bytes() const { return static_cast<size_t>(sectors()) * disk_sector_bytes; }
};

// clang-format off
const Format formats[] = {
    {0xF8, 80, 1, 9, 2, 2, 112, "1DD 9 sector"},
    {0xF9, 80, 2, 9, 2, 3, 112, "2DD 9 sector"},
    {0xFA, 80, 1, 8, 2, 1, 112, "1DD 8 sector"},
    {0xFB, 80, 2, 8, 2, 2, 112, "2DD 8 sector"},
    {0xFC, 40, 1, 9, 1, 2, 64,  "1D 9 sector"},
    {0xFD, 40, 2, 9, 2, 2, 112, "2D 9 sector"},
    {0xFE, 40, 1, 8, 1, 1, 64,  "1D 8 sector"},
    {0xFF, 40, 2, 8, 2, 1, 112, "2D 8 sector"},
};
// clang-format on

void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

void put_word(std::string& bytes, size_t at, unsigned value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// A whole disk of the format, every byte patterned by its sector, place and seed. With a
// parameter block its boot sector describes the format and its FAT begins with the media byte;
// without one (a game disk) the boot sector is code and the first FAT byte names no format.
std::string format_disk(const Format& f, int seed, bool parameter_block) {
    std::string disk(f.bytes(), '\0');
    for (size_t i = 0; i < disk.size(); ++i) {
        size_t sector = i / disk_sector_bytes;
        disk[i] = static_cast<char>((sector * 11 + sector / 256 + i % disk_sector_bytes * 5 +
                                     static_cast<size_t>(seed) * 37) &
                                    0xFF);
    }
    disk.replace(0, 3, "\xEB\xFE\x90");
    if (parameter_block) {
        put_word(disk, 11, 512);
        disk[13] = static_cast<char>(f.sectors_per_cluster);
        put_word(disk, 14, 1);
        disk[16] = 2;
        put_word(disk, 17, static_cast<unsigned>(f.root_entries));
        put_word(disk, 19, static_cast<unsigned>(f.sectors()));
        disk[21] = static_cast<char>(f.media);
        put_word(disk, 22, static_cast<unsigned>(f.fat_sectors));
        put_word(disk, 24, static_cast<unsigned>(f.sectors_per_track));
        put_word(disk, 26, static_cast<unsigned>(f.heads));
        for (int fat = 0; fat < 2; ++fat) {
            size_t at = (1 + static_cast<size_t>(fat * f.fat_sectors)) * disk_sector_bytes;
            disk[at] = static_cast<char>(f.media);
            disk[at + 1] = '\xFF';
            disk[at + 2] = '\xFF';
        }
    } else {
        put_word(disk, 11, 0x3E3E); // boot code where a parameter block would be
        disk[disk_sector_bytes] = '\x00';
    }
    return disk;
}

// Drive A holding disk.dsk laid out as the format.
std::string drive_a_of(const Format& f) {
    return "[unit.0]\ndisk = \"disk.dsk\"\ngeometry = [" + std::to_string(f.cylinders) + ", " +
           std::to_string(f.heads) + ", " + std::to_string(f.sectors_per_track) + "]\n";
}

const std::string dos_copying_to_file = "Copying Virturl disk file from real disk...\n";
const std::string dos_copying_to_disk = "Copying Real disk from virtual disk file...\n";

std::string bios_lines(const std::string& option, const Format& f) {
    return "Media type checking... \n" + std::string(f.name) + " formated.\n" +
           (option == "/98" ? "Using PC-98x1(Not NX!)/x86 DISK-BIOS.\n"
                            : "Using PC/AT DISK-BIOS.\n");
}

struct PathCase {
    std::string title;
    const Format* format;
    std::string option;   // "" (DOS), "/98" or "/AT"
    bool parameter_block; // false: a game disk, which only a disk BIOS path can size
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.title; }

std::vector<PathCase> path_cases() {
    std::vector<PathCase> cases;
    for (const Format& f : formats) {
        std::string media = "media_" + std::to_string(f.media);
        cases.push_back({media + "_dos", &f, "", true});
        for (const char* option : {"/98", "/AT"}) {
            std::string way = option[1] == '9' ? "_pc98" : "_pcat";
            cases.push_back({media + way, &f, option, true});
            cases.push_back({media + way + "_game_disk", &f, option, false});
        }
    }
    return cases;
}

class EveryFormat : public InFolder<>, public testing::WithParamInterface<PathCase> {
  protected:
    std::vector<std::string> with_option(std::vector<std::string> args) const {
        if (!GetParam().option.empty()) {
            args.push_back(GetParam().option);
        }
        return args;
    }
};

// V gives the disk's sectors in logical order, as many as the format has, and a sound error
// image of 1440 bytes whose entries past the disk's last sector are 0Fh too.
TEST_P(EveryFormat, VGivesTheImageBitForBit) {
    const PathCase& c = GetParam();
    std::string disk = format_disk(*c.format, 1, c.parameter_block);
    write_file(folder / "disk.dsk", disk);
    RunResult result = run_quillet(with_option({"V", "A:", "game.dsk"}),
                                   machine_in(folder, drive_a_of(*c.format)));
    EXPECT_EQ(result.status, 0) << result.err;
    bool dos = c.option.empty();
    EXPECT_EQ(result.err, expected_err(dos ? dos_copying_to_file
                                           : bios_lines(c.option, *c.format) +
                                                 "Copying Virtual disk from real disk...\n"));
    std::string image = read_file(folder / "game.dsk");
    EXPECT_EQ(image.size(), c.format->bytes());
    EXPECT_SAME_BYTES(image, disk);
    if (!dos) {
        EXPECT_EQ(read_file(folder / "game.DDS"), std::string(1440, '\x0F'));
    }
}

// R writes an image of the disk's format over the whole disk.
TEST_P(EveryFormat, RWritesAnImageOfTheFormatBack) {
    const PathCase& c = GetParam();
    write_file(folder / "disk.dsk", format_disk(*c.format, 1, c.parameter_block));
    std::string file = format_disk(*c.format, 2, c.parameter_block);
    write_file(folder / "game.dsk", file);
    RunResult result = run_quillet(with_option({"R", "game.dsk", "A:"}),
                                   machine_in(folder, drive_a_of(*c.format)));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), file);
}

// A file whose boot sector names another format is refused before anything is written, with
// the names of both formats; the file is as long as the disk or longer. The disk's own format
// is sensed from its boot sector, or from its tracks for a game disk.
TEST_P(EveryFormat, RRefusesAFileOfAnotherFormat) {
    const PathCase& c = GetParam();
    for (const Format& other : formats) {
        if (other.media == c.format->media) {
            continue;
        }
        std::string disk = format_disk(*c.format, 1, c.parameter_block);
        write_file(folder / "disk.dsk", disk);
        std::string file = format_disk(other, 2, true);
        file.resize(std::max(file.size(), c.format->bytes()), '\0');
        write_file(folder / "game.dsk", file);
        RunResult result = run_quillet(with_option({"R", "game.dsk", "A:"}),
                                       machine_in(folder, drive_a_of(*c.format)));
        EXPECT_EQ(result.status, 1) << other.name;
        std::string refusal = "Virtual disk file is " + std::string(other.name) + ", the disk is " +
                              c.format->name + ".\n";
        bool dos = c.option.empty();
        EXPECT_EQ(result.err, expected_err((dos ? "" : bios_lines(c.option, *c.format)) +
                                           (dos ? dos_copying_to_disk
                                                : "Copying Real disk from virtual disk...\n") +
                                           refusal))
            << other.name;
        EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), disk) << other.name;
    }
}

// A file shorter than the disk is refused as it always was, the disk untouched.
TEST_P(EveryFormat, RRefusesAShorterFile) {
    const PathCase& c = GetParam();
    std::string disk = format_disk(*c.format, 1, c.parameter_block);
    write_file(folder / "disk.dsk", disk);
    write_file(folder / "game.dsk",
               format_disk(*c.format, 2, c.parameter_block).substr(0, c.format->bytes() - 512));
    RunResult result = run_quillet(with_option({"R", "game.dsk", "A:"}),
                                   machine_in(folder, drive_a_of(*c.format)));
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.ends_with("Can't read Virtual disk file.\n")) << result.err;
    EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), disk);
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat, testing::ValuesIn(path_cases()),
                         [](const testing::TestParamInfo<PathCase>& info) {
                             return info.param.title;
                         });

// /D: every disk of a run has the first disk's format. Two 1DD 9-sector disks (368,640 bytes,
// which the machine lays out as 80 x 1 x 9 by their size) make one file of both; a 1DD disk
// after a 2DD one ends the run before it is read, naming both formats.
class MultiDisk : public InFolder<>, public testing::WithParamInterface<std::string> {
  protected:
    std::vector<std::string> with_option(std::vector<std::string> args) const {
        if (!GetParam().empty()) {
            args.push_back(GetParam());
        }
        return args;
    }
    std::string copying() const {
        return GetParam().empty() ? dos_copying_to_file
                                  : "Copying Virtual disk from real disk...\n";
    }
};

TEST_P(MultiDisk, EveryDiskOfTheFirstDisksFormat) {
    const Format& one_dd = formats[0];
    std::string first = format_disk(one_dd, 1, true);
    std::string second = format_disk(one_dd, 2, true);
    write_file(folder / "disk0.dsk", first);
    write_file(folder / "disk1.dsk", second);
    RunOptions options =
        machine_in(folder, "[unit.0]\ndisk = \"disk0.dsk\"\nnext = [\"disk1.dsk\"]\n");
    RunResult result =
        run_quillet_answering(with_option({"V", "A:", "multi.dsk", "/D2"}), options,
                              {"Insert next disk and hit a key when ready.", 1, "", 30});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_SAME_BYTES(read_file(folder / "multi.dsk"), first + second);
}

TEST_P(MultiDisk, ADiskOfAnotherFormatEndsTheRun) {
    const Format& two_dd = formats[1];
    const Format& one_dd = formats[0];
    std::string first = format_disk(two_dd, 1, true);
    write_file(folder / "disk0.dsk", first);
    write_file(folder / "disk1.dsk", format_disk(one_dd, 2, true));
    RunOptions options =
        machine_in(folder, "[unit.0]\ndisk = \"disk0.dsk\"\nnext = [\"disk1.dsk\"]\n");
    RunResult result =
        run_quillet_answering(with_option({"V", "A:", "multi.dsk", "/D2"}), options,
                              {"Insert next disk and hit a key when ready.", 1, "", 30});
    EXPECT_EQ(result.status, 1);
    std::string start = GetParam().empty() ? "" : bios_lines(GetParam(), two_dd);
    EXPECT_EQ(result.err, expected_err(start + copying() +
                                       "Insert next disk and hit a key when ready.\n"
                                       "Next disk is 1DD 9 sector format, not 2DD 9 sector as the "
                                       "first.\n"));
    EXPECT_SAME_BYTES(read_file(folder / "multi.dsk"), first);
}

INSTANTIATE_TEST_SUITE_P(Paths, MultiDisk, testing::Values("", "/98", "/AT"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return info.param.empty() ? std::string("dos") : info.param.substr(1);
                         });

// A sector a copy through a disk BIOS cannot read is numbered on the disk's own geometry: on a
// single-sided disk, sector 3 of cylinder 10 is logical sector 10 x 9 + 2 = 92; on a 40-track
// disk the last sector (cylinder 39, head 1, sector 9) is 719. The error image marks it there,
// and a rescue pass on a sound drive reads it back into the file.
struct MarkedCase {
    std::string title;
    const Format* format;
    int cylinder, head, sector;
    int number;
};

void PrintTo(const MarkedCase& c, std::ostream* os) { *os << c.title; }

class UnreadableSector : public InFolder<>,
                         public testing::WithParamInterface<std::tuple<MarkedCase, std::string>> {};

TEST_P(UnreadableSector, IsMarkedAndRescuedOnTheDisksGeometry) {
    const auto& [c, option] = GetParam();
    std::string disk = format_disk(*c.format, 3, true);
    write_file(folder / "disk.dsk", disk);
    RunResult copied =
        run_quillet({"V", "A:", "game.dsk", option},
                    machine_in(folder, drive_a_of(*c.format) + fault(c.cylinder, c.head, c.sector,
                                                                     "error = \"missing\"")));
    EXPECT_EQ(copied.status, 0) << copied.err;
    EXPECT_NE(copied.err.find("Read Error in sector " + std::to_string(c.number) + ".\n"),
              std::string::npos)
        << copied.err;
    std::string errors(1440, '\x0F');
    errors[static_cast<size_t>(c.number)] = '\x08';
    EXPECT_EQ(read_file(folder / "game.DDS"), errors);
    std::string image = read_file(folder / "game.dsk");
    ASSERT_EQ(image.size(), disk.size());
    EXPECT_EQ(image.substr(static_cast<size_t>(c.number) * 512, 8), "_ErrSec_");

    RunResult rescued = run_quillet({"V", "A:", "game.dsk", option, "/U"},
                                    machine_in(folder, drive_a_of(*c.format)));
    EXPECT_EQ(rescued.status, 0) << rescued.err;
    EXPECT_NE(rescued.err.find("Recovered sector " + std::to_string(c.number) + ".\n"),
              std::string::npos)
        << rescued.err;
    EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), disk);
    EXPECT_EQ(read_file(folder / "game.DDS"), std::string(1440, '\x0F'));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, UnreadableSector,
    testing::Combine(testing::Values(MarkedCase{"one_dd_9", &formats[0], 10, 0, 3, 92},
                                     MarkedCase{"two_d_9", &formats[5], 39, 1, 9, 719},
                                     MarkedCase{"one_d_8", &formats[6], 20, 0, 1, 160}),
                     testing::Values("/98", "/AT")),
    [](const testing::TestParamInfo<std::tuple<MarkedCase, std::string>>& info) {
        return std::get<0>(info.param).title + "_" + std::get<1>(info.param).substr(1);
    });

// A game disk (no parameter block) whose cylinder 40 is worn through (every sector of head 0
// missing) is still a 2DD disk: the sensing finds cylinder 79 there. V marks the nine sectors
// 720 to 728 and keeps every other.
TEST_F(MultiDisk, AWornCylinder40DoesNotHalveAGameDisk) {
    const Format& two_dd = formats[1];
    std::string disk = format_disk(two_dd, 4, false);
    write_file(folder / "disk.dsk", disk);
    for (const std::string option : {"/98", "/AT"}) {
        RunResult result = run_quillet(
            {"V", "A:", "game.dsk", option},
            machine_in(folder, drive_a_of(two_dd) + fault(40, 0, 0, "error = \"missing\"")));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.err.find(bios_lines(option, two_dd)), std::string::npos) << result.err;
        std::string errors(1440, '\x0F');
        for (int n = 720; n < 729; ++n) {
            errors[static_cast<size_t>(n)] = '\x08';
        }
        EXPECT_EQ(read_file(folder / "game.DDS"), errors) << option;
        std::string image = read_file(folder / "game.dsk");
        ASSERT_EQ(image.size(), disk.size()) << option;
        EXPECT_SAME_BYTES(image.substr(729 * 512), disk.substr(729 * 512)) << option;
    }
}

// S, B and M take a disk of every format through DOS: S saves its boot sector, B writes one
// onto it (the rest of the disk untouched), M makes a new image with its boot sector.
class BootSectorOfEveryFormat : public InFolder<>, public testing::WithParamInterface<Format> {};

TEST_P(BootSectorOfEveryFormat, SavedWrittenAndTakenByM) {
    const Format& f = GetParam();
    std::string disk = format_disk(f, 5, true);
    write_file(folder / "disk.dsk", disk);
    RunOptions options = machine_in(folder, drive_a_of(f));

    RunResult saved = run_quillet({"S", "A:", "saved.bsc"}, options);
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_SAME_BYTES(read_file(folder / "saved.bsc"), disk.substr(0, 512));

    RunResult made = run_quillet({"M", "A:", "new.dsk", "/M29"}, options);
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(read_file(folder / "new.dsk").size(), 737280u);

    std::string boot = disk.substr(0, 512);
    boot.replace(100, 12, "NEW BOOTCODE");
    write_file(folder / "boot.bsc", boot);
    RunResult written = run_quillet({"B", "boot.bsc", "A:"}, options);
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), boot + disk.substr(512));
}

INSTANTIATE_TEST_SUITE_P(Formats, BootSectorOfEveryFormat, testing::ValuesIn(formats),
                         [](const testing::TestParamInfo<Format>& info) {
                             return "media_" + std::to_string(info.param.media);
                         });

} // namespace
