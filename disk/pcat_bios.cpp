// The PC/AT BIOS disk services (INT 13h) as the copy commands use them: sectors 1 to 9 of one
// cylinder and head in one call. The status is AH as it comes back; the carry flag is not
// looked at, so a status of 00h is success whatever the flag says.

#include "disk/pcat_bios.h"

#include "platform/registers.h"
#include "platform/services.h"

namespace {

constexpr uint8_t disk_services_interrupt = 0x13;

constexpr uint8_t function_read_sectors = 0x02;
constexpr uint8_t function_write_sectors = 0x03;

constexpr uint8_t sectors_per_track = 9;
constexpr uint8_t first_sector = 1;

// One whole-track call. 0, or the INT 13h status.
uint16_t transfer_track(uint8_t function, uint16_t cylinder, uint16_t head, FarAddress buffer,
                        uint8_t drive) {
    Registers regs;
    regs.ax = make_word(function, sectors_per_track);
    regs.cx = make_word(low_byte(cylinder), first_sector);
    regs.dx = make_word(low_byte(head), drive);
    regs.es = buffer.segment;
    regs.bx = buffer.offset;
    call_interrupt(disk_services_interrupt, regs);
    return high_byte(regs.ax);
}

} // namespace

uint16_t at_read_track(uint16_t cylinder, uint16_t head, FarAddress buffer, uint8_t drive) {
    return transfer_track(function_read_sectors, cylinder, head, buffer, drive);
}

uint16_t at_write_track(uint16_t cylinder, uint16_t head, FarAddress buffer, uint8_t drive) {
    return transfer_track(function_write_sectors, cylinder, head, buffer, drive);
}
