// R writes only what fits the disk, on every path (DOS, /98, /AT): an image that mtools made for
// another geometry is refused with one line naming both, the disks byte for byte as they were
// and no write service called; a D88 image is written as the sectors it holds, in logical order,
// whatever order its tracks record them in, and refused as a drive's D88 image would be when it
// is damaged; N and B take a D88 image's first sector as the boot sector.

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/bios_copy_fixtures.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/d88_writer.h"
#include "tests/support/folder_test.h"
#include "tests/support/interactive_run.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

std::string way_name(const std::string& way) {
    return way.empty() ? "dos" : way == "/98" ? "pc98" : "pcat";
}

const auto all_ways = testing::Values("", "/98", "/AT");

// The disks of drive A, disk0.dsk first and the others at the prompts, each of
// sectors_per_track sectors (patterned_disk, seeds 10 on), on a machine that traces every call
// into calls.log.
struct Drives {
    std::vector<std::string> disks;
    RunOptions options;
};

Drives drives_in(const fs::path& folder, int sectors_per_track, int count) {
    Drives drives;
    std::string next;
    for (int i = 0; i < count; ++i) {
        drives.disks.push_back(patterned_disk(sectors_per_track, 10 + i));
        std::string name = "disk" + std::to_string(i) + ".dsk";
        write_file(folder / name, drives.disks.back());
        if (i > 0) {
            next += (i > 1 ? ", \"" : "\"") + name + "\"";
        }
    }
    std::string unit = "[unit.0]\ndisk = \"disk0.dsk\"\n";
    if (!next.empty()) {
        unit += "next = [" + next + "]\n";
    }
    drives.options = machine_in(folder, "trace = \"calls.log\"\n" + unit);
    return drives;
}

std::string disk_name(int i) { return "disk" + std::to_string(i) + ".dsk"; }

const std::string next_disk = "Insert next disk and hit a key when ready.";

// Runs R file A: on the path of `way`, with /Dn when disks is not 1, a key answering each prompt.
RunResult write_back(const std::string& file, const std::string& way, int disks,
                     const RunOptions& options) {
    std::vector<std::string> args = {"R", file, "A:"};
    if (!way.empty()) {
        args.push_back(way);
    }
    if (disks != 1) {
        args.push_back("/D" + std::to_string(disks));
    }
    return run_quillet_answering(args, options, {next_disk, disks - 1, "", 30});
}

// R was refused with `line` before anything was written: every disk and the file as they were.
void expect_refused(const RunResult& result, const fs::path& folder, const std::string& way,
                    int sectors_per_track, const std::string& line, const Drives& drives,
                    const std::string& file, const std::string& file_bytes) {
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected_err(write_back_start(way, sectors_per_track) + line));
    for (size_t i = 0; i < drives.disks.size(); ++i) {
        EXPECT_SAME_BYTES(read_file(folder / disk_name(static_cast<int>(i))), drives.disks[i])
            << "disk " << i;
    }
    EXPECT_SAME_BYTES(read_file(folder / file), file_bytes);
    EXPECT_EQ(disk_write_calls(folder / "calls.log"), std::vector<std::string>{});
}

// A new raw image made by mformat with `options` (such as "-f 1440").
std::string mformat_image(const fs::path& folder, const std::string& options) {
    fs::remove(folder / "made.img");
    ToolResult made = run_tool(folder, "mformat -C -i made.img " + options + " ::");
    EXPECT_EQ(made.status, 0) << made.output;
    std::string image = read_file(folder / "made.img");
    fs::remove(folder / "made.img");
    return image;
}

std::string other_geometry(const std::string& name, int sectors_per_track) {
    return "Virtual disk file is " + name + ", the disk is 2DD " +
           std::to_string(sectors_per_track) + " sector.\n";
}

// An image mtools made for a geometry that is not the disk's, and the name R gives it.
struct MtoolsCase {
    std::string title;
    std::string options; // of mformat
    std::string name;
    int disk_sectors_per_track;
};

void PrintTo(const MtoolsCase& c, std::ostream* os) { *os << c.title; }

class OtherGeometry : public InFolder<testing::TestWithParam<std::tuple<std::string, MtoolsCase>>> {
};

TEST_P(OtherGeometry, IsRefusedNamingBoth) {
    const auto& [way, c] = GetParam();
    std::string image = mformat_image(folder, c.options);
    write_file(folder / "other.img", image);
    Drives drives = drives_in(folder, c.disk_sectors_per_track, 1);
    RunResult result = write_back("other.img", way, 1, drives.options);
    expect_refused(result, folder, way, c.disk_sectors_per_track,
                   other_geometry(c.name, c.disk_sectors_per_track), drives, "other.img", image);
}

INSTANTIATE_TEST_SUITE_P(
    Mtools, OtherGeometry,
    testing::Combine(all_ways,
                     testing::Values(MtoolsCase{"1440_onto_9", "-f 1440", "2HD 18 sector", 9},
                                     MtoolsCase{"1440_onto_8", "-f 1440", "2HD 18 sector", 8},
                                     MtoolsCase{"1200", "-f 1200", "2HD 15 sector", 9},
                                     MtoolsCase{"2880", "-f 2880", "2ED 36 sector", 9},
                                     MtoolsCase{"360", "-f 360", "2D 9 sector", 9},
                                     MtoolsCase{"320", "-f 320", "2D 8 sector", 8},
                                     MtoolsCase{"180", "-f 180", "1D 9 sector", 9},
                                     MtoolsCase{"160", "-f 160", "1D 8 sector", 8},
                                     MtoolsCase{"1dd_9", "-t 80 -h 1 -s 9", "1DD 9 sector", 9},
                                     MtoolsCase{"1dd_8", "-t 80 -h 1 -s 8", "1DD 8 sector", 8},
                                     MtoolsCase{"720_onto_8", "-f 720", "2DD 9 sector", 8},
                                     MtoolsCase{"2dd_8_onto_9", "-t 80 -h 2 -s 8", "2DD 8 sector",
                                                9})),
    [](const auto& info) {
        return way_name(std::get<0>(info.param)) + "_" + std::get<1>(info.param).title;
    });

class WriteBackFit : public InFolder<testing::TestWithParam<std::string>> {
  protected:
    // A file of a few clusters, stored with mcopy into an image.
    std::string stored_file() {
        std::string content;
        for (int i = 0; i < 3000; ++i) {
            content.push_back(static_cast<char>((i * 53) & 0xFF));
        }
        return content;
    }

    // A 720 KB image from mformat holding GAME.BIN (stored_file).
    std::string mtools_disk_with_a_file() {
        ToolResult made = run_tool(folder, "mformat -C -i made.img -f 720 ::");
        EXPECT_EQ(made.status, 0) << made.output;
        write_file(folder / "GAME.BIN", stored_file());
        ToolResult put = run_tool(folder, "mcopy -i made.img GAME.BIN ::");
        EXPECT_EQ(put.status, 0) << put.output;
        std::string image = read_file(folder / "made.img");
        fs::remove(folder / "made.img");
        fs::remove(folder / "GAME.BIN");
        return image;
    }

    // GAME.BIN as mtools reads it from a disk of the machine.
    std::string file_on(const std::string& disk) {
        ToolResult got = run_tool(folder, "mcopy -n -i " + disk + " ::GAME.BIN back.bin");
        EXPECT_EQ(got.status, 0) << got.output;
        return read_file(folder / "back.bin");
    }
};

// Every disk of a /D file is looked at: the second names 1.44 MB, so the first is not written
// either; and a 720 KB image of the disk's own geometry is written as before, which mtools then
// reads back.
TEST_P(WriteBackFit, SecondDiskOfAnotherGeometryAndAnImageThatFits) {
    const std::string& way = GetParam();
    std::string fits = mtools_disk_with_a_file();
    std::string set = fits + mformat_image(folder, "-f 1440");
    write_file(folder / "set.img", set);
    Drives drives = drives_in(folder, 9, 2);
    RunResult refused = write_back("set.img", way, 2, drives.options);
    expect_refused(refused, folder, way, 9, other_geometry("2HD 18 sector", 9), drives, "set.img",
                   set);

    write_file(folder / "fits.img", fits);
    RunResult written = write_back("fits.img", way, 1, drives.options);
    EXPECT_EQ(written.status, 0);
    EXPECT_EQ(written.err, expected_err(write_back_start(way, 9)));
    EXPECT_SAME_BYTES(read_file(folder / "disk0.dsk"), fits);
    EXPECT_SAME_BYTES(file_on("disk0.dsk"), stored_file());
}

// Each track's sectors in the order 1, 3, 5, ... 2, 4, ..., as an interleaved format lays them.
D88Disk interleaved(D88Disk disk) {
    for (std::vector<D88Sector>& track : disk.tracks) {
        std::vector<D88Sector> odd;
        std::vector<D88Sector> even;
        for (const D88Sector& sector : track) {
            (sector.r % 2 == 1 ? odd : even).push_back(sector);
        }
        track = odd;
        track.insert(track.end(), even.begin(), even.end());
    }
    return disk;
}

// A D88 image is written as the sectors it holds, in logical order: the disk afterwards holds
// what a raw image of the same sectors holds, on both 2DD formats.
TEST_P(WriteBackFit, D88ImageIsWrittenAsItsSectors) {
    const std::string& way = GetParam();
    for (int sectors : {9, 8}) {
        std::string d88 = d88_bytes(interleaved(d88_2dd(sectors)));
        write_file(folder / "game.d88", d88);
        Drives drives = drives_in(folder, sectors, 1);
        RunResult result = write_back("game.d88", way, 1, drives.options);
        EXPECT_EQ(result.status, 0) << sectors;
        EXPECT_EQ(result.err, expected_err(write_back_start(way, sectors))) << sectors;
        EXPECT_SAME_BYTES(read_file(folder / "disk0.dsk"), raw_2dd(sectors)) << sectors;
        EXPECT_SAME_BYTES(read_file(folder / "game.d88"), d88) << sectors;
    }
}

// A disk mtools made, held in a D88 image, comes out as the disk mtools made: mtools reads its
// file back from the disk R wrote.
TEST_P(WriteBackFit, D88ImageOfAnMtoolsDisk) {
    const std::string& way = GetParam();
    std::string raw = mtools_disk_with_a_file();
    write_file(folder / "game.d88", d88_bytes(d88_from_raw(raw, 80, 2, 9)));
    Drives drives = drives_in(folder, 9, 1);
    RunResult result = write_back("game.d88", way, 1, drives.options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, expected_err(write_back_start(way, 9)));
    EXPECT_SAME_BYTES(read_file(folder / "disk0.dsk"), raw);
    EXPECT_SAME_BYTES(file_on("disk0.dsk"), stored_file());
}

// A D88 image cut short or with a track or sector pointing outside the disk: R refuses it with
// the line the machine gives for it in a drive, naming the file.
TEST_P(WriteBackFit, DamagedD88ImageIsRefusedAsADriveRefusesIt) {
    const std::string& way = GetParam();
    std::string whole = d88_bytes(d88_2dd(9));
    std::string wild_track = whole;
    wild_track.replace(0x20 + 4 * 5, 4, std::string("\x80\x5F\x00\x7F", 4));
    std::string long_sector = whole;
    size_t header = d88_data_offset(d88_2dd(9), 159, 8) - 16;
    long_sector.replace(header + 14, 2, std::string("\xFF\xFF", 2));
    for (const std::string& damaged :
         {whole.substr(0, whole.size() - 1000), wild_track, long_sector}) {
        write_file(folder / "game.d88", damaged);
        std::string line = machine_line_for(folder, "game.d88");
        ASSERT_NE(line.find("is not a usable D88 image: "), std::string::npos) << line;
        Drives drives = drives_in(folder, 9, 1);
        RunResult result = write_back("game.d88", way, 1, drives.options);
        expect_refused(result, folder, way, 9, "quillet: " + line, drives, "game.d88", damaged);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, WriteBackFit, all_ways,
                         [](const auto& info) { return way_name(info.param); });

// A D88 image that does not hold the disk in the drive, and the line that refuses it.
struct D88Case {
    std::string title;
    int disk_sectors_per_track;
    std::function<D88Disk()> disk;
    std::string line;
};

void PrintTo(const D88Case& c, std::ostream* os) { *os << c.title; }

D88Disk without_sector(D88Disk disk, int track, int r) {
    std::vector<D88Sector>& sectors = disk.tracks[static_cast<size_t>(track)];
    for (size_t i = 0; i < sectors.size(); ++i) {
        if (sectors[i].r == r) {
            sectors.erase(sectors.begin() + static_cast<long>(i));
            break;
        }
    }
    return disk;
}

D88Disk with_status(D88Disk disk, int track, int r, uint8_t status) {
    for (D88Sector& sector : disk.tracks[static_cast<size_t>(track)]) {
        if (sector.r == r) {
            sector.status = status;
        }
    }
    return disk;
}

// A 9-sector D88 disk whose boot sector and FAT say 2DD 8 sectors.
D88Disk nine_sector_tracks_saying_eight() {
    std::string raw = patterned_disk(9, 3);
    raw.replace(0, 512, marked_boot_sector(8));
    raw[512] = static_cast<char>(0xFB);
    return d88_from_raw(raw, 80, 2, 9);
}

std::string unsound(int r, int cylinder, int head, int sectors_per_track) {
    return "Virtual disk file holds no sound 512-byte sector " + std::to_string(r) +
           " of cylinder " + std::to_string(cylinder) + ", head " + std::to_string(head) +
           " (logical sector " +
           std::to_string(logical_sector(cylinder, head, r, sectors_per_track)) + ").\n";
}

std::vector<D88Case> d88_cases() {
    return {
        {"2hd_18_onto_9", 9, [] { return d88_from_raw(raw_image(80, 2, 18), 80, 2, 18); },
         other_geometry("2HD 18 sector", 9)},
        {"2dd_9_onto_8", 8, [] { return d88_2dd(9); }, other_geometry("2DD 9 sector", 8)},
        {"2dd_8_onto_9", 9, [] { return d88_2dd(8); }, other_geometry("2DD 8 sector", 9)},
        {"forty_cylinders", 9, [] { return d88_from_raw(raw_image(40, 2, 9), 40, 2, 9); },
         other_geometry("2D 9 sector", 9)},
        {"pc98_2hd", 9, [] { return d88_pc98_2hd(); },
         other_geometry("a disk of 1232 sectors of 1024 bytes, 8 a track, 2 heads", 9)},
        {"missing_sector", 9, [] { return without_sector(d88_2dd(9), 3, 5); }, unsound(5, 1, 1, 9)},
        {"data_crc_error", 8, [] { return with_status(d88_2dd(8), 0, 2, 0xB0); },
         unsound(2, 0, 0, 8)},
        {"boot_sector_of_the_other_format", 9, nine_sector_tracks_saying_eight,
         other_geometry("2DD 8 sector", 9)},
    };
}

class D88NotTheDisk : public InFolder<testing::TestWithParam<std::tuple<std::string, D88Case>>> {};

TEST_P(D88NotTheDisk, IsRefusedBeforeTheFirstWrite) {
    const auto& [way, c] = GetParam();
    std::string d88 = d88_bytes(c.disk());
    write_file(folder / "game.d88", d88);
    Drives drives = drives_in(folder, c.disk_sectors_per_track, 1);
    RunResult result = write_back("game.d88", way, 1, drives.options);
    expect_refused(result, folder, way, c.disk_sectors_per_track, c.line, drives, "game.d88", d88);
}

INSTANTIATE_TEST_SUITE_P(Images, D88NotTheDisk,
                         testing::Combine(all_ways, testing::ValuesIn(d88_cases())),
                         [](const auto& info) {
                             return way_name(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).title;
                         });

class MultiDiskD88 : public InFolder<testing::TestWithParam<std::string>> {};

// Several D88 disks one after another: /D writes each onto its disk; a file of fewer disks than
// /D asks for, or whose second disk is damaged, leaves every disk untouched; without /D the first
// disk is written and the rest ignored.
TEST_P(MultiDiskD88, EachDiskOfTheFileOntoItsDisk) {
    const std::string& way = GetParam();
    std::string second_raw = patterned_disk(9, 7);
    std::string first = d88_bytes(d88_2dd(9));
    std::string second = d88_bytes(d88_from_raw(second_raw, 80, 2, 9));
    std::string set = first + second;
    write_file(folder / "set.d88", set);

    Drives three = drives_in(folder, 9, 3);
    RunResult too_few = write_back("set.d88", way, 3, three.options);
    expect_refused(too_few, folder, way, 9,
                   "Can't read Virtual disk file. It holds 2 D88 disks; /D asks for 3.\n", three,
                   "set.d88", set);

    std::string cut = first + second.substr(0, second.size() - 1000);
    write_file(folder / "cut.d88", second.substr(0, second.size() - 1000));
    std::string line = machine_line_for(folder, "cut.d88");
    std::string damaged_words = "is not a usable D88 image: ";
    size_t reason = line.find(damaged_words);
    ASSERT_NE(reason, std::string::npos) << line;
    write_file(folder / "set.d88", cut);
    Drives two = drives_in(folder, 9, 2);
    RunResult damaged = write_back("set.d88", way, 2, two.options);
    expect_refused(damaged, folder, way, 9,
                   "quillet: \"set.d88\" " + damaged_words +
                       "disk 2: " + line.substr(reason + damaged_words.size()),
                   two, "set.d88", cut);

    write_file(folder / "set.d88", set);
    RunResult written = write_back("set.d88", way, 2, two.options);
    EXPECT_EQ(written.status, 0);
    EXPECT_EQ(written.err, expected_err(write_back_start(way, 9) + next_disk + "\n"));
    EXPECT_SAME_BYTES(read_file(folder / "disk0.dsk"), raw_2dd(9));
    EXPECT_SAME_BYTES(read_file(folder / "disk1.dsk"), second_raw);

    Drives one = drives_in(folder, 9, 1);
    RunResult first_only = write_back("set.d88", way, 1, one.options);
    EXPECT_EQ(first_only.status, 0);
    EXPECT_SAME_BYTES(read_file(folder / "disk0.dsk"), raw_2dd(9));
}

INSTANTIATE_TEST_SUITE_P(Ways, MultiDiskD88, all_ways,
                         [](const auto& info) { return way_name(info.param); });

using BootSectorFromD88 = InFolder<>;

// N and B take a D88 image's first sector (cylinder 0, head 0, sector 1) where they take a raw
// file's first 512 bytes: the results are those of the raw image of the same sectors.
TEST_F(BootSectorFromD88, NAndBTakeItsFirstSector) {
    std::string raw = patterned_disk(9, 5);
    write_file(folder / "game.dsk", raw);
    write_file(folder / "game.d88", d88_bytes(interleaved(d88_from_raw(raw, 80, 2, 9))));
    std::string disk = patterned_disk(9, 1);
    write_file(folder / "disk0.dsk", disk);
    RunOptions options = machine_in(folder, "[unit.0]\ndisk = \"disk0.dsk\"\n");

    RunResult from_raw = run_quillet({"N", "game.dsk", "from_raw.dsk"}, options);
    RunResult from_d88 = run_quillet({"N", "game.d88", "from_d88.dsk"}, options);
    EXPECT_EQ(from_d88.status, 0);
    EXPECT_EQ(from_d88.err, from_raw.err);
    EXPECT_SAME_BYTES(read_file(folder / "from_d88.dsk"), read_file(folder / "from_raw.dsk"));
    EXPECT_SAME_BYTES(image_sectors(read_file(folder / "from_d88.dsk"), 0), raw.substr(0, 512));

    RunResult put = run_quillet({"B", "game.d88", "A:"}, options);
    EXPECT_EQ(put.status, 0);
    EXPECT_EQ(
        put.err,
        expected_err("Copying real disk's Boot sector from virtual disk file's Boot sector...\n"));
    EXPECT_SAME_BYTES(read_file(folder / "disk0.dsk"), raw.substr(0, 512) + disk.substr(512));
}

// A D88 image that cannot give its first sector: N and B refuse it, with nothing written.
TEST_F(BootSectorFromD88, DamagedOrWithoutItsFirstSector) {
    std::string whole = d88_bytes(d88_2dd(9));
    std::string cut = whole.substr(0, whole.size() - 1000);
    write_file(folder / "cut.d88", cut);
    write_file(folder / "no_first.d88", d88_bytes(without_sector(d88_2dd(9), 0, 1)));
    std::string damaged_line = "quillet: " + machine_line_for(folder, "cut.d88");
    std::string disk = patterned_disk(9, 1);
    RunOptions options = machine_in(folder, "[unit.0]\ndisk = \"disk0.dsk\"\n");
    struct Refusal {
        std::string file;
        std::string line;
    };
    for (const Refusal& r :
         {Refusal{"cut.d88", damaged_line}, Refusal{"no_first.d88", unsound(1, 0, 0, 9)}}) {
        write_file(folder / "disk0.dsk", disk);
        RunResult put = run_quillet({"B", r.file, "A:"}, options);
        EXPECT_EQ(put.status, 1) << r.file;
        EXPECT_EQ(put.err,
                  expected_err("Copying real disk's Boot sector from virtual disk file's Boot "
                               "sector...\n" +
                               r.line))
            << r.file;
        EXPECT_SAME_BYTES(read_file(folder / "disk0.dsk"), disk) << r.file;

        write_file(folder / "new.dsk", "kept");
        RunResult made = run_quillet({"N", r.file, "new.dsk"}, options);
        EXPECT_EQ(made.status, 1) << r.file;
        EXPECT_EQ(made.err,
                  expected_media_err(0, "Making New virtual disk file from virturl disk file.\n" +
                                            r.line))
            << r.file;
        EXPECT_EQ(read_file(folder / "new.dsk"), "kept") << r.file;
    }
}

} // namespace
