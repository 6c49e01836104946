// The PC-98 DOS extension (INT DCh), present when the description says `pc98 = true`:
// function CL = 12h answers AX = 0001h to tell the program that the extension is there, and
// function CL = 13h fills the caller's 96-byte drive table at DS:DX, where the DA/UA of drive
// d (0 = A) stands at offset 1Bh + 2d. Without the extension no handler sits behind the
// vector and the registers come back as they went in.

#include <cstring>

#include "host/far_memory.h"
#include "machine/core/interrupt_services.h"
#include "machine/core/machine_state.h"
#include "machine/core/trace.h"

namespace {

constexpr uint8_t function_identify = 0x12;
constexpr uint8_t function_drive_table = 0x13;

constexpr uint16_t extension_present = 0x0001;

constexpr size_t drive_table_bytes = 96;
constexpr size_t drive_table_daua = 0x1B;

// Fills the 96-byte drive table: 00h everywhere but the DA/UA of each drive letter.
void fill_drive_table(uint8_t* table) {
    std::memset(table, 0, drive_table_bytes);
    for (int drive = 0; drive < drive_letter_count; ++drive) {
        table[drive_table_daua + 2 * static_cast<size_t>(drive)] = machine_drive_daua(drive);
    }
}

} // namespace

void pc98_dos_extension(Registers& regs) {
    const Registers in = regs;
    if (machine_pc98_extension()) {
        switch (low_byte(regs.cx)) {
        case function_identify: // is the extension there
            regs.ax = extension_present;
            break;
        case function_drive_table: // the drive table
            // A table address that names no memory of the program gets nothing written.
            if (uint8_t* table = far_pointer(regs.ds, regs.dx)) {
                fill_drive_table(table);
            }
            regs.ax = extension_present;
            break;
        default:
            break;
        }
    }
    if (trace_enabled()) {
        trace_line("int dc ax=%04x cl=%02x -> ax=%04x", in.ax, low_byte(in.cx), regs.ax);
    }
}
