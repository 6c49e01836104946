// The PC-98 DOS extension (INT DCh) and the system work area: where the program finds the
// DA/UA that the operating system gives each drive letter.

#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "host/far_memory.h"
#include "services/services.h"
#include "tests/machine/machine_fixture.h"

namespace {

constexpr uint8_t untouched = 0xEE;

// INT DCh with AX = 0, a function in CL and DS:DX addressing `table` (96 bytes and a guard byte,
// filled with `untouched` first). Gives the registers as they came back.
Registers int_dc(uint8_t function, uint8_t* table) {
    std::memset(table, untouched, 97);
    Registers regs;
    regs.ax = 0x0000;
    regs.cx = make_word(0x00, function);
    regs.bx = 0x1234;
    FarAddress address = far_address(table);
    regs.ds = address.segment;
    regs.dx = address.offset;
    call_interrupt(0xDC, regs);
    return regs;
}

// Units 0 and 1 behind A and B, C naming unit 3 with a drive table byte of its own, and
// letter D naming no drive.
constexpr const char* letters = "[drive.A]\nunit = 0\n"
                                "[drive.B]\nunit = 1\n"
                                "[drive.C]\nunit = 3\ndaua = 0x71\n"
                                "[unit.0]\n[unit.1]\n[unit.3]\n";

using DosExtensionTest = MachineTest;

TEST_F(DosExtensionTest, Function12hAnswersOnlyWhenTheExtensionIsThere) {
    static uint8_t table[97];
    use(std::string("[dos]\npc98 = true\n") + letters);
    Registers regs = int_dc(0x12, table);
    EXPECT_EQ(regs.ax, 0x0001);
    EXPECT_EQ(regs.bx, 0x1234);

    use(std::string("[dos]\npc98 = false\n") + letters);
    regs = int_dc(0x12, table);
    EXPECT_EQ(regs.ax, 0x0000);
    EXPECT_EQ(low_byte(regs.cx), 0x12);
}

TEST_F(DosExtensionTest, Function13hFillsTheDriveTable) {
    static uint8_t table[97];
    use(std::string("[dos]\npc98 = true\n") + letters);
    Registers regs = int_dc(0x13, table);
    EXPECT_EQ(regs.ax, 0x0001);
    uint8_t expected[97];
    std::memset(expected, 0, 96);
    expected[96] = untouched;
    expected[0x1B] = 0x90; // A: 90h + unit 0
    expected[0x1D] = 0x91; // B: 90h + unit 1
    expected[0x1F] = 0x71; // C: its own byte
    EXPECT_EQ(std::memcmp(table, expected, sizeof expected), 0);

    // Without the extension nothing answers and the table is not touched.
    use(std::string("[dos]\npc98 = false\n") + letters);
    regs = int_dc(0x13, table);
    EXPECT_EQ(regs.ax, 0x0000);
    for (uint8_t byte : table) {
        EXPECT_EQ(byte, untouched);
    }
}

TEST_F(DosExtensionTest, TheWorkAreaHoldsTheTableOnlyWithoutTheExtension) {
    struct Case {
        uint16_t segment, offset;
        uint8_t without_extension;
    };
    const Case cases[] = {
        {0x0060, 0x006C, 0x90},      // A
        {0x0060, 0x006D, 0x91},      // B
        {0x0060, 0x006E, 0x71},      // C
        {0x0060, 0x006F, 0x00},      // D names no drive
        {0x0060, 0x006C + 25, 0x00}, // Z
        {0x0060, 0x006B, 0x00},      {0x0060, 0x006C + 26, 0x00},
        {0x0000, 0x066D, 0x91}, // the same byte as 0060h:006Dh
        {0x0066, 0x000E, 0x71},      {0x1000, 0x006C, 0x00},
    };
    for (bool extension : {false, true}) {
        use(std::string("[dos]\npc98 = ") + (extension ? "true" : "false") + "\n" + letters);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(extension) + " " + std::to_string(c.segment) + ":" +
                         std::to_string(c.offset));
            EXPECT_EQ(peek_byte(c.segment, c.offset), extension ? 0x00 : c.without_extension);
        }
    }
}

TEST_F(DosExtensionTest, WithoutDriveTablesLetterNNamesUnitN) {
    use("[unit.0]\n[unit.2]\n");
    EXPECT_EQ(peek_byte(0x0060, 0x006C), 0x90);
    EXPECT_EQ(peek_byte(0x0060, 0x006D), 0x00);
    EXPECT_EQ(peek_byte(0x0060, 0x006E), 0x92);
    EXPECT_EQ(peek_byte(0x0060, 0x006F), 0x00);
}

} // namespace
