// DMK images both ways: a DMK as a disk of the machine (recognised by its header, every track
// checked when it opens, its protected tracks given to the BIOS paths as the disk holds them,
// written into with a fresh CRC and its layout kept) and V into a file named .dmk on every path
// from every source (a plain image, a DMK, a flux capture with protected tracks). The DMKs the
// tests make and read are the test's own (tests/support/dmk_file.h), never quillet's code.

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/board/emulator/board_emulator.h"
#include "tests/flux/fixtures/capture_files.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/d88_writer.h"
#include "tests/support/dmk_file.h"
#include "tests/support/folder_test.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

std::string drive_a(const std::string& path) { return "[unit.0]\ndisk = \"" + path + "\"\n"; }

// A command line with the way's option after its words ("" for DOS: none). Built word by word
// into room for them all, which GCC 12 at -O3 does not mistake for a write past the list.
std::vector<std::string> with_way(std::initializer_list<const char*> words,
                                  const std::string& way) {
    std::vector<std::string> args;
    args.reserve(words.size() + 1);
    for (const char* word : words) {
        args.emplace_back(word);
    }
    if (!way.empty()) {
        args.push_back(way);
    }
    return args;
}

DmkTestSector& sector_in(DmkTestDisk& disk, int cylinder, int head, int r) {
    return disk.tracks[static_cast<size_t>(cylinder * 2 + head)]
        .sectors[static_cast<size_t>(r - 1)];
}

DmkTestSector extra_sector(uint8_t c, uint8_t h, uint8_t r, uint8_t n, uint8_t fill) {
    DmkTestSector sector;
    sector.id[0] = c;
    sector.id[1] = h;
    sector.id[2] = r;
    sector.id[3] = n;
    sector.data.assign(size_t{128} << n, fill);
    return sector;
}

// A 9-sector disk with what copy protections use: a data CRC error in logical sector 14
// (cylinder 0, head 1, R 5), a deleted mark (cylinder 0, head 1, R 7), an extra sector on
// cylinder 1 whose ID claims cylinder 81, sector 9 of cylinder 40, head 0 of 1,024 bytes, and a
// cylinder 81 of its own (cylinder 80 unformatted).
DmkTestDisk protected_disk(const std::string& image, bool with_large_sector) {
    DmkTestDisk disk = dmk_test_from_raw(image, 9);
    sector_in(disk, 0, 1, 5).bad_data_crc = true;
    sector_in(disk, 0, 1, 7).deleted = true;
    disk.tracks[2].sectors.push_back(extra_sector(81, 0, 0xF1, 0, 0xC3));
    if (with_large_sector) {
        sector_in(disk, 40, 0, 9) = extra_sector(40, 0, 9, 3, 0x6D);
    }
    disk.cylinders = 82;
    disk.tracks.resize(82 * 2);
    for (int head = 0; head < 2; ++head) {
        for (uint8_t r = 1; r <= 9; ++r) {
            disk.tracks[static_cast<size_t>(81 * 2 + head)].sectors.push_back(
                extra_sector(81, static_cast<uint8_t>(head), r, 2, static_cast<uint8_t>(0x80 + r)));
        }
    }
    return disk;
}

// Every track of two disks holds the same sectors (IDs, marks, CRC verdicts, data).
void expect_same_tracks(const DmkTestDisk& made, const DmkTestDisk& expected) {
    ASSERT_EQ(made.cylinders, expected.cylinders);
    ASSERT_EQ(made.tracks.size(), expected.tracks.size());
    for (size_t t = 0; t < made.tracks.size(); ++t) {
        EXPECT_EQ(made.tracks[t].sectors, expected.tracks[t].sectors)
            << "cylinder " << t / 2 << " head " << t % 2;
    }
}

const std::vector<std::string> all_ways = {"", "/98", "/AT"};

class DmkImages : public InFolder<> {};

// A plain image into .dmk on every path: the MSX layout of its sectors, which the test's reader
// finds as they were, and which V copies back into the plain image bit for bit.
TEST_F(DmkImages, PlainDiskIntoDmkAndBack) {
    for (int sectors : {9, 8}) {
        const std::string image = patterned_disk(sectors, 4);
        write_file(folder / "disk.dsk", image);
        for (const std::string& way : all_ways) {
            SCOPED_TRACE(std::to_string(sectors) + " sectors, way '" + way + "'");
            fs::remove(folder / "game.dmk");
            RunResult made = run_quillet(with_way({"V", "A:", "game.DMK"}, way),
                                         machine_in(folder, drive_a("disk.dsk")));
            ASSERT_EQ(made.status, 0) << made.err;
            DmkTestDisk disk;
            ASSERT_TRUE(dmk_test_read(read_file(folder / "game.DMK"), disk));
            expect_same_tracks(disk, dmk_test_from_raw(image, sectors));
            EXPECT_FALSE(disk.write_protected);
            RunResult back = run_quillet(with_way({"V", "A:", "back.dsk"}, way),
                                         machine_in(folder, drive_a("game.DMK")));
            ASSERT_EQ(back.status, 0) << back.err;
            EXPECT_SAME_BYTES(read_file(folder / "back.dsk"), image);
        }
    }
}

// A protected DMK as a disk, into a DMK through the BIOS paths: every ID, mark and CRC verdict
// as the source holds it, the CRC error's bytes as read, the track past 79; into a plain image:
// its sectors, the error image marking the sector with the CRC error and the sector a plain
// image cannot hold (1,024 bytes where a 512-byte sector 9 should be).
TEST_F(DmkImages, ProtectedDmkIntoDmkAndPlain) {
    const std::string image = patterned_disk(9, 6);
    DmkTestDisk source = protected_disk(image, true);
    write_file(folder / "source.dmk", dmk_test_bytes(source));
    RunOptions options = machine_in(folder, drive_a("source.dmk"));
    for (const std::string way : {"/98", "/AT"}) {
        SCOPED_TRACE(way);
        RunResult made = run_quillet({"V", "A:", "copy.dmk", way}, options);
        EXPECT_EQ(made.status, 0) << made.err;
        DmkTestDisk copy;
        ASSERT_TRUE(dmk_test_read(read_file(folder / "copy.dmk"), copy));
        expect_same_tracks(copy, source);
        std::string errors = read_file(folder / "copy.DDS");
        ASSERT_EQ(errors.size(), 1440u);
        EXPECT_EQ(errors[13], '\x04');          // the CRC error
        EXPECT_EQ(errors[15], '\x0F');          // the deleted mark reads
        EXPECT_NE(errors[40 * 18 + 8], '\x0F'); // no 512-byte sector 9

        RunResult plain = run_quillet({"V", "A:", "copy.dsk", way}, options);
        EXPECT_EQ(plain.status, 0) << plain.err;
        std::string copied = read_file(folder / "copy.dsk");
        ASSERT_EQ(copied.size(), image.size());
        EXPECT_EQ(read_file(folder / "copy.DDS"), errors);
        for (int s : {0, 12, 14, 15, 100, 1439}) {
            EXPECT_EQ(copied.substr(static_cast<size_t>(s) * 512, 512),
                      image.substr(static_cast<size_t>(s) * 512, 512))
                << "sector " << s;
        }
        EXPECT_EQ(copied.substr(13 * 512, 8), "_ErrSec_");
    }
}

// R onto a DMK disk: the logical sectors get the image's data under fresh CRCs and data marks
// (an ID without a data field gets one), the rest of every track (the extra sector, cylinder 81)
// stays as it was; the file keeps its size. A write-protected DMK (byte 0 FFh) is not written.
TEST_F(DmkImages, WriteBackIntoDmkKeepsItsLayout) {
    const std::string old_image = patterned_disk(9, 1);
    const std::string image = patterned_disk(9, 2);
    write_file(folder / "game.dsk", image);
    DmkTestDisk source = protected_disk(old_image, false);
    sector_in(source, 2, 0, 9).no_data = true; // an ID whose data field a write lays first
    sector_in(source, 2, 0, 9).data.clear();
    const std::string bytes = dmk_test_bytes(source);
    write_file(folder / "disk.dmk", bytes);
    RunResult written =
        run_quillet({"R", "game.dsk", "A:"}, machine_in(folder, drive_a("disk.dmk")));
    ASSERT_EQ(written.status, 0) << written.err;
    ASSERT_EQ(file_size_or_missing(folder / "disk.dmk"), static_cast<long>(bytes.size()));
    DmkTestDisk after;
    ASSERT_TRUE(dmk_test_read(read_file(folder / "disk.dmk"), after));
    DmkTestDisk expected = dmk_test_from_raw(image, 9);
    expected.cylinders = 82;
    expected.tracks.resize(82 * 2);
    expected.tracks[2].sectors.push_back(source.tracks[2].sectors.back());
    expected.tracks[162] = source.tracks[162];
    expected.tracks[163] = source.tracks[163];
    expect_same_tracks(after, expected);

    source.write_protected = true;
    write_file(folder / "locked.dmk", dmk_test_bytes(source));
    RunResult refused =
        run_quillet({"R", "game.dsk", "A:", "/AT"}, machine_in(folder, drive_a("locked.dmk")));
    EXPECT_NE(refused.status, 0);
    EXPECT_SAME_BYTES(read_file(folder / "locked.dmk"), dmk_test_bytes(source));
}

// R from a protected DMK onto a drive that writes sectors: every logical sector as the DMK holds
// it (the CRC error's bytes too, a sector it lacks as zeros), and one line for each track that
// cannot be written as the DMK lays it out, naming what of it is lost.
TEST_F(DmkImages, WriteBackFromDmkNamesWhatADriveCannotWrite) {
    const std::string image = patterned_disk(9, 5);
    DmkTestDisk source = protected_disk(image, true);
    write_file(folder / "game.dmk", dmk_test_bytes(source));
    std::string expected = dmk_test_raw(source, 9);
    for (const std::string& way : all_ways) {
        SCOPED_TRACE(way);
        write_file(folder / "disk.dsk", patterned_disk(9, 9));
        RunResult written = run_quillet(with_way({"R", "game.dmk", "A:"}, way),
                                        machine_in(folder, drive_a("disk.dsk")));
        ASSERT_EQ(written.status, 0) << written.err;
        EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), expected);
        const std::string tail = ": R writes its sectors as a drive writes them\n";
        for (const std::string line :
             {"cylinder 0 head 1: a data CRC error (its bytes are written as the DMK holds them)",
              "cylinder 1 head 0: a sector of ID 51 00 F1 00",
              "cylinder 40 head 0: a sector of ID 28 00 09 03",
              "cylinder 81 head 0: it lies past the disk's 80 cylinders",
              "cylinder 81 head 1: it lies past the disk's 80 cylinders"}) {
            EXPECT_NE(written.err.find("quillet: game.dmk: " + line + tail), std::string::npos)
                << line << "\n"
                << written.err;
        }
        size_t lines = 0;
        for (size_t at = written.err.find("quillet: game.dmk: "); at != std::string::npos;
             at = written.err.find("quillet: game.dmk: ", at + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, 5u) << written.err;
    }
}

// L on a DMK names the files its error image hurts as on the plain image of the same copy: a
// file mtools put over sector 20, which the drive cannot read.
TEST_F(DmkImages, HurtFilesListedAsForAPlainImage) {
    ASSERT_EQ(run_tool(folder, "mformat -C -i disk.dsk -f 720 ::").status, 0);
    write_file(folder / "big.txt", std::string(20000, 'b'));
    ASSERT_EQ(run_tool(folder, "mcopy -i disk.dsk big.txt ::BIG.TXT").status, 0);
    const std::string crc = "error = \"crc\"";
    RunOptions options = machine_in(folder, drive_a("disk.dsk") + fault(2, 0, 3, crc));
    for (const std::string name : {"copy.dsk", "copy.dmk"}) {
        RunResult made = run_quillet({"V", "A:", name, "/AT"}, options);
        ASSERT_EQ(made.status, 0) << made.err;
        fs::rename(folder / "copy.DDS", folder / (name + ".DDS"));
    }
    fs::rename(folder / "copy.dsk.DDS", folder / "copy.DDS");
    RunResult plain = run_quillet({"L", "copy.dsk"}, machine_in(folder, ""));
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_NE(plain.out.find("BIG.TXT"), std::string::npos) << plain.out;
    fs::rename(folder / "copy.dmk.DDS", folder / "copy.DDS");
    ASSERT_EQ(file_size_or_missing(folder / "copy.dmk"), 16 + 80 * 2 * 0x1900); // a DMK
    RunResult dmk = run_quillet({"L", "copy.dmk"}, machine_in(folder, ""));
    EXPECT_EQ(dmk.status, 0) << dmk.err;
    EXPECT_EQ(dmk.out, plain.out);
}

// V /U into a DMK: the sector the first copy could not read is laid with a CRC that does not
// match and the unreadable mark; a pass in a drive that reads it puts its bytes in the data field
// under a fresh CRC and clears the error image.
TEST_F(DmkImages, RescuePassMendsTheDataField) {
    const std::string image = patterned_disk(9, 7);
    write_file(folder / "disk.dsk", image);
    for (const std::string way : {"/98", "/AT"}) {
        SCOPED_TRACE(way);
        fs::remove(folder / "copy.dmk");
        RunResult made = run_quillet(
            {"V", "A:", "copy.dmk", way},
            machine_in(folder, drive_a("disk.dsk") + fault(2, 1, 5, "error = \"crc\"")));
        ASSERT_EQ(made.status, 0) << made.err;
        DmkTestDisk copy;
        ASSERT_TRUE(dmk_test_read(read_file(folder / "copy.dmk"), copy));
        const DmkTestSector& before = copy.tracks[5].sectors[4];
        EXPECT_TRUE(before.bad_data_crc);
        EXPECT_EQ(std::string(before.data.begin(), before.data.begin() + 8), "_ErrSec_");
        EXPECT_EQ(read_file(folder / "copy.DDS")[49], '\x04');

        RunResult rescued = run_quillet({"V", "A:", "copy.dmk", way, "/U"},
                                        machine_in(folder, drive_a("disk.dsk")));
        ASSERT_EQ(rescued.status, 0) << rescued.err;
        EXPECT_NE(rescued.err.find("Recovered sector 49.\n"), std::string::npos) << rescued.err;
        ASSERT_TRUE(dmk_test_read(read_file(folder / "copy.dmk"), copy));
        expect_same_tracks(copy, dmk_test_from_raw(image, 9));
        EXPECT_EQ(read_file(folder / "copy.DDS"), std::string(1440, '\x0F'));
    }
}

// R from a protected DMK onto a flux board writes each track as the DMK lays it out; a capture of
// the board's disk (V from it into a DMK) then holds every protected sector as the DMK did: the
// CRC error with its bytes, the deleted mark, the 1,024-byte sector, the ID claiming cylinder 81,
// cylinder 81 itself. With /V each track is read back and found the DMK's.
TEST_F(DmkImages, ProtectedDmkWrittenBackOntoABoardSurvives) {
    const std::string image = patterned_disk(9, 2);
    DmkTestDisk source = protected_disk(image, true);
    write_file(folder / "game.dmk", dmk_test_bytes(source));
    for (const std::string way : {"", "/98", "/AT"}) {
        SCOPED_TRACE(way);
        BoardEmulatorSetup setup;
        const std::string blank = patterned_disk(9, 11);
        setup.image.assign(blank.begin(), blank.end());
        BoardEmulator board(setup);
        RunOptions options;
        options.folder = folder;
        options.env["QUILLET_DRIVE_A"] = board.path();
        options.time_limit_seconds = 600;
        RunResult written = run_quillet(with_way({"R", "game.dmk", "A:", "/V"}, way), options);
        ASSERT_EQ(written.status, 0) << written.err;
        EXPECT_EQ(written.err.find("quillet: game.dmk:"), std::string::npos) << written.err;
        EXPECT_EQ(board.written().size(), 164u);
        fs::remove(folder / "copy.dmk");
        RunResult copied = run_quillet({"V", "A:", "copy.dmk", "/AT"}, options);
        EXPECT_EQ(copied.status, 0) << copied.err;
        DmkTestDisk copy;
        ASSERT_TRUE(dmk_test_read(read_file(folder / "copy.dmk"), copy));
        // The emulated disk is formatted on every cylinder the drive reaches: 82 and 83 hold its
        // own sectors, which the copy keeps too.
        ASSERT_EQ(copy.cylinders, 84);
        EXPECT_EQ(copy.tracks[166].sectors.size(), 9u);
        copy.cylinders = 82;
        copy.tracks.resize(82 * 2);
        expect_same_tracks(copy, source);
    }
}

// The drive listing names the kind and its cylinders.
TEST_F(DmkImages, ListedAsADmkImage) {
    write_file(folder / "disk.dmk", dmk_test_bytes(protected_disk(patterned_disk(9, 1), false)));
    RunResult listed = run_quillet({"--drives"}, machine_in(folder, drive_a("disk.dmk")));
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("disk.dmk, DMK image, 82 cylinders\n"), std::string::npos)
        << listed.out;
}

// A DMK whose header is one, but whose tracks or size are not, is refused with one line, even at
// a plain image's size; a file whose first bytes are no DMK header is the plain image it may be,
// whatever its name.
TEST_F(DmkImages, DamagedDmksAreRefusedInOneLine) {
    const std::string image = patterned_disk(9, 3);
    const std::string good = dmk_test_bytes(dmk_test_from_raw(image, 9));
    auto track_at = [](int cylinder, int head) {
        return static_cast<size_t>(16 + (cylinder * 2 + head) * 0x1900);
    };
    struct Damage {
        const char* what;
        std::string bytes;
        std::string words;
    };
    std::vector<Damage> cases;
    std::string past = good;
    past[track_at(3, 1)] = '\xFE';
    past[track_at(3, 1) + 1] = '\x98';
    cases.push_back({"a pointer past the track", past, "runs past the track"});
    std::string descending = good;
    std::swap(descending[track_at(7, 0)], descending[track_at(7, 0) + 2]);
    std::swap(descending[track_at(7, 0) + 1], descending[track_at(7, 0) + 3]);
    cases.push_back({"a table that does not ascend", descending, "does not ascend"});
    cases.push_back(
        {"more tracks than the file holds", good.substr(0, good.size() - 100), "more than its"});
    std::string plain_sized = image;
    plain_sized.replace(0, 16, good.substr(0, 16));
    cases.push_back({"a DMK header on a plain image's size", plain_sized, "more than its"});
    std::string long_tracks = good;
    long_tracks[2] = '\x00';
    long_tracks[3] = '\x40';
    cases.push_back({"a track length out of range", long_tracks, "out of range"});
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(folder / "bad.dmk", c.bytes);
        RunResult refused =
            run_quillet({"V", "A:", "out.dsk", "/AT"}, machine_in(folder, drive_a("bad.dmk")));
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("\"bad.dmk\" is not a usable DMK image: "), std::string::npos)
            << refused.err;
        EXPECT_NE(refused.err.find(c.words), std::string::npos) << refused.err;
        EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
        EXPECT_FALSE(fs::exists(folder / "out.dsk"));
        // As R's file: the same line, the disk untouched.
        write_file(folder / "disk.dsk", image);
        RunResult not_written =
            run_quillet({"R", "bad.dmk", "A:"}, machine_in(folder, drive_a("disk.dsk")));
        EXPECT_EQ(not_written.status, 1);
        EXPECT_NE(not_written.err.find("quillet: \"bad.dmk\" is not a usable DMK image: "),
                  std::string::npos)
            << not_written.err;
        EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), image);
    }
    write_file(folder / "plain.dmk", image);
    RunResult plain =
        run_quillet({"V", "A:", "out.dsk", "/AT"}, machine_in(folder, drive_a("plain.dmk")));
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_SAME_BYTES(read_file(folder / "out.dsk"), image);
}

// A D88 image into a DMK: its sector records in their order (an interleaved track), statuses
// (a data CRC error, a missing data mark) and deleted marks, its odd sizes and IDs.
TEST_F(DmkImages, D88RecordsIntoDmk) {
    D88Disk disk = d88_2dd(9);
    std::vector<D88Sector>& track = disk.tracks[3]; // cylinder 1, head 1
    std::vector<D88Sector> interleaved;
    for (int r : {1, 6, 2, 7, 3, 8, 4, 9, 5}) {
        interleaved.push_back(track[static_cast<size_t>(r - 1)]);
    }
    track = interleaved;
    track[1].status = 0xB0; // R 6: a data CRC error
    track[3].deleted = D88_DELETED;
    track[3].status = 0x10;                      // R 7: deleted
    track.push_back(d88_sector(81, 1, 0x21, 1)); // 256 bytes, an ID of another cylinder
    disk.tracks[10][4].status = 0xF0;            // cylinder 5, head 0, R 5: no data mark
    write_file(folder / "game.d88", d88_bytes(disk));
    RunResult made =
        run_quillet({"V", "A:", "copy.dmk", "/98"}, machine_in(folder, drive_a("game.d88")));
    EXPECT_EQ(made.status, 0) << made.err;
    DmkTestDisk copy;
    ASSERT_TRUE(dmk_test_read(read_file(folder / "copy.dmk"), copy));
    const std::vector<DmkTestSector>& got = copy.tracks[3].sectors;
    ASSERT_EQ(got.size(), 10u);
    const int order[] = {1, 6, 2, 7, 3, 8, 4, 9, 5, 0x21};
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].id[2], order[i]) << i;
        const D88Sector& want = track[i];
        EXPECT_EQ(std::string(got[i].data.begin(), got[i].data.end()), want.data) << i;
    }
    EXPECT_TRUE(got[1].bad_data_crc);
    EXPECT_TRUE(got[3].deleted);
    EXPECT_FALSE(got[3].bad_data_crc);
    EXPECT_EQ(got[9].id[0], 81);
    EXPECT_EQ(got[9].id[3], 1);
    EXPECT_TRUE(copy.tracks[10].sectors[4].no_data);
    EXPECT_FALSE(copy.tracks[10].sectors[3].no_data);
}

// A DMK holds one disk: V into one with /D is refused before any disk is read.
TEST_F(DmkImages, OneDiskOnly) {
    write_file(folder / "disk.dsk", patterned_disk(9, 1));
    RunResult refused =
        run_quillet({"V", "A:", "two.dmk", "/D2", "/AT"}, machine_in(folder, drive_a("disk.dsk")));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("a DMK image holds one disk"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(folder / "two.dmk"));
}

// The first sector of a track with this R (a capture's track order begins wherever its index
// lies on the track).
const DmkTestSector& by_r(const DmkTestTrack& track, uint8_t r) {
    for (const DmkTestSector& sector : track.sectors) {
        if (sector.id[2] == r) {
            return sector;
        }
    }
    static const DmkTestSector none;
    ADD_FAILURE() << "no sector " << int{r};
    return none;
}

// The track's sectors in the order of their R.
std::vector<DmkTestSector> sorted(std::vector<DmkTestSector> sectors) {
    std::sort(sectors.begin(), sectors.end(),
              [](const DmkTestSector& a, const DmkTestSector& b) { return a.id[2] < b.id[2]; });
    return sectors;
}

std::vector<uint8_t> bytes_of(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A flux capture of a protected disk (made with a real drive's imperfections) into a DMK: the
// sector whose data every revolution spoils keeps a CRC that does not match, the deleted mark,
// the 1,024-byte sector, the ID claiming cylinder 81 and cylinder 81 itself are all there.
TEST_F(DmkImages, ProtectedCaptureIntoDmk) {
    const std::string image = patterned_disk(9, 8);
    std::vector<TrackToWrite> tracks = tracks_of_image(bytes_of(image), 9);
    SectorLayout& crc_error = tracks[1].layout.sectors[4]; // logical sector 14
    crc_error.spoiled_in = {0, 1, 2};
    crc_error.spoiled_at = 100;
    tracks[1].layout.sectors[6].deleted = true;
    SectorLayout claims;
    claims.cylinder = 81;
    claims.record = 0xF1;
    claims.size_code = 0;
    claims.data.assign(128, 0xC3);
    tracks[2].layout.sectors.push_back(claims);
    SectorLayout& large = tracks[80].layout.sectors[8];
    large.size_code = 3;
    large.data.assign(1024, 0x6D);
    for (int head = 0; head < 2; ++head) {
        TrackToWrite extra = tracks[static_cast<size_t>(head)];
        extra.cylinder = 81;
        for (SectorLayout& sector : extra.layout.sectors) {
            sector.cylinder = 81;
        }
        tracks.push_back(extra);
    }
    std::string path = write_capture(CaptureFormat::scp, folder, tracks, ordinary_drive(3), 3);
    RunResult made = run_quillet({"V", "A:", "copy.dmk", "/AT"}, machine_in(folder, drive_a(path)));
    EXPECT_EQ(made.status, 0) << made.err;
    DmkTestDisk copy;
    ASSERT_TRUE(dmk_test_read(read_file(folder / "copy.dmk"), copy));
    ASSERT_EQ(copy.cylinders, 82);
    const DmkTestSector& bad = by_r(copy.tracks[1], 5);
    EXPECT_TRUE(bad.bad_data_crc);
    std::string expected_bad = image.substr(13 * 512, 512);
    EXPECT_EQ(std::string(bad.data.begin(), bad.data.end()).substr(0, 100),
              expected_bad.substr(0, 100));
    EXPECT_TRUE(by_r(copy.tracks[1], 7).deleted);
    EXPECT_FALSE(by_r(copy.tracks[1], 7).bad_data_crc);
    ASSERT_EQ(copy.tracks[2].sectors.size(), 10u);
    EXPECT_EQ(by_r(copy.tracks[2], 0xF1).id[0], 81);
    EXPECT_EQ(by_r(copy.tracks[2], 0xF1).data, std::vector<uint8_t>(128, 0xC3));
    EXPECT_EQ(by_r(copy.tracks[80], 9).data, std::vector<uint8_t>(1024, 0x6D));
    EXPECT_FALSE(by_r(copy.tracks[80], 9).bad_data_crc);
    EXPECT_TRUE(copy.tracks[160].sectors.empty());
    ASSERT_EQ(copy.tracks[162].sectors.size(), 9u);
    EXPECT_EQ(by_r(copy.tracks[162], 1).id[0], 81);
    EXPECT_EQ(by_r(copy.tracks[162], 1).data, by_r(copy.tracks[0], 1).data);
    const DmkTestDisk plain = dmk_test_from_raw(image, 9);
    for (size_t t = 3; t < 160; t += 17) {
        EXPECT_EQ(sorted(copy.tracks[t].sectors), plain.tracks[t].sectors) << t;
    }

    // The DMK written back onto a board and captured again holds the same tracks.
    BoardEmulatorSetup setup;
    const std::string blank = patterned_disk(9, 11);
    setup.image.assign(blank.begin(), blank.end());
    BoardEmulator board(setup);
    RunOptions on_board;
    on_board.folder = folder;
    on_board.env["QUILLET_DRIVE_A"] = board.path();
    on_board.time_limit_seconds = 600;
    RunResult written = run_quillet({"R", "copy.dmk", "A:", "/AT"}, on_board);
    ASSERT_EQ(written.status, 0) << written.err << written.out;
    RunResult again = run_quillet({"V", "A:", "again.dmk", "/AT"}, on_board);
    ASSERT_EQ(again.status, 0) << again.err;
    DmkTestDisk recaptured;
    ASSERT_TRUE(dmk_test_read(read_file(folder / "again.dmk"), recaptured));
    recaptured.cylinders = 82; // the emulated disk is formatted on 82 and 83 too
    recaptured.tracks.resize(82 * 2);
    expect_same_tracks(recaptured, copy);
}

} // namespace
