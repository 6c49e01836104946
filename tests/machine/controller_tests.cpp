// The disk model under every service: raw and D88 disks, faults, protection, eject, swaps.

#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

#include "machine/controller.h"
#include "machine/emulated_pc98_bios.h"
#include "machine/emulated_pcat_bios.h"
#include "tests/machine/machine_fixture.h"
#include "tests/support/bios_copy_fixtures.h"
#include "tests/support/d88_writer.h"
#include "tests/support/same_bytes.h"

namespace {

struct Read {
    AttemptStatus status;
    std::string data;
};

Read read_sector(int unit, int cylinder, int head, uint8_t c, uint8_t h, uint8_t r, uint8_t n = 2,
                 Density density = DENSITY_MFM, size_t bytes = 512) {
    unit_seek(unit, cylinder);
    uint8_t id[4] = {c, h, r, n};
    std::string buffer(bytes, '\xEE');
    size_t moved = 0;
    AttemptStatus status = controller_read_sector(
        unit, head, id, density, reinterpret_cast<uint8_t*>(buffer.data()), bytes, &moved);
    buffer.resize(moved);
    return {status, buffer};
}

AttemptStatus write_sector(int unit, int cylinder, int head, uint8_t r, const std::string& data,
                           uint8_t n = 2) {
    unit_seek(unit, cylinder);
    uint8_t id[4] = {static_cast<uint8_t>(cylinder), static_cast<uint8_t>(head), r, n};
    return controller_write_sector(unit, head, id, DENSITY_MFM,
                                   reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

void expect_status(AttemptStatus status, uint8_t pc98, uint8_t at) {
    EXPECT_EQ(pc98_status(status), pc98);
    EXPECT_EQ(pcat_status(status), at);
}

using ControllerTest = MachineTest;

TEST_F(ControllerTest, RawGeometryComesFromTheSize) {
    struct Case {
        int cylinders, heads, sectors;
        bool two_hd;
    };
    const Case cases[] = {
        {80, 2, 9, false}, {80, 2, 8, false}, {80, 1, 9, false},
        {80, 1, 8, false}, {80, 2, 18, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.heads) + "x" + std::to_string(c.sectors));
        write_file(folder / "disk.dsk", raw_image(c.cylinders, c.heads, c.sectors));
        use("[unit.0]\ndisk = \"disk.dsk\"\n");
        // The last sector of the last track is where the size says it is.
        Read last = read_sector(0, 79, c.heads - 1, 79, static_cast<uint8_t>(c.heads - 1),
                                static_cast<uint8_t>(c.sectors));
        expect_status(last.status, 0, 0);
        EXPECT_EQ(last.data, sector_content(79, c.heads - 1, c.sectors, 512));
        // One sector past the track is not on it; a second head that the disk lacks has no track.
        expect_status(read_sector(0, 0, 0, 0, 0, static_cast<uint8_t>(c.sectors + 1)).status, 0xC0,
                      0x04);
        if (c.heads == 1) {
            expect_status(read_sector(0, 0, 1, 0, 1, 1).status, 0xE0, 0x02);
        }
        EXPECT_EQ(unit_answers(0), c.two_hd ? ANSWERS_9X : (ANSWERS_1X | ANSWERS_7X));
    }
}

TEST_F(ControllerTest, GivenGeometryLaysOutAnOddSize) {
    write_file(folder / "odd.img", raw_image(40, 2, 9));
    use("[unit.0]\ndisk = \"odd.img\"\ngeometry = [40, 2, 9]\n");
    Read sector = read_sector(0, 39, 1, 39, 1, 9);
    expect_status(sector.status, 0, 0);
    EXPECT_EQ(sector.data, sector_content(39, 1, 9, 512));
}

TEST_F(ControllerTest, ReadIdAnswersTheFirstSectorOfTheTrackInThatDensity) {
    D88Disk disk;
    disk.tracks.resize(4);
    // Track 0: FM sectors first, then MFM; track 1 (head 1) only FM; track 2 nothing.
    D88Sector fm = d88_sector(0, 0, 1, 0);
    fm.density = D88_FM;
    disk.tracks[0] = {fm, d88_sector(0, 0, 5, 3), d88_sector(0, 0, 6, 3)};
    D88Sector fm_head1 = d88_sector(0, 1, 1, 0);
    fm_head1.density = D88_FM;
    disk.tracks[1] = {fm_head1};
    write_file(folder / "mixed.d88", d88_bytes(disk));
    use("[unit.1]\ndisk = \"mixed.d88\"\n");

    uint8_t id[4] = {};
    unit_seek(1, 0);
    expect_status(controller_read_id(1, 0, DENSITY_MFM, id), 0, 0);
    EXPECT_EQ(std::vector<uint8_t>(id, id + 4), (std::vector<uint8_t>{0, 0, 5, 3}));
    expect_status(controller_read_id(1, 0, DENSITY_FM, id), 0, 0);
    EXPECT_EQ(std::vector<uint8_t>(id, id + 4), (std::vector<uint8_t>{0, 0, 1, 0}));
    expect_status(controller_read_id(1, 1, DENSITY_MFM, id), 0xE0, 0x02);
    unit_seek(1, 1);
    expect_status(controller_read_id(1, 0, DENSITY_FM, id), 0xE0, 0x02);
}

TEST_F(ControllerTest, D88SectorsKeepTheirOwnIdDensitySizeAndStatus) {
    D88Disk disk;
    disk.tracks.resize(2);
    D88Sector crc = d88_sector(0, 0, 2, 3);
    crc.status = 0xB0;
    D88Sector deleted = d88_sector(0, 0, 3, 2);
    deleted.deleted = D88_DELETED;
    deleted.status = 0x10;
    D88Sector odd_id = d88_sector(7, 1, 0xF1, 2); // an ID that is not the track's own
    D88Sector fm = d88_sector(0, 0, 9, 1);
    fm.density = D88_FM;
    D88Sector id_crc = d88_sector(0, 0, 4, 2);
    id_crc.status = 0xA0;
    disk.tracks[0] = {d88_sector(0, 0, 1, 3), crc, deleted, odd_id, fm, id_crc};
    write_file(folder / "d.d88", d88_bytes(disk));
    use("[unit.0]\ndisk = \"d.d88\"\n");

    struct Case {
        const char* what;
        uint8_t c, h, r, n;
        Density density;
        size_t bytes;
        uint8_t pc98, at;
        std::string data;
    };
    const Case cases[] = {
        {"1024-byte sector", 0, 0, 1, 3, DENSITY_MFM, 1024, 0, 0, sector_content(0, 0, 1, 1024)},
        {"part of a sector", 0, 0, 1, 3, DENSITY_MFM, 16, 0, 0, sector_content(0, 0, 1, 16)},
        {"data CRC moves the data", 0, 0, 2, 3, DENSITY_MFM, 1024, 0xB0, 0x10,
         sector_content(0, 0, 2, 1024)},
        {"deleted mark reads as good", 0, 0, 3, 2, DENSITY_MFM, 512, 0, 0,
         sector_content(0, 0, 3, 512)},
        {"its own ID", 7, 1, 0xF1, 2, DENSITY_MFM, 512, 0, 0, sector_content(7, 1, 0xF1, 512)},
        {"FM sector", 0, 0, 9, 1, DENSITY_FM, 256, 0, 0, sector_content(0, 0, 9, 256)},
        {"FM sector asked in MFM", 0, 0, 9, 1, DENSITY_MFM, 256, 0xC0, 0x04, ""},
        {"wrong N", 0, 0, 1, 2, DENSITY_MFM, 512, 0xC0, 0x04, ""},
        {"ID CRC moves nothing", 0, 0, 4, 2, DENSITY_MFM, 512, 0xA0, 0x10, ""},
        {"missing sector", 0, 0, 8, 2, DENSITY_MFM, 512, 0xC0, 0x04, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Read got = read_sector(0, 0, 0, c.c, c.h, c.r, c.n, c.density, c.bytes);
        expect_status(got.status, c.pc98, c.at);
        EXPECT_EQ(got.data, c.data);
    }
    // Head 1 of cylinder 0 has no track at all.
    expect_status(read_sector(0, 0, 1, 0, 1, 1).status, 0xE0, 0x02);
}

TEST_F(ControllerTest, OldHeaderAndFirstDiskOfAMultiDiskFile) {
    D88Disk first = d88_2dd(9);
    first.track_entries = 160;
    D88Disk second = d88_2dd(8);
    second.tracks[0][0].data = std::string(512, 'X');
    write_file(folder / "two.d88", d88_bytes(first) + d88_bytes(second));
    use("[unit.0]\ndisk = \"two.d88\"\n");
    Read got = read_sector(0, 79, 1, 79, 1, 9);
    expect_status(got.status, 0, 0);
    EXPECT_EQ(got.data, sector_content(79, 1, 9, 512));
    EXPECT_EQ(read_sector(0, 0, 0, 0, 0, 1).data, sector_content(0, 0, 1, 512));
}

// A file is asked what it is before its size is: a D88 without a D88 name, padded to the size of
// a raw 2HD image, is the D88's 2DD disk, with its nine sectors a track.
TEST_F(ControllerTest, AD88HeaderCountsBeforeARawImagesSize) {
    std::string bytes = d88_bytes(d88_2dd(9));
    bytes.resize(1474560, '\0');
    write_file(folder / "padded.img", bytes);
    use("[unit.0]\ndisk = \"padded.img\"\n");
    EXPECT_EQ(unit_answers(0), ANSWERS_1X | ANSWERS_7X);
    Read last = read_sector(0, 79, 1, 79, 1, 9);
    expect_status(last.status, 0, 0);
    EXPECT_EQ(last.data, sector_content(79, 1, 9, 512));
    expect_status(read_sector(0, 0, 0, 0, 0, 10).status, 0xC0, 0x04);
}

// An unformatted disk holds no track: an old header is then told by the disk's size alone.
// Without a D88 name, the header is recognised whatever its write-protect byte holds.
TEST_F(ControllerTest, DiskWithoutTracksInEitherHeaderAndAnyProtectFlag) {
    for (int entries : {160, 164}) {
        SCOPED_TRACE(entries);
        D88Disk blank;
        blank.track_entries = entries;
        blank.write_protected = true;
        std::string bytes = d88_bytes(blank);
        bytes[0x1A] = 0x01;
        write_file(folder / "blank.img", bytes);
        EXPECT_EQ(load("[unit.0]\ndisk = \"blank.img\"\n"), "");
        uint8_t id[4] = {};
        expect_status(controller_read_id(0, 0, DENSITY_MFM, id), 0xE0, 0x02);
        machine_reset();
    }
}

// A D88 sector's status byte is a DISK-BIOS status: a read reports it through INT 1Bh and the
// INT 13h status of the same condition, a data CRC error hands over the data, and a write makes
// a sector sound unless its status concerns the ID (then it fails with that status, and the
// file keeps the sector as it was).
TEST_F(ControllerTest, D88StatusesReadAndWriteAsTheirConditions) {
    struct Case {
        const char* what;
        uint8_t recorded;
        uint8_t pc98, at;
        bool data_moves;
        bool writable;
    };
    const Case cases[] = {
        {"normal", 0x00, 0x00, 0x00, true, true},
        {"deleted data reads as good", 0x10, 0x00, 0x00, true, true},
        {"ID CRC error", 0xA0, 0xA0, 0x10, false, false},
        {"data CRC error", 0xB0, 0xB0, 0x10, true, true},
        {"no data", 0xC0, 0xC0, 0x04, false, false},
        {"no address mark", 0xE0, 0xE0, 0x02, false, false},
        {"no data mark", 0xF0, 0xF0, 0x02, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        D88Disk disk = d88_2dd(9);
        disk.tracks[2][3].status = c.recorded; // cylinder 1, head 0, sector 4
        write_file(folder / "s.d88", d88_bytes(disk));
        use("[unit.0]\ndisk = \"s.d88\"\n");
        Read got = read_sector(0, 1, 0, 1, 0, 4);
        expect_status(got.status, c.pc98, c.at);
        EXPECT_EQ(got.data, c.data_moves ? sector_content(1, 0, 4, 512) : "");

        std::string data(512, 'N');
        AttemptStatus written = write_sector(0, 1, 0, 4, data);
        std::string file = read_file(folder / "s.d88");
        size_t at = d88_data_offset(disk, 2, 3);
        if (c.writable) {
            expect_status(written, 0, 0);
            EXPECT_EQ(file.substr(at, 512), data);
            EXPECT_EQ(file[at - 16 + 8], '\0') << "the status in the file is good";
            expect_status(read_sector(0, 1, 0, 1, 0, 4).status, 0, 0);
        } else {
            expect_status(written, c.pc98, c.at);
            EXPECT_EQ(file, d88_bytes(disk));
        }
        machine_reset();
    }
}

TEST_F(ControllerTest, WritesLandInTheFileAtOnceAndKeepTheLayout) {
    D88Disk disk = d88_2dd(9);
    disk.tracks[3][4].status = 0xB0; // cylinder 1, head 1, sector 5: a data CRC error
    write_file(folder / "w.d88", d88_bytes(disk));
    write_file(folder / "w.dsk", raw_2dd(8));
    use("[unit.0]\ndisk = \"w.d88\"\n[unit.1]\ndisk = \"w.dsk\"\n");

    std::string data(512, 'W');
    expect_status(write_sector(0, 1, 1, 5, data), 0, 0);
    expect_status(write_sector(1, 79, 1, 8, data), 0, 0);

    std::string d88 = read_file(folder / "w.d88");
    EXPECT_EQ(d88.size(), d88_bytes(disk).size());
    EXPECT_EQ(d88.substr(d88_data_offset(disk, 3, 4), 512), data);
    // The sector's recorded CRC error is gone, in the file too.
    EXPECT_EQ(d88[d88_data_offset(disk, 3, 4) - 16 + 8], '\0');
    expect_status(read_sector(0, 1, 1, 1, 1, 5).status, 0, 0);

    std::string raw = read_file(folder / "w.dsk");
    std::string expected = raw_2dd(8);
    raw_put_sector(expected, 1279, data);
    EXPECT_EQ(raw, expected);

    // A write to a sector that is not there writes nothing.
    expect_status(write_sector(1, 0, 0, 9, data), 0xC0, 0x04);
    EXPECT_SAME_BYTES(read_file(folder / "w.dsk"), expected);
}

TEST_F(ControllerTest, WriteProtection) {
    D88Disk flagged = d88_2dd(9);
    flagged.write_protected = true;
    write_file(folder / "flagged.d88", d88_bytes(flagged));
    write_file(folder / "plain.d88", d88_bytes(d88_2dd(9)));
    write_file(folder / "readonly.dsk", raw_2dd(9));
    // Unwritable for root too (immutable where permissions alone do not hold root back).
    struct WritableAgain {
        std::filesystem::path file;
        ~WritableAgain() { make_writable(file); } // so that the folder can be removed
    } writable_again{folder / "readonly.dsk"};
    if (!make_unwritable(folder / "readonly.dsk")) {
        GTEST_SKIP() << "cannot make a file that this user cannot write";
    }

    struct Case {
        const char* unit_text;
        bool protect;
    };
    const Case cases[] = {
        {"disk = \"flagged.d88\"", true},
        {"disk = \"flagged.d88\"\nwrite_protected = false", false},
        {"disk = \"plain.d88\"", false},
        {"disk = \"plain.d88\"\nwrite_protected = true", true},
        {"disk = \"readonly.dsk\"", true},
        {"disk = \"readonly.dsk\"\nwrite_protected = false", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit_text);
        use(std::string("[unit.0]\n") + c.unit_text + "\n");
        AttemptStatus status = write_sector(0, 0, 0, 1, sector_content(0, 0, 1, 512));
        if (c.protect) {
            expect_status(status, 0x70, 0x03);
        } else {
            expect_status(status, 0, 0);
        }
    }
}

TEST_F(ControllerTest, FaultsCountAttemptsPerSectorAndOperation) {
    write_file(folder / "f.dsk", raw_2dd(9));
    use(R"(
[unit.0]
disk = "f.dsk"
[[unit.0.fault]]
cylinder = 2
head = 1
sector = 3
op = "read"
error = "crc"
times = 2
[[unit.0.fault]]
cylinder = 5
head = 0
op = "write"
error = "missing"
[[unit.0.fault]]
cylinder = 6
head = 0
op = "id"
pc98 = 0xE0
times = 1
[[unit.0.fault]]
cylinder = 7
head = 1
sector = 1
at = 0x80
)");
    // Two failing reads of 2/1/3 (a CRC error still moves the data), then it reads.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Read got = read_sector(0, 2, 1, 2, 1, 3);
        expect_status(got.status, 0xB0, 0x10);
        EXPECT_EQ(got.data, sector_content(2, 1, 3, 512));
        // Writing the same sector is another operation, with its own count.
        expect_status(write_sector(0, 2, 1, 3, sector_content(2, 1, 3, 512)), 0, 0);
    }
    expect_status(read_sector(0, 2, 1, 2, 1, 3).status, 0, 0);
    // Sector 4 of that track never failed.
    expect_status(read_sector(0, 2, 1, 2, 1, 4).status, 0, 0);

    // A whole-track write fault without times: every sector, every attempt; reads are fine.
    for (uint8_t r = 1; r <= 9; ++r) {
        expect_status(write_sector(0, 5, 0, r, std::string(512, 'x')), 0xC0, 0x04);
        expect_status(read_sector(0, 5, 0, 5, 0, r).status, 0, 0);
    }
    EXPECT_SAME_BYTES(read_file(folder / "f.dsk"), raw_2dd(9));

    // READ ID fails once; the pc98 status alone gives the matching INT 13h status.
    uint8_t id[4] = {};
    unit_seek(0, 6);
    expect_status(controller_read_id(0, 0, DENSITY_MFM, id), 0xE0, 0x02);
    expect_status(controller_read_id(0, 0, DENSITY_MFM, id), 0, 0);

    // The op defaults to read; an at status alone gives the matching DISK-BIOS one.
    expect_status(read_sector(0, 7, 1, 7, 1, 1).status, 0x60, 0x80);
}

TEST_F(ControllerTest, EjectTakesTheDiskOutAtItsTrack) {
    write_file(folder / "e.dsk", raw_2dd(9));
    use("[unit.0]\ndisk = \"e.dsk\"\neject = [40, 1]\n");
    EXPECT_TRUE(unit_ready(0));
    expect_status(read_sector(0, 40, 0, 40, 0, 1).status, 0, 0);
    EXPECT_TRUE(unit_ready(0));
    expect_status(read_sector(0, 40, 1, 40, 1, 1).status, 0x60, 0x80);
    EXPECT_FALSE(unit_ready(0));
    expect_status(read_sector(0, 0, 0, 0, 0, 1).status, 0x60, 0x80);
    uint8_t id[4] = {};
    expect_status(controller_read_id(0, 0, DENSITY_MFM, id), 0x60, 0x80);
    expect_status(write_sector(0, 0, 0, 1, std::string(512, 0)), 0x60, 0x80);
}

TEST_F(ControllerTest, OperatorSwapsDisksAtEachPromptAndSwappedDisksKeepTheirWrites) {
    write_file(folder / "a.dsk", raw_2dd(9));
    write_file(folder / "b.dsk", raw_2dd(8));
    write_file(folder / "c.d88", d88_bytes(d88_2dd(9)));
    use("[unit.0]\ndisk = \"a.dsk\"\nnext = [\"b.dsk\", \"c.d88\"]\neject = [1, 0]\n"
        "[unit.1]\nnext = [\"a.dsk\"]\n");
    EXPECT_FALSE(unit_ready(1)); // only a next disk: empty until the first prompt
    std::string mark(512, 'A');
    expect_status(write_sector(0, 0, 0, 1, mark), 0, 0);
    expect_status(read_sector(0, 1, 0, 1, 0, 1).status, 0x60, 0x80); // ejected
    units_next_disks();
    EXPECT_TRUE(unit_ready(0));
    EXPECT_TRUE(unit_ready(1));
    // b.dsk has 8 sectors; the eject point is spent.
    expect_status(read_sector(0, 1, 0, 1, 0, 9).status, 0xC0, 0x04);
    expect_status(read_sector(0, 1, 0, 1, 0, 8).status, 0, 0);
    units_next_disks();
    expect_status(read_sector(0, 0, 0, 0, 0, 9).status, 0, 0); // c.d88
    EXPECT_FALSE(unit_ready(1));                               // unit 1's list is used up
    units_next_disks();
    EXPECT_FALSE(unit_ready(0));
    // a.dsk, long out of the drive, kept the write.
    EXPECT_SAME_BYTES(read_file(folder / "a.dsk").substr(0, 512), mark);
}

TEST_F(ControllerTest, OneFileNamedTwiceIsOneDisk) {
    write_file(folder / "a.dsk", raw_2dd(9));
    write_file(folder / "b.dsk", raw_2dd(9));
    std::filesystem::create_hard_link(folder / "a.dsk", folder / "same.dsk");
    use("[unit.0]\ndisk = \"a.dsk\"\nnext = [\"b.dsk\", \"a.dsk\"]\n"
        "[unit.1]\ndisk = \"same.dsk\"\n");
    std::string mark(512, 'M');
    expect_status(write_sector(0, 3, 1, 4, mark), 0, 0);
    EXPECT_EQ(read_sector(1, 3, 1, 3, 1, 4).data, mark);
    units_next_disks();
    units_next_disks(); // a.dsk is put back in
    EXPECT_EQ(read_sector(0, 3, 1, 3, 1, 4).data, mark);
}

TEST_F(ControllerTest, UnitsThatAreNotDescribedAnswerAsEmptyDrives) {
    use("[unit.2]\n");
    for (int unit : {0, 1, 2, 3, 7, -1}) {
        SCOPED_TRACE(unit);
        EXPECT_FALSE(unit_ready(unit));
        expect_status(read_sector(unit, 0, 0, 0, 0, 1).status, 0x60, 0x80);
    }
    EXPECT_EQ(unit_answers(0), 0);
    EXPECT_EQ(unit_answers(2), ANSWERS_1X | ANSWERS_7X);
}

TEST_F(ControllerTest, AnswersAndHeadPosition) {
    write_file(folder / "hd.dsk", raw_image(80, 2, 18));
    use("[unit.0]\ndisk = \"hd.dsk\"\n[unit.1]\ndisk = \"hd.dsk\"\nanswers = [\"7x\"]\n");
    EXPECT_EQ(unit_answers(0), ANSWERS_9X);
    EXPECT_EQ(unit_answers(1), ANSWERS_7X);
    EXPECT_EQ(unit_head_cylinder(0), 0);
    unit_seek(0, 12);
    EXPECT_EQ(unit_head_cylinder(0), 12);
    // The controller reads the track under the head, whatever the ID asks for.
    expect_status(read_sector(0, 12, 0, 3, 0, 1).status, 0xC0, 0x04);
}

} // namespace
