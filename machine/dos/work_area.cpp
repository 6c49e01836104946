// The system work area, as far as the program reads it: the drive table at 0060h:006Ch, one
// DA/UA byte per drive letter (A at 006Ch). Every other byte of memory outside the program
// reads as 00h. Addresses are taken as a real-mode CPU forms them (segment x 16 + offset), so
// 0000h:066Ch is the same byte as 0060h:006Ch.

#include <cstdint>

#include "machine/core/interrupt_services.h"
#include "machine/core/machine_state.h"
#include "machine/core/trace.h"

namespace {

constexpr uint32_t drive_table_address = 0x0060 * 16 + 0x006C;

// The byte at a real-mode linear address.
uint8_t memory_byte(uint32_t address) {
    // With the DOS extension present the table is kept elsewhere and reached through INT DCh;
    // these bytes then hold 00h.
    if (address >= drive_table_address && address < drive_table_address + drive_letter_count &&
        !machine_pc98_extension()) {
        return machine_drive_daua(static_cast<int>(address - drive_table_address));
    }
    return 0x00;
}

} // namespace

uint8_t work_area_byte(uint16_t segment, uint16_t offset) {
    uint8_t value = memory_byte(uint32_t{segment} * 16 + offset);
    if (trace_enabled()) {
        trace_line("peek %04x:%04x -> %02x", segment, offset, value);
    }
    return value;
}
