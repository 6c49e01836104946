// The PC-98 DISK-BIOS (INT 1Bh) of the machine, called as the program calls it: READ ID, READ
// DATA and WRITE DATA on disks that the tests build, with device classes, densities, seeks,
// retries, multi-sector and multi-track transfers, damaged and missing sectors, protection and
// an eject.

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "host/far_memory.h"
#include "machine/bios/controller.h"
#include "services/services.h"
#include "tests/machine/bios_call_fixtures.h"
#include "tests/machine/machine_fixture.h"
#include "tests/support/d88_writer.h"
#include "tests/support/same_bytes.h"

namespace {

struct Int1b {
    uint8_t ah = 0;
    uint8_t al = 0;
    uint16_t bx = 0;
    uint8_t ch = 0, cl = 0, dh = 0, dl = 0;
};

// Calls INT 1Bh with the buffer at the start of `call_memory`, which is filled with `untouched`
// first. Gives the registers as they came back.
Registers int1b(const Int1b& call) {
    std::memset(call_memory, untouched, sizeof call_memory);
    Registers regs;
    regs.ax = make_word(call.ah, call.al);
    regs.bx = call.bx;
    regs.cx = make_word(call.ch, call.cl);
    regs.dx = make_word(call.dh, call.dl);
    FarAddress buffer = far_address(call_memory);
    regs.es = buffer.segment;
    regs.bp = buffer.offset;
    call_interrupt(0x1B, regs);
    return regs;
}

// READ ID in a mode (70h MFM with retry and seek, 30h FM with retry and seek, ...).
Registers read_id(uint8_t mode, uint8_t daua, uint8_t cylinder, uint8_t head) {
    Int1b call;
    call.ah = static_cast<uint8_t>(mode | 0x0A);
    call.al = daua;
    call.cl = cylinder;
    call.dh = head;
    // What a failed READ ID must leave as it was.
    call.ch = 0x5A;
    call.dl = 0xA5;
    return int1b(call);
}

Registers read_data(uint8_t mode, uint8_t daua, uint16_t bytes, uint8_t n, uint8_t c, uint8_t h,
                    uint8_t r) {
    return int1b({static_cast<uint8_t>(mode | 0x06), daua, bytes, n, c, h, r});
}

class Pc98BiosTest : public MachineTest {
  protected:
    void put_disk(const std::string& name, const D88Disk& disk) {
        write_file(folder / name, d88_bytes(disk));
    }
};

// Four units with different disks, and READ ID through every device class and density.
TEST_F(Pc98BiosTest, ReadIdAnswersThroughTheUnitsClassesAndDensities) {
    put_disk("hd.d88", d88_2hd_1024(2));
    put_disk("nine.d88", d88_2dd(9));
    put_disk("fm.d88", d88_fm_only(16, 1));
    put_disk("eight.d88", d88_2dd(8));
    use("[unit.0]\ndisk = \"hd.d88\"\n"
        "[unit.1]\ndisk = \"nine.d88\"\n"
        "[unit.2]\ndisk = \"fm.d88\"\n"
        "[unit.3]\ndisk = \"eight.d88\"\nanswers = [\"7x\"]\n");
    struct Case {
        const char* what;
        uint8_t mode, daua, cylinder, head;
        uint8_t status;
        uint8_t c = 0, h = 0, r = 0, n = 0; // the ID read, on success
    };
    const Case cases[] = {
        {"2HD through 9x", 0x70, 0x90, 0, 0, 0x00, 0, 0, 1, 3},
        {"2HD on cylinder 1 head 1", 0x70, 0x90, 1, 1, 0x00, 1, 1, 1, 3},
        {"2HD through 1x", 0x70, 0x10, 0, 0, 0x60},
        {"2HD through 7x", 0x70, 0x70, 0, 0, 0x60},
        {"2HD in FM", 0x30, 0x90, 0, 0, 0xE0},
        {"2DD through 1x", 0x70, 0x11, 0, 0, 0x00, 0, 0, 1, 2},
        {"2DD through 7x", 0x70, 0x71, 0, 0, 0x00, 0, 0, 1, 2},
        {"2DD cylinder 79 head 1", 0x70, 0x11, 79, 1, 0x00, 79, 1, 1, 2},
        {"2DD through 9x", 0x70, 0x91, 0, 0, 0x60},
        {"2DD in FM", 0x30, 0x11, 0, 0, 0xE0},
        {"FM-only in FM", 0x30, 0x12, 0, 1, 0x00, 0, 1, 1, 1},
        {"FM-only in MFM", 0x70, 0x12, 0, 0, 0xE0},
        {"FM-only on an absent track", 0x30, 0x12, 1, 0, 0xE0},
        {"7x-only through 7x", 0x70, 0x73, 0, 0, 0x00, 0, 0, 1, 2},
        {"7x-only through 1x", 0x70, 0x13, 0, 0, 0x60},
        {"class 8x", 0x70, 0x81, 0, 0, 0x60},
        {"class 0x", 0x70, 0x01, 0, 0, 0x60},
        {"unit 4", 0x70, 0x14, 0, 0, 0x60},
        {"the multi-track bit is ignored", 0xF0, 0x11, 0, 0, 0x00, 0, 0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Registers regs = read_id(c.mode, c.daua, c.cylinder, c.head);
        EXPECT_EQ(status_of(regs), c.status);
        EXPECT_EQ(regs.carry, c.status != 0);
        EXPECT_EQ(low_byte(regs.ax), c.daua);
        if (c.status == 0) {
            EXPECT_EQ(low_byte(regs.cx), c.c);
            EXPECT_EQ(high_byte(regs.dx), c.h);
            EXPECT_EQ(low_byte(regs.dx), c.r);
            EXPECT_EQ(high_byte(regs.cx), c.n);
        } else {
            // A failed READ ID leaves the registers of the ID as the caller set them.
            EXPECT_EQ(low_byte(regs.cx), c.cylinder);
            EXPECT_EQ(high_byte(regs.dx), c.head);
            EXPECT_EQ(low_byte(regs.dx), 0xA5);
            EXPECT_EQ(high_byte(regs.cx), 0x5A);
        }
    }
}

TEST_F(Pc98BiosTest, EmptyAndUndescribedDrivesAreNotReady) {
    use("[unit.0]\n");
    EXPECT_EQ(status_of(read_id(0x70, 0x10, 0, 0)), 0x60);
    EXPECT_EQ(status_of(read_id(0x70, 0x70, 0, 0)), 0x60);
    EXPECT_EQ(status_of(read_id(0x70, 0x11, 0, 0)), 0x60);
    Registers regs = read_data(0x70, 0x10, 512, 2, 0, 0, 1);
    EXPECT_EQ(status_of(regs), 0x60);
    EXPECT_TRUE(regs.carry);
    EXPECT_EQ(call_memory[0], untouched);
}

TEST_F(Pc98BiosTest, ReadIdFindsTheTrackUnderTheHeadWithoutTheSeekBit) {
    put_disk("nine.d88", d88_2dd(9));
    use("[unit.1]\ndisk = \"nine.d88\"\n");
    EXPECT_EQ(low_byte(read_id(0x70, 0x11, 12, 0).cx), 12);
    // Without the seek bit CL names no cylinder to go to: the head stays on cylinder 12.
    Registers regs = read_id(0x60, 0x11, 30, 1);
    EXPECT_EQ(status_of(regs), 0x00);
    EXPECT_EQ(low_byte(regs.cx), 12);
    EXPECT_EQ(high_byte(regs.dx), 1);
    EXPECT_EQ(unit_head_cylinder(1), 12);
}

struct TrackCase {
    const char* what;
    int sectors;      // 9 or 8 sectors per track on the disk
    uint16_t bytes;   // BX
    uint8_t r;        // first sector
    uint8_t status;   // AH
    size_t moved;     // bytes of the buffer that hold sector data
    std::string data; // what they hold
};

TEST_F(Pc98BiosTest, ReadDataMovesSectorsInOrderUntilTheByteCount) {
    put_disk("nine.d88", d88_2dd(9));
    put_disk("eight.d88", d88_2dd(8));
    use("[unit.0]\ndisk = \"nine.d88\"\n[unit.1]\ndisk = \"eight.d88\"\n");
    const TrackCase cases[] = {
        {"whole 9-sector track", 9, 4608, 1, 0x00, 4608, track_data(5, 1, 1, 9)},
        {"whole 8-sector track", 8, 4096, 1, 0x00, 4096, track_data(5, 1, 1, 8)},
        {"4608 bytes of an 8-sector track stop at the ninth", 8, 4608, 1, 0xC0, 4096,
         track_data(5, 1, 1, 8)},
        {"one sector", 9, 512, 7, 0x00, 512, track_data(5, 1, 7, 7)},
        {"16 bytes of sector 9", 9, 16, 9, 0x00, 16, sector_content(5, 1, 9, 512).substr(0, 16)},
        {"two sectors and part of a third", 9, 1124, 3, 0x00, 1124,
         track_data(5, 1, 3, 5).substr(0, 1124)},
        {"past the last sector", 9, 1024, 9, 0xC0, 512, track_data(5, 1, 9, 9)},
        {"sector 0 is on no track", 9, 512, 0, 0xC0, 0, ""},
        {"a byte count of 0", 9, 0, 1, 0x00, 0, ""},
    };
    for (const TrackCase& c : cases) {
        SCOPED_TRACE(c.what);
        Registers regs = read_data(0x70, c.sectors == 9 ? 0x10 : 0x11, c.bytes, 2, 5, 1, c.r);
        EXPECT_EQ(status_of(regs), c.status);
        EXPECT_EQ(regs.carry, c.status != 0);
        EXPECT_EQ(memory_bytes(0, c.moved), c.data);
        EXPECT_EQ(call_memory[c.moved], untouched);
    }
}

TEST_F(Pc98BiosTest, ReadDataStopsAtAMissingOrDamagedSector) {
    D88Disk missing = d88_2dd(9);
    missing.tracks[0].pop_back(); // cylinder 0, head 0: no sector 9
    put_disk("missing.d88", missing);
    D88Disk damaged = d88_2dd(9);
    damaged.tracks[2][4].status = 0xB0; // cylinder 1, head 0, sector 5: data CRC error
    damaged.tracks[2][4].data = std::string(512, 'X');
    put_disk("damaged.d88", damaged);
    use("[unit.0]\ndisk = \"missing.d88\"\n[unit.1]\ndisk = \"damaged.d88\"\n");

    // Sector 9 alone, and the whole track: the first eight move, then C0h.
    Registers regs = read_data(0x70, 0x10, 512, 2, 0, 0, 9);
    EXPECT_EQ(status_of(regs), 0xC0);
    EXPECT_EQ(call_memory[0], untouched);
    regs = read_data(0x70, 0x10, 4608, 2, 0, 0, 1);
    EXPECT_EQ(status_of(regs), 0xC0);
    EXPECT_EQ(memory_bytes(0, 4096), track_data(0, 0, 1, 8));
    EXPECT_EQ(call_memory[4096], untouched);

    // The damaged sector's data still arrives; nothing after it does.
    regs = read_data(0x70, 0x11, 4608, 2, 1, 0, 1);
    EXPECT_EQ(status_of(regs), 0xB0);
    EXPECT_TRUE(regs.carry);
    EXPECT_EQ(memory_bytes(0, 2048), track_data(1, 0, 1, 4));
    EXPECT_EQ(memory_bytes(2048, 512), std::string(512, 'X'));
    EXPECT_EQ(call_memory[2560], untouched);
}

TEST_F(Pc98BiosTest, DensityAndLengthCodeMustMatchTheTrack) {
    put_disk("hd.d88", d88_2hd_1024(2));
    put_disk("fm.d88", d88_fm_only(16, 1));
    use("[unit.0]\ndisk = \"hd.d88\"\n[unit.2]\ndisk = \"fm.d88\"\n");
    struct Case {
        const char* what;
        uint8_t mode, daua;
        uint16_t bytes;
        uint8_t n;
        uint8_t status;
        std::string data;
    };
    std::string hd_track;
    for (int r = 1; r <= 8; ++r) {
        hd_track += sector_content(0, 0, r, 1024);
    }
    std::string fm_sectors = sector_content(0, 0, 1, 256) + sector_content(0, 0, 2, 256);
    const Case cases[] = {
        {"2HD track of 1024-byte sectors", 0x70, 0x90, 8192, 3, 0x00, hd_track},
        {"2HD with length code 2", 0x70, 0x90, 512, 2, 0xC0, ""},
        {"2HD in FM", 0x30, 0x90, 1024, 3, 0xE0, ""},
        {"FM sectors in FM", 0x30, 0x12, 512, 1, 0x00, fm_sectors},
        {"FM sectors in MFM", 0x70, 0x12, 512, 1, 0xE0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Registers regs = read_data(c.mode, c.daua, c.bytes, c.n, 0, 0, 1);
        EXPECT_EQ(status_of(regs), c.status);
        EXPECT_EQ(memory_bytes(0, c.data.size()), c.data);
        EXPECT_EQ(call_memory[c.data.size()], untouched);
    }
}

TEST_F(Pc98BiosTest, TheSeekBitMovesTheHeadAndWithoutItTheHeadStays) {
    put_disk("nine.d88", d88_2dd(9));
    use("[unit.1]\ndisk = \"nine.d88\"\n");
    EXPECT_EQ(status_of(read_data(0x70, 0x11, 512, 2, 3, 0, 1)), 0x00);
    EXPECT_EQ(unit_head_cylinder(1), 3);
    // Without the seek bit the IDs are looked for on cylinder 3, where C = 4 is not recorded.
    EXPECT_EQ(status_of(read_data(0x60, 0x11, 512, 2, 4, 0, 1)), 0xC0);
    EXPECT_EQ(unit_head_cylinder(1), 3);
    Registers regs = read_data(0x60, 0x11, 512, 2, 3, 1, 2);
    EXPECT_EQ(status_of(regs), 0x00);
    EXPECT_EQ(memory_bytes(0, 512), sector_content(3, 1, 2, 512));
}

// A flaky sector fails its first `times` attempts; the retry bit makes up to 3 attempts a call.
TEST_F(Pc98BiosTest, TheRetryBitMakesUpToThreeAttempts) {
    struct Case {
        const char* what;
        int times;
        uint8_t mode;
        std::vector<uint8_t> statuses; // of successive calls
    };
    const Case cases[] = {
        {"retry, 2 failing attempts", 2, 0x70, {0x00}},
        {"retry, 3 failing attempts", 3, 0x70, {0xB0, 0x00}},
        {"retry, 6 failing attempts", 6, 0x70, {0xB0, 0xB0, 0x00}},
        {"no retry, 2 failing attempts", 2, 0x50, {0xB0, 0xB0, 0x00}},
        {"no retry, 1 failing attempt", 1, 0x50, {0xB0, 0x00}},
    };
    write_file(folder / "nine.d88", d88_bytes(d88_2dd(9)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        use("[unit.1]\ndisk = \"nine.d88\"\n"
            "[[unit.1.fault]]\ncylinder = 2\nhead = 1\nsector = 4\nop = \"read\"\n"
            "error = \"crc\"\ntimes = " +
            std::to_string(c.times) + "\n");
        for (uint8_t expected : c.statuses) {
            Registers regs = read_data(c.mode, 0x11, 4608, 2, 2, 1, 1);
            EXPECT_EQ(status_of(regs), expected);
            if (expected == 0) {
                EXPECT_EQ(memory_bytes(0, 4608), track_data(2, 1, 1, 9));
            } else {
                EXPECT_EQ(memory_bytes(0, 1536), track_data(2, 1, 1, 3));
            }
        }
    }
    // READ ID retries the same way.
    use("[unit.1]\ndisk = \"nine.d88\"\n"
        "[[unit.1.fault]]\ncylinder = 0\nhead = 0\nop = \"id\"\nerror = \"no-mark\"\ntimes = 2\n");
    EXPECT_EQ(status_of(read_id(0x50, 0x11, 0, 0)), 0xE0);
    EXPECT_EQ(status_of(read_id(0x70, 0x11, 0, 0)), 0x00);
}

TEST_F(Pc98BiosTest, WriteDataLandsInTheDiskFile) {
    D88Disk disk = d88_2dd(9);
    put_disk("w.d88", disk);
    use("[unit.1]\ndisk = \"w.d88\"\n");
    std::string track;
    for (int r = 1; r <= 9; ++r) {
        track += std::string(512, static_cast<char>('a' + r));
    }
    std::memcpy(call_memory + 0x8000, track.data(), track.size());
    Registers regs;
    regs.ax = make_word(0x75, 0x11);
    regs.bx = 4608;
    regs.cx = make_word(2, 7);
    regs.dx = make_word(1, 1);
    FarAddress buffer = far_address(call_memory + 0x8000);
    regs.es = buffer.segment;
    regs.bp = buffer.offset;
    call_interrupt(0x1B, regs);
    EXPECT_EQ(status_of(regs), 0x00);
    EXPECT_FALSE(regs.carry);

    std::string file = read_file(folder / "w.d88");
    int t = 7 * 2 + 1;
    for (int r = 1; r <= 9; ++r) {
        EXPECT_EQ(file.substr(d88_data_offset(disk, t, r - 1), 512),
                  track.substr((r - 1) * 512, 512));
    }
    EXPECT_EQ(status_of(read_data(0x70, 0x11, 4608, 2, 7, 1, 1)), 0x00);
    EXPECT_EQ(memory_bytes(0, 4608), track);
    // The neighbouring track is as it was.
    EXPECT_EQ(file.substr(d88_data_offset(disk, t - 1, 0), 512), sector_content(7, 0, 1, 512));

    // A byte count that ends inside a sector writes its first bytes; the rest keeps its data.
    std::memcpy(call_memory + 0x8000, track.data(), track.size());
    regs.ax = make_word(0x75, 0x11);
    regs.bx = 600;
    regs.cx = make_word(2, 7);
    regs.dx = make_word(0, 3);
    call_interrupt(0x1B, regs);
    EXPECT_EQ(status_of(regs), 0x00);
    file = read_file(folder / "w.d88");
    EXPECT_EQ(file.substr(d88_data_offset(disk, t - 1, 2), 512), track.substr(0, 512));
    EXPECT_EQ(file.substr(d88_data_offset(disk, t - 1, 3), 512),
              track.substr(512, 88) + sector_content(7, 0, 4, 512).substr(88));
}

TEST_F(Pc98BiosTest, WriteDataToAProtectedDiskGives70h) {
    D88Disk flagged = d88_2dd(9);
    flagged.write_protected = true;
    put_disk("flagged.d88", flagged);
    put_disk("plain.d88", d88_2dd(9));
    use("[unit.0]\ndisk = \"flagged.d88\"\n"
        "[unit.1]\ndisk = \"plain.d88\"\nwrite_protected = true\n");
    for (uint8_t daua : {0x10, 0x11}) {
        SCOPED_TRACE(daua);
        Registers regs = int1b({0x75, daua, 4608, 2, 0, 0, 1});
        EXPECT_EQ(status_of(regs), 0x70);
        EXPECT_TRUE(regs.carry);
    }
    EXPECT_SAME_BYTES(read_file(folder / "flagged.d88"), d88_bytes(flagged));
    EXPECT_SAME_BYTES(read_file(folder / "plain.d88"), d88_bytes(d88_2dd(9)));
}

TEST_F(Pc98BiosTest, AnEjectInTheMiddleLeavesTheDriveNotReady) {
    put_disk("nine.d88", d88_2dd(9));
    use("[unit.1]\ndisk = \"nine.d88\"\neject = [40, 0]\n");
    for (int cylinder = 0; cylinder < 80; ++cylinder) {
        for (int head = 0; head < 2; ++head) {
            SCOPED_TRACE(std::to_string(cylinder) + "/" + std::to_string(head));
            Registers regs = read_data(0x70, 0x11, 4608, 2, static_cast<uint8_t>(cylinder),
                                       static_cast<uint8_t>(head), 1);
            EXPECT_EQ(status_of(regs), cylinder < 40 ? 0x00 : 0x60);
        }
    }
    EXPECT_EQ(status_of(read_id(0x70, 0x11, 0, 0)), 0x60);
    EXPECT_EQ(status_of(read_id(0x70, 0x71, 0, 0)), 0x60);
}

TEST_F(Pc98BiosTest, MultiTrackGoesOnToHeadOneAfterTheLastSectorOfHeadZero) {
    D88Disk disk = d88_2dd(9);
    disk.tracks[2 * 2].erase(disk.tracks[2 * 2].begin() + 4); // cylinder 2, head 0: no sector 5
    put_disk("mt.d88", disk);
    use("[unit.1]\ndisk = \"mt.d88\"\n");
    const TrackCase cases[] = {
        {"both sides of cylinder 0", 9, 9216, 1, 0x00, 9216,
         track_data(0, 0, 1, 9) + track_data(0, 1, 1, 9)},
        {"from sector 8 of head 0", 9, 2048, 8, 0x00, 2048,
         track_data(0, 0, 8, 9) + track_data(0, 1, 1, 2)},
        {"past the end of head 1", 9, 9728, 1, 0xC0, 9216,
         track_data(0, 0, 1, 9) + track_data(0, 1, 1, 9)},
    };
    for (const TrackCase& c : cases) {
        SCOPED_TRACE(c.what);
        Registers regs = read_data(0xF0, 0x11, c.bytes, 2, 0, 0, c.r);
        EXPECT_EQ(status_of(regs), c.status);
        EXPECT_EQ(memory_bytes(0, c.moved), c.data);
        EXPECT_EQ(call_memory[c.moved], untouched);
    }
    // Starting on head 1 there is no further side to go to.
    Registers regs = read_data(0xF0, 0x11, 5120, 2, 0, 1, 1);
    EXPECT_EQ(status_of(regs), 0xC0);
    EXPECT_EQ(memory_bytes(0, 4608), track_data(0, 1, 1, 9));
    // A sector missing inside head 0's track stops the transfer there.
    regs = read_data(0xF0, 0x11, 9216, 2, 2, 0, 1);
    EXPECT_EQ(status_of(regs), 0xC0);
    EXPECT_EQ(memory_bytes(0, 2048), track_data(2, 0, 1, 4));
    EXPECT_EQ(call_memory[2048], untouched);
    // Without the bit the same transfer stops after head 0.
    regs = read_data(0x70, 0x11, 9216, 2, 0, 0, 1);
    EXPECT_EQ(status_of(regs), 0xC0);
    EXPECT_EQ(call_memory[4608], untouched);
}

TEST_F(Pc98BiosTest, OtherFunctionsAndBadBuffersAreRefused) {
    put_disk("nine.d88", d88_2dd(9));
    use("[unit.1]\ndisk = \"nine.d88\"\n");
    for (uint8_t ah : {0x77, 0x73, 0x7F, 0x00}) {
        SCOPED_TRACE(ah);
        Registers regs = int1b({ah, 0x11, 512, 2, 0, 0, 1});
        EXPECT_EQ(status_of(regs), 0x40);
        EXPECT_TRUE(regs.carry);
        EXPECT_EQ(call_memory[0], untouched);
    }
    // A buffer segment that names no memory of the program.
    Registers regs;
    regs.ax = make_word(0x76, 0x11);
    regs.bx = 512;
    regs.cx = make_word(2, 0);
    regs.dx = make_word(0, 1);
    regs.es = 0x0010;
    call_interrupt(0x1B, regs);
    EXPECT_EQ(status_of(regs), 0x20);
    EXPECT_TRUE(regs.carry);
}

} // namespace
