// The PC/AT BIOS disk services (INT 13h) of the machine, and the disk state that every service
// shares: a sector written through one BIOS reads back through the other and through DOS, a
// fault counts the attempts of all of them, an eject is seen by all.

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

constexpr size_t write_area = 0x8000; // where the data of a write is put

struct Int13 {
    uint8_t ah = 0x02;
    uint8_t al = 9;
    uint8_t ch = 0, cl = 1, dh = 0, dl = 0;
};

// Calls INT 13h with the buffer at the start of `call_memory` (reads, filled with `untouched`
// first) or at write_area (writes). Gives the registers as they came back.
Registers int13(const Int13& call) {
    Registers regs;
    regs.ax = make_word(call.ah, call.al);
    regs.cx = make_word(call.ch, call.cl);
    regs.dx = make_word(call.dh, call.dl);
    if (call.ah != 0x03) {
        std::memset(call_memory, untouched, write_area);
    }
    FarAddress buffer = far_address(call.ah == 0x03 ? call_memory + write_area : call_memory);
    regs.es = buffer.segment;
    regs.bx = buffer.offset;
    call_interrupt(0x13, regs);
    return regs;
}

using PcatBiosTest = MachineTest;

TEST_F(PcatBiosTest, ReadSectorsMovesTheTrackAndCountsTheSectorsMoved) {
    D88Disk damaged = d88_2dd(9);
    damaged.tracks[0][5].status = 0xB0; // cylinder 0, head 0, sector 6
    damaged.tracks[0][5].data = std::string(512, 'X');
    damaged.tracks[1].pop_back(); // cylinder 0, head 1: no sector 9
    write_file(folder / "damaged.d88", d88_bytes(damaged));
    write_file(folder / "nine.dsk", raw_2dd(9));
    write_file(folder / "eight.dsk", raw_2dd(8));
    write_file(folder / "hd.d88", d88_bytes(d88_2hd_1024(1)));
    write_file(folder / "fm.d88", d88_bytes(d88_fm_only(9, 2)));
    use("[unit.0]\ndisk = \"damaged.d88\"\n[unit.1]\ndisk = \"nine.dsk\"\n"
        "[unit.2]\ndisk = \"eight.dsk\"\n[unit.3]\ndisk = \"hd.d88\"\n");
    struct Case {
        const char* what;
        Int13 call;
        uint8_t status;
        uint8_t al;       // sectors moved, as AL gives it
        std::string data; // what the buffer holds from its start
    };
    const Case cases[] = {
        {"cylinder 79 head 1 of drive B",
         {0x02, 9, 0x4F, 1, 1, 1},
         0x00,
         9,
         track_data(79, 1, 1, 9)},
        {"from sector 4", {0x02, 3, 10, 4, 0, 1}, 0x00, 3, track_data(10, 0, 4, 6)},
        {"9 sectors of an 8-sector track", {0x02, 9, 3, 1, 1, 2}, 0x04, 8, track_data(3, 1, 1, 8)},
        {"sector 9 of an 8-sector track", {0x02, 1, 3, 9, 1, 2}, 0x04, 0, ""},
        {"a CRC error moves the damaged data",
         {0x02, 9, 0, 1, 0, 0},
         0x10,
         5,
         track_data(0, 0, 1, 5) + std::string(512, 'X')},
        {"a missing ninth sector", {0x02, 9, 0, 1, 1, 0}, 0x04, 8, track_data(0, 1, 1, 8)},
        {"1024-byte sectors are not found", {0x02, 1, 0, 1, 0, 3}, 0x04, 0, ""},
        {"cylinder bits in CL", {0x02, 1, 0, 0x41, 0, 1}, 0x04, 0, ""},
        {"a count of 0", {0x02, 0, 0, 1, 0, 1}, 0x01, 0, ""},
        {"an unknown function", {0x05, 9, 0, 1, 0, 1}, 0x01, 9, ""},
        {"a drive past the units", {0x02, 1, 0, 1, 0, 4}, 0x80, 0, ""},
        {"a hard disk number", {0x02, 1, 0, 1, 0, 0x80}, 0x80, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Registers regs = int13(c.call);
        EXPECT_EQ(status_of(regs), c.status);
        EXPECT_EQ(regs.carry, c.status != 0);
        EXPECT_EQ(low_byte(regs.ax), c.al);
        EXPECT_EQ(memory_bytes(0, c.data.size()), c.data);
        EXPECT_EQ(call_memory[c.data.size()], untouched);
    }

    // An FM-only track has no address mark that the BIOS can read.
    use("[unit.0]\ndisk = \"fm.d88\"\n");
    EXPECT_EQ(status_of(int13({0x02, 1, 0, 1, 0, 0})), 0x02);
}

TEST_F(PcatBiosTest, EmptyEjectedAndUndescribedDrivesTimeOut) {
    write_file(folder / "nine.dsk", raw_2dd(9));
    use("[unit.0]\n[unit.1]\ndisk = \"nine.dsk\"\neject = [40, 0]\n");
    EXPECT_EQ(status_of(int13({0x02, 9, 0, 1, 0, 0})), 0x80);
    EXPECT_EQ(status_of(int13({0x03, 9, 0, 1, 0, 0})), 0x80);
    EXPECT_EQ(status_of(int13({0x02, 9, 0, 1, 0, 2})), 0x80);
    for (int cylinder = 38; cylinder < 42; ++cylinder) {
        for (int head = 0; head < 2; ++head) {
            SCOPED_TRACE(std::to_string(cylinder) + "/" + std::to_string(head));
            Registers regs =
                int13({0x02, 9, static_cast<uint8_t>(cylinder), 1, static_cast<uint8_t>(head), 1});
            EXPECT_EQ(status_of(regs), cylinder < 40 ? 0x00 : 0x80);
            EXPECT_EQ(low_byte(regs.ax), cylinder < 40 ? 9 : 0);
        }
    }
}

// One attempt per call: a sector that fails its first two attempts fails two calls.
TEST_F(PcatBiosTest, NoRetryOfItsOwn) {
    write_file(folder / "nine.dsk", raw_2dd(9));
    use("[unit.0]\ndisk = \"nine.dsk\"\n"
        "[[unit.0.fault]]\ncylinder = 5\nhead = 0\nsector = 2\nop = \"read\"\nerror = \"crc\"\n"
        "times = 2\n"
        "[[unit.0.fault]]\ncylinder = 6\nhead = 1\nop = \"read\"\npc98 = 0x40\nat = 0x40\n");
    const std::vector<uint8_t> statuses = {0x10, 0x10, 0x00, 0x00};
    for (uint8_t expected : statuses) {
        Registers regs = int13({0x02, 9, 5, 1, 0, 0});
        EXPECT_EQ(status_of(regs), expected);
        EXPECT_EQ(low_byte(regs.ax), expected == 0 ? 9 : 1);
    }
    // A fault that gives its own status.
    Registers regs = int13({0x02, 9, 6, 1, 1, 0});
    EXPECT_EQ(status_of(regs), 0x40);
    EXPECT_EQ(low_byte(regs.ax), 0);
}

TEST_F(PcatBiosTest, WriteSectorsLandInTheFileUnlessProtected) {
    write_file(folder / "w.dsk", raw_2dd(9));
    D88Disk flagged = d88_2dd(9);
    flagged.write_protected = true;
    write_file(folder / "flagged.d88", d88_bytes(flagged));
    write_file(folder / "plain.dsk", raw_2dd(9));
    use("[unit.0]\ndisk = \"w.dsk\"\n[unit.1]\ndisk = \"flagged.d88\"\n"
        "[unit.2]\ndisk = \"plain.dsk\"\nwrite_protected = true\n");
    std::string track;
    for (int r = 1; r <= 9; ++r) {
        track += std::string(512, static_cast<char>('A' + r));
    }
    std::memcpy(call_memory + write_area, track.data(), track.size());

    Registers regs = int13({0x03, 9, 79, 1, 1, 0});
    EXPECT_EQ(status_of(regs), 0x00);
    EXPECT_FALSE(regs.carry);
    EXPECT_EQ(low_byte(regs.ax), 9);
    std::string expected = raw_2dd(9);
    expected.replace((79 * 2 + 1) * 9 * 512, track.size(), track);
    EXPECT_SAME_BYTES(read_file(folder / "w.dsk"), expected);

    for (uint8_t drive : {1, 2}) {
        SCOPED_TRACE(drive);
        regs = int13({0x03, 9, 0, 1, 0, drive});
        EXPECT_EQ(status_of(regs), 0x03);
        EXPECT_TRUE(regs.carry);
        EXPECT_EQ(low_byte(regs.ax), 0);
    }
    EXPECT_SAME_BYTES(read_file(folder / "flagged.d88"), d88_bytes(flagged));
    EXPECT_SAME_BYTES(read_file(folder / "plain.dsk"), raw_2dd(9));
}

// INT 25h, packet form: reads `count` logical sectors of drive A from `start` into the buffer.
Registers dos_read(uint32_t start, uint16_t count) {
    static uint8_t packet[10];
    std::memset(call_memory, untouched, write_area);
    FarAddress buffer = far_address(call_memory);
    packet[0] = static_cast<uint8_t>(start);
    packet[1] = static_cast<uint8_t>(start >> 8);
    packet[2] = static_cast<uint8_t>(start >> 16);
    packet[3] = static_cast<uint8_t>(start >> 24);
    packet[4] = static_cast<uint8_t>(count);
    packet[5] = static_cast<uint8_t>(count >> 8);
    packet[6] = static_cast<uint8_t>(buffer.offset);
    packet[7] = static_cast<uint8_t>(buffer.offset >> 8);
    packet[8] = static_cast<uint8_t>(buffer.segment);
    packet[9] = static_cast<uint8_t>(buffer.segment >> 8);
    FarAddress packet_address = far_address(packet);
    Registers regs;
    regs.ax = 0x0000;
    regs.cx = 0xFFFF;
    regs.ds = packet_address.segment;
    regs.bx = packet_address.offset;
    call_interrupt(0x25, regs);
    return regs;
}

Registers pc98_read(uint8_t cylinder, uint8_t head, uint8_t sector, uint16_t bytes) {
    std::memset(call_memory, untouched, write_area);
    Registers regs;
    regs.ax = make_word(0x56, 0x10); // READ DATA, MFM and seek, no retry
    regs.bx = bytes;
    regs.cx = make_word(2, cylinder);
    regs.dx = make_word(head, sector);
    FarAddress buffer = far_address(call_memory);
    regs.es = buffer.segment;
    regs.bp = buffer.offset;
    call_interrupt(0x1B, regs);
    return regs;
}

using SharedDiskTest = MachineTest;

TEST_F(SharedDiskTest, ASectorWrittenThroughInt13hReadsBackThroughInt1BhAndInt25h) {
    write_file(folder / "nine.dsk", raw_2dd(9));
    use("[unit.0]\ndisk = \"nine.dsk\"\n");
    std::string sector(512, 'W');
    std::memcpy(call_memory + write_area, sector.data(), sector.size());
    ASSERT_EQ(status_of(int13({0x03, 1, 1, 3, 1, 0})), 0x00); // cylinder 1, head 1, sector 3

    EXPECT_EQ(status_of(pc98_read(1, 1, 3, 512)), 0x00);
    EXPECT_EQ(memory_bytes(0, 512), sector);
    // Logical sector (2 x 1 + 1) x 9 + 2 = 29.
    EXPECT_FALSE(dos_read(29, 1).carry);
    EXPECT_EQ(memory_bytes(0, 512), sector);
    EXPECT_FALSE(dos_read(28, 1).carry);
    EXPECT_EQ(memory_bytes(0, 512), sector_content(1, 1, 2, 512));
}

// Four failing attempts: one through INT 13h, one through INT 1Bh without retry, two of the
// three that DOS makes, whose third then succeeds.
TEST_F(SharedDiskTest, AFaultCountsTheAttemptsOfEveryService) {
    write_file(folder / "nine.dsk", raw_2dd(9));
    use("[unit.0]\ndisk = \"nine.dsk\"\n"
        "[[unit.0.fault]]\ncylinder = 0\nhead = 0\nsector = 1\nop = \"read\"\nerror = \"crc\"\n"
        "times = 4\n");
    EXPECT_EQ(status_of(int13({0x02, 1, 0, 1, 0, 0})), 0x10);
    EXPECT_EQ(status_of(pc98_read(0, 0, 1, 512)), 0xB0);
    EXPECT_FALSE(dos_read(0, 1).carry);
    EXPECT_EQ(memory_bytes(0, 512), sector_content(0, 0, 1, 512));
    EXPECT_EQ(status_of(int13({0x02, 1, 0, 1, 0, 0})), 0x00);
}

TEST_F(SharedDiskTest, AnEjectIsSeenByEveryService) {
    write_file(folder / "nine.dsk", raw_2dd(9));
    use("[unit.0]\ndisk = \"nine.dsk\"\neject = [40, 0]\n");
    EXPECT_FALSE(dos_read(0, 1).carry);
    EXPECT_EQ(status_of(pc98_read(39, 1, 1, 4608)), 0x00);
    EXPECT_EQ(status_of(int13({0x02, 9, 40, 1, 0, 0})), 0x80);
    EXPECT_EQ(status_of(pc98_read(0, 0, 1, 512)), 0x60);
    EXPECT_TRUE(dos_read(0, 1).carry);
    EXPECT_EQ(status_of(int13({0x02, 1, 0, 1, 0, 0})), 0x80);
}

} // namespace
