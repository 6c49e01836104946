// DOS on the machine: INT 21h functions 19h, 30h, 32h and 44h (08h), INT 25h and INT 26h.

#include <cstring>
#include <gtest/gtest.h>

#include "host/far_memory.h"
#include "machine/bios/controller.h"
#include "services/services.h"
#include "tests/machine/machine_fixture.h"
#include "tests/support/d88_writer.h"
#include "tests/support/same_bytes.h"

namespace {

// One block of memory for packets and buffers, so that every test uses the same segment.
alignas(16) uint8_t memory[0x9000];
uint8_t* const packet = memory;
uint8_t* const buffer = memory + 0x10;

struct DosResult {
    bool carry;
    uint16_t ax;
};

DosResult absolute_packet(uint8_t vector, uint8_t drive, uint32_t start, uint16_t count) {
    FarAddress data = far_address(buffer);
    FarAddress fields = far_address(packet);
    const uint16_t words[5] = {static_cast<uint16_t>(start & 0xFFFF),
                               static_cast<uint16_t>(start >> 16), count, data.offset,
                               data.segment};
    for (int i = 0; i < 5; ++i) {
        packet[2 * i] = low_byte(words[i]);
        packet[2 * i + 1] = high_byte(words[i]);
    }
    Registers regs;
    regs.ax = drive;
    regs.cx = 0xFFFF;
    regs.ds = fields.segment;
    regs.bx = fields.offset;
    call_interrupt(vector, regs);
    return {regs.carry, regs.ax};
}

DosResult absolute_registers(uint8_t vector, uint8_t drive, uint16_t start, uint16_t count) {
    FarAddress data = far_address(buffer);
    Registers regs;
    regs.ax = drive;
    regs.cx = count;
    regs.dx = start;
    regs.ds = data.segment;
    regs.bx = data.offset;
    call_interrupt(vector, regs);
    return {regs.carry, regs.ax};
}

// INT 21h function 32h: AL, and the two fields the program reads when AL is 00h.
struct Dpb {
    uint8_t al = 0;
    unsigned bytes_per_sector = 0;
    unsigned first_data_sector = 0;
};

Dpb parameter_block(uint8_t dl) {
    Registers regs;
    regs.ax = 0x3200;
    regs.dx = dl;
    call_interrupt(0x21, regs);
    Dpb dpb;
    dpb.al = low_byte(regs.ax);
    if (dpb.al == 0) {
        const uint8_t* block = far_pointer(regs.ds, regs.bx);
        dpb.bytes_per_sector = static_cast<unsigned>(block[2] | block[3] << 8);
        dpb.first_data_sector = static_cast<unsigned>(block[0x0B] | block[0x0C] << 8);
    }
    return dpb;
}

std::string buffer_text(size_t bytes) {
    return std::string(reinterpret_cast<char*>(buffer), bytes);
}

using DosTest = MachineTest;

TEST_F(DosTest, CurrentDriveAndVersion) {
    use("[dos]\nversion = 5\ncurrent = \"B\"\n");
    Registers regs;
    regs.ax = 0x1900;
    call_interrupt(0x21, regs);
    EXPECT_EQ(low_byte(regs.ax), 1);
    regs.ax = 0x3000;
    call_interrupt(0x21, regs);
    EXPECT_EQ(low_byte(regs.ax), 5);
}

TEST_F(DosTest, ParameterBlockFromTheDisk) {
    std::string bpb9 = raw_2dd(9);
    raw_put_sector(bpb9, 0, msx_boot_sector(9));
    std::string bpb8 = raw_2dd(8);
    raw_put_sector(bpb8, 0, msx_boot_sector(8));
    std::string media9 = raw_2dd(9); // no BPB in sector 0; sector 1 starts with F9h
    raw_put_sector(media9, 0, std::string(512, '\0'));
    raw_put_sector(media9, 1, std::string("\xF9\xFF\xFF") + std::string(509, '\0'));
    std::string media8 = media9; // media byte FBh and no BPB: DOS cannot tell
    media8[512] = static_cast<char>(0xFB);
    std::string unreadable = raw_2dd(9); // sector 0 never reads; sector 1 has F9h
    raw_put_sector(unreadable, 1, std::string("\xF9\xFF\xFF") + std::string(509, '\0'));
    D88Disk big; // a 2HD disk of 1024-byte sectors with its own BPB
    big.media_type = D88_MEDIA_2HD;
    big.tracks.resize(2);
    for (int r = 1; r <= 8; ++r) {
        big.tracks[0].push_back(d88_sector(0, 0, r, 3));
    }
    std::string boot = msx_boot_sector(9);
    boot[0x0B] = 0x00;
    boot[0x0C] = 0x04; // 1024 bytes per sector
    big.tracks[0][0].data.replace(0, 512, boot);
    D88Disk boot9 = d88_2dd(9); // a D88 with the BPB of a 9-sector disk
    boot9.tracks[0][0].data.replace(0, 512, msx_boot_sector(9));

    write_file(folder / "bpb9.dsk", bpb9);
    write_file(folder / "bpb8.dsk", bpb8);
    write_file(folder / "media9.dsk", media9);
    write_file(folder / "media8.dsk", media8);
    write_file(folder / "unreadable.dsk", unreadable);
    write_file(folder / "big.d88", d88_bytes(big));
    write_file(folder / "boot9.d88", d88_bytes(boot9));
    use(R"(
[dos]
current = "B"
[drive.A]
unit = 0
[drive.B]
unit = 1
[drive.C]
unit = 2
[drive.D]
unit = 3
[drive.E]
unit = 0
[unit.0]
disk = "bpb9.dsk"
next = ["media9.dsk", "big.d88", "boot9.d88"]
[[unit.0.fault]]
cylinder = 0
head = 0
sector = 1
error = "crc"
times = 2
[unit.1]
disk = "bpb8.dsk"
next = ["media8.dsk"]
[unit.2]
disk = "unreadable.dsk"
[[unit.2.fault]]
cylinder = 0
head = 0
sector = 1
error = "missing"
[unit.3]
)");
    struct Case {
        const char* what;
        uint8_t dl;
        uint8_t al;
        unsigned bytes, first_data;
    };
    // The first request for unit 0 spends the two failing attempts of its fault.
    const Case first[] = {
        {"BPB of a 9-sector disk", 1, 0, 512, 14},
        {"same drive through another letter", 5, 0, 512, 14},
        {"BPB of an 8-sector disk", 2, 0, 512, 12},
        {"current drive (B)", 0, 0, 512, 12},
        {"sector 0 unreadable: media byte F9h", 3, 0, 512, 14},
        {"empty drive", 4, 0xFF, 0, 0},
        {"letter that names no drive", 6, 0xFF, 0, 0},
        {"beyond Z", 27, 0xFF, 0, 0},
    };
    for (const Case& c : first) {
        SCOPED_TRACE(c.what);
        Dpb dpb = parameter_block(c.dl);
        EXPECT_EQ(dpb.al, c.al);
        EXPECT_EQ(dpb.bytes_per_sector, c.bytes);
        EXPECT_EQ(dpb.first_data_sector, c.first_data);
    }
    units_next_disks();
    const Case second[] = {
        {"no BPB, media byte F9h", 1, 0, 512, 14},
        {"no BPB, media byte FBh", 2, 0xFF, 0, 0},
    };
    for (const Case& c : second) {
        SCOPED_TRACE(c.what);
        Dpb dpb = parameter_block(c.dl);
        EXPECT_EQ(dpb.al, c.al);
        EXPECT_EQ(dpb.first_data_sector, c.first_data);
    }
    units_next_disks();
    EXPECT_EQ(parameter_block(1).bytes_per_sector, 1024u);
    units_next_disks();
    // The fault's failing attempts were spent by the first request: the D88's BPB reads.
    EXPECT_EQ(parameter_block(1).first_data_sector, 14u);
}

TEST_F(DosTest, BothTransferFormsReadLogicalSectors) {
    write_file(folder / "nine.dsk", raw_2dd(9));
    write_file(folder / "eight.d88", d88_bytes(d88_2dd(8)));
    use("[unit.0]\ndisk = \"nine.dsk\"\n[unit.1]\ndisk = \"eight.d88\"\n");
    std::string nine = raw_2dd(9);
    std::string eight = raw_2dd(8);

    DosResult result = absolute_packet(0x25, 0, 1432, 8);
    EXPECT_FALSE(result.carry);
    EXPECT_EQ(buffer_text(8 * 512), nine.substr(1432 * 512, 8 * 512));

    result = absolute_registers(0x25, 0, 5, 8); // across the head: sectors 5-8, then head 1
    EXPECT_FALSE(result.carry);
    EXPECT_EQ(buffer_text(8 * 512), nine.substr(5 * 512, 8 * 512));

    // A D88 is numbered by its own layout: 8 sectors per track here.
    result = absolute_packet(0x25, 1, 1272, 8);
    EXPECT_FALSE(result.carry);
    EXPECT_EQ(buffer_text(8 * 512), eight.substr(1272 * 512, 8 * 512));

    // Past the end of the disk: sector not found, nothing past the end moved.
    std::memset(buffer, 0xEE, 2 * 512);
    result = absolute_packet(0x25, 1, 1279, 2);
    EXPECT_TRUE(result.carry);
    EXPECT_EQ(result.ax, 0x0408);
    EXPECT_EQ(buffer_text(512), eight.substr(1279 * 512, 512));
    EXPECT_EQ(buffer_text(1024).substr(512), std::string(512, '\xEE'));
}

TEST_F(DosTest, PacketFormOnlyFromVersionFour) {
    write_file(folder / "nine.dsk", raw_2dd(9));
    use("[dos]\nversion = 3\n[unit.0]\ndisk = \"nine.dsk\"\n");
    std::memset(buffer, 0xEE, 512);
    DosResult result = absolute_packet(0x25, 0, 0, 1);
    EXPECT_TRUE(result.carry);
    EXPECT_EQ(result.ax, 0x010C);
    EXPECT_EQ(buffer_text(512), std::string(512, '\xEE'));
    result = absolute_packet(0x26, 0, 0, 1);
    EXPECT_TRUE(result.carry);
    EXPECT_SAME_BYTES(read_file(folder / "nine.dsk"), raw_2dd(9));
    result = absolute_registers(0x25, 0, 9, 1);
    EXPECT_FALSE(result.carry);
    EXPECT_EQ(buffer_text(512), sector_content(0, 1, 1, 512));
}

TEST_F(DosTest, ThreeAttemptsPerSectorThenCarry) {
    write_file(folder / "nine.dsk", raw_2dd(9));
    use(R"(
[unit.0]
disk = "nine.dsk"
[[unit.0.fault]]
cylinder = 0
head = 1
sector = 2
error = "crc"
times = 2
[[unit.0.fault]]
cylinder = 1
head = 0
sector = 3
error = "missing"
times = 3
)");
    std::string nine = raw_2dd(9);
    // Sector 10 (0/1/2) fails twice and reads at the third attempt.
    DosResult result = absolute_packet(0x25, 0, 8, 8);
    EXPECT_FALSE(result.carry);
    EXPECT_EQ(buffer_text(8 * 512), nine.substr(8 * 512, 8 * 512));
    // Sector 20 (1/0/3) fails three times: the sectors before it are moved, then carry.
    std::memset(buffer, 0xEE, 8 * 512);
    result = absolute_packet(0x25, 0, 16, 8);
    EXPECT_TRUE(result.carry);
    EXPECT_EQ(result.ax, 0x0408);
    EXPECT_EQ(buffer_text(4 * 512), nine.substr(16 * 512, 4 * 512));
    EXPECT_EQ(buffer_text(5 * 512).substr(4 * 512), std::string(512, '\xEE'));
    // Its fault is spent now.
    EXPECT_FALSE(absolute_packet(0x25, 0, 20, 1).carry);
}

TEST_F(DosTest, WritesLandInTheDiskFile) {
    write_file(folder / "nine.dsk", raw_2dd(9));
    D88Disk disk = d88_2dd(9);
    disk.write_protected = true;
    write_file(folder / "locked.d88", d88_bytes(disk));
    use("[unit.0]\ndisk = \"nine.dsk\"\n[unit.1]\ndisk = \"locked.d88\"\n");
    for (size_t i = 0; i < 3 * 512; ++i) {
        buffer[i] = static_cast<uint8_t>(i * 3);
    }
    EXPECT_FALSE(absolute_packet(0x26, 0, 1437, 3).carry);
    std::string expected = raw_2dd(9);
    expected.replace(1437 * 512, 3 * 512, buffer_text(3 * 512));
    EXPECT_SAME_BYTES(read_file(folder / "nine.dsk"), expected);
    EXPECT_FALSE(absolute_registers(0x26, 0, 0, 1).carry);
    expected.replace(0, 512, buffer_text(512));
    EXPECT_SAME_BYTES(read_file(folder / "nine.dsk"), expected);

    DosResult result = absolute_packet(0x26, 1, 0, 1);
    EXPECT_TRUE(result.carry);
    EXPECT_EQ(result.ax, 0x0300);
    EXPECT_SAME_BYTES(read_file(folder / "locked.d88"), d88_bytes(disk));
}

TEST_F(DosTest, UnknownAndEmptyDrives) {
    use("[unit.0]\n");
    DosResult result = absolute_packet(0x25, 0, 0, 1); // A: empty
    EXPECT_TRUE(result.carry);
    EXPECT_EQ(result.ax, 0x8002);
    result = absolute_packet(0x25, 1, 0, 1); // B: no such drive
    EXPECT_TRUE(result.carry);
    EXPECT_EQ(result.ax, 0x0101);
    result = absolute_registers(0x26, 25, 0, 1);
    EXPECT_TRUE(result.carry);
}

// IOCTL 08h answers "removable" for every drive letter the machine has, with a disk in it or
// not, and error 0Fh (invalid drive) for a letter it does not have, as DOS does.
TEST_F(DosTest, RemovableMediumTellsTheDrivesOfTheMachine) {
    write_file(folder / "nine.dsk", raw_2dd(9));
    use("trace = \"calls.log\"\n[dos]\ncurrent = \"B\"\n[unit.0]\ndisk = \"nine.dsk\"\n"
        "[unit.1]\n");
    struct Asked {
        uint8_t bl;
        bool carry;
        uint16_t ax;
    };
    for (const Asked& asked :
         {Asked{1, false, 0x0000}, Asked{2, false, 0x0000}, Asked{0, false, 0x0000},
          Asked{3, true, 0x000F}, Asked{26, true, 0x000F}}) {
        Registers regs;
        regs.ax = 0x4408;
        regs.bx = asked.bl;
        call_interrupt(0x21, regs);
        EXPECT_EQ(regs.carry, asked.carry) << int{asked.bl};
        EXPECT_EQ(regs.ax, asked.ax) << int{asked.bl};
    }
    EXPECT_EQ(read_file(folder / "calls.log"), "int 21 ax=4408 bl=01 -> ax=0000 cf=0\n"
                                               "int 21 ax=4408 bl=02 -> ax=0000 cf=0\n"
                                               "int 21 ax=4408 bl=00 -> ax=0000 cf=0\n"
                                               "int 21 ax=4408 bl=03 -> ax=000f cf=1\n"
                                               "int 21 ax=4408 bl=1a -> ax=000f cf=1\n");
}

TEST_F(DosTest, TraceLines) {
    write_file(folder / "nine.dsk", raw_2dd(9));
    use(R"(
trace = "calls.log"
[unit.0]
disk = "nine.dsk"
write_protected = true
)");
    Registers regs;
    regs.ax = 0x1900;
    call_interrupt(0x21, regs);
    regs.ax = 0x3000;
    call_interrupt(0x21, regs);
    parameter_block(1);
    parameter_block(2);
    absolute_packet(0x25, 0, 8, 8);
    absolute_registers(0x25, 0, 8, 8);
    absolute_packet(0x26, 0, 0x105, 1);
    absolute_registers(0x26, 0, 0, 1);
    absolute_registers(0x25, 1, 0, 1);
    EXPECT_EQ(read_file(folder / "calls.log"),
              "int 21 ah=19 -> al=00\n"
              "int 21 ah=30 -> al=06\n"
              "int 21 ah=32 dl=01 -> al=ff\n"
              "int 21 ah=32 dl=02 -> al=ff\n"
              "int 25 al=00 cx=ffff start=00000008 count=0008 -> cf=0\n"
              "int 25 al=00 cx=0008 dx=0008 -> cf=0\n"
              "int 26 al=00 cx=ffff start=00000105 count=0001 -> cf=1 ax=0300\n"
              "int 26 al=00 cx=0001 dx=0000 -> cf=1 ax=0300\n"
              "int 25 al=01 cx=0001 dx=0000 -> cf=1 ax=0101\n");
}

} // namespace
