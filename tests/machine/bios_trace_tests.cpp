// The trace lines of the disk BIOS services, the DOS extension and the work area: a short
// scripted run of calls against its expected trace, line for line.

#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "host/far_memory.h"
#include "services/services.h"
#include "tests/machine/machine_fixture.h"
#include "tests/support/d88_writer.h"

namespace {

uint8_t memory[0x10000];

Registers call(uint8_t vector, uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    Registers regs;
    regs.ax = ax;
    regs.bx = bx;
    regs.cx = cx;
    regs.dx = dx;
    FarAddress buffer = far_address(memory);
    regs.es = regs.ds = buffer.segment;
    if (vector == 0x1B) {
        regs.bp = buffer.offset;
    } else if (vector == 0x13) {
        regs.bx = buffer.offset;
    } else {
        regs.dx = buffer.offset;
    }
    call_interrupt(vector, regs);
    return regs;
}

using BiosTraceTest = MachineTest;

TEST_F(BiosTraceTest, EveryCallLeavesOneLineOfItsRegisters) {
    write_file(folder / "nine.d88", d88_bytes(d88_2dd(9)));
    use("trace = \"calls.log\"\n"
        "[dos]\npc98 = true\n"
        "[unit.1]\ndisk = \"nine.d88\"\n"
        "[[unit.1.fault]]\ncylinder = 1\nhead = 1\nsector = 3\nop = \"read\"\nerror = \"crc\"\n");
    call(0x1B, 0x7A11, 0, 0x0000, 0x0000);      // READ ID
    call(0x1B, 0x7A91, 0, 0x0000, 0x0000);      // READ ID through a class that does not answer
    call(0x1B, 0x7611, 0x1200, 0x0200, 0x0001); // READ DATA, the whole track
    call(0x1B, 0x7611, 0x1200, 0x0201, 0x0101); // READ DATA over a damaged sector
    call(0x1B, 0x5511, 0x0200, 0x0202, 0x0005); // WRITE DATA, one sector
    call(0x1B, 0x0311, 0, 0, 0);                // a function the BIOS does not carry
    call(0x13, 0x0209, 0, 0x4F01, 0x0101);      // read sectors
    call(0x13, 0x0201, 0, 0x000A, 0x0001);      // read a sector that is not there
    call(0x13, 0x0301, 0, 0x0101, 0x0000);      // write to an empty drive
    call(0xDC, 0x0000, 0, 0x0012, 0);           // is the extension there
    call(0xDC, 0x0000, 0, 0x0013, 0);           // the drive table
    peek_byte(0x0060, 0x006E);                  // the work area holds 00h with the extension

    use("trace = \"calls2.log\"\n[unit.0]\n[unit.2]\n");
    call(0xDC, 0x0000, 0, 0x0012, 0); // no extension: AX stays 0
    peek_byte(0x0060, 0x006E);
    peek_byte(0x0060, 0x006D);

    EXPECT_EQ(read_file(folder / "calls.log"),
              "int 1b ah=7a al=11 cl=00 dh=00 -> ah=00 cf=0 ch=02 cl=00 dh=00 dl=01\n"
              "int 1b ah=7a al=91 cl=00 dh=00 -> ah=60 cf=1\n"
              "int 1b ah=76 al=11 bx=1200 ch=02 cl=00 dh=00 dl=01 -> ah=00 cf=0\n"
              "int 1b ah=76 al=11 bx=1200 ch=02 cl=01 dh=01 dl=01 -> ah=b0 cf=1\n"
              "int 1b ah=55 al=11 bx=0200 ch=02 cl=02 dh=00 dl=05 -> ah=00 cf=0\n"
              "int 1b ah=03 al=11 -> ah=40 cf=1\n"
              "int 13 ah=02 al=09 ch=4f cl=01 dh=01 dl=01 -> ah=00 cf=0\n"
              "int 13 ah=02 al=01 ch=00 cl=0a dh=00 dl=01 -> ah=04 cf=1\n"
              "int 13 ah=03 al=01 ch=01 cl=01 dh=00 dl=00 -> ah=80 cf=1\n"
              "int dc ax=0000 cl=12 -> ax=0001\n"
              "int dc ax=0000 cl=13 -> ax=0001\n"
              "peek 0060:006e -> 00\n");
    EXPECT_EQ(read_file(folder / "calls2.log"), "int dc ax=0000 cl=12 -> ax=0000\n"
                                                "peek 0060:006e -> 92\n"
                                                "peek 0060:006d -> 00\n");
}

} // namespace
