// The PC/AT BIOS disk services (INT 13h) as the copy commands use them: sectors 1 to
// at_sectors_per_track of one cylinder and head in one call, or one sector at a time. The status
// is AH as it comes back; the carry flag is not looked at, so a status of 00h is success
// whatever the flag says.

#include "disk/pcat_bios.h"

#include "disk/disk_format.h"
#include "services/registers.h"
#include "services/services.h"

uint16_t at_sectors_per_track = disk_2dd9.sectors_per_track;

namespace {

constexpr uint8_t disk_services_interrupt = 0x13;

constexpr uint8_t function_read_sectors = 0x02;
constexpr uint8_t function_write_sectors = 0x03;

constexpr uint8_t first_sector = 1;
constexpr int sector_attempts = 3;

// One INT 13h read or write of count sectors from first on. 0, or the INT 13h status.
uint16_t transfer(uint8_t function, uint16_t cylinder, uint16_t head, uint16_t first,
                  uint16_t count, FarAddress buffer, uint8_t drive) {
    Registers regs;
    regs.ax = make_word(function, low_byte(count));
    regs.cx = make_word(low_byte(cylinder), low_byte(first));
    regs.dx = make_word(low_byte(head), drive);
    regs.es = buffer.segment;
    regs.bx = buffer.offset;
    call_interrupt(disk_services_interrupt, regs);
    return high_byte(regs.ax);
}

uint8_t transfer_sector(uint8_t function, uint16_t cylinder, uint16_t head, uint16_t sector,
                        FarAddress slot, uint8_t drive) {
    uint8_t status = 0;
    for (int attempt = 0; attempt < sector_attempts; ++attempt) {
        status = static_cast<uint8_t>(transfer(function, cylinder, head, sector, 1, slot, drive));
        if (status == 0) {
            break;
        }
    }
    return status;
}

} // namespace

uint16_t at_read_track(uint16_t cylinder, uint16_t head, FarAddress buffer, uint8_t drive) {
    return transfer(function_read_sectors, cylinder, head, first_sector, at_sectors_per_track,
                    buffer, drive);
}

uint16_t at_write_track(uint16_t cylinder, uint16_t head, FarAddress buffer, uint8_t drive) {
    return transfer(function_write_sectors, cylinder, head, first_sector, at_sectors_per_track,
                    buffer, drive);
}

uint8_t at_read_sector(uint16_t cylinder, uint16_t head, uint16_t sector, FarAddress slot,
                       uint8_t drive) {
    return transfer_sector(function_read_sectors, cylinder, head, sector, slot, drive);
}

uint8_t at_write_sector(uint16_t cylinder, uint16_t head, uint16_t sector, FarAddress slot,
                        uint8_t drive) {
    return transfer_sector(function_write_sectors, cylinder, head, sector, slot, drive);
}
