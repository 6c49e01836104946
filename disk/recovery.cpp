// Sector-by-sector recovery of a track whose whole transfer failed. The sectors are taken in
// ascending order, each through its own slot of the track buffer ((s - 1) x 512 bytes further
// on), so that every sector that can move does. A sector that cannot is named on the standard
// error stream by its disk sector number; when reading, its slot also gets the "_ErrSec_" mark
// and its error code, and the code goes into the error map. Nothing here ends the program.
// Before a sector is read its slot is filled with the no-data pattern, so that what stays of a
// sector that delivered nothing is the pattern, not the bytes of the track read before.

#include "disk/recovery.h"

#include <cstdio>
#include <cstring>

#include "disk/pc98_bios.h"
#include "platform/far_memory.h"
#include "platform/registers.h"
#include "platform/services.h"

uint8_t* error_map = nullptr;

namespace {

constexpr uint8_t disk_services_interrupt = 0x13;
constexpr uint8_t function_read_sectors = 0x02;
constexpr uint8_t function_write_sectors = 0x03;
constexpr int at_attempts = 3;
constexpr uint16_t at_sectors_per_track = 9;

constexpr uint8_t pc98_sector_mode = PC98_MODE_MFM | PC98_MODE_RETRY | PC98_MODE_SEEK;
constexpr uint16_t sector_length_code = 2;

constexpr uint16_t sector_bytes = 512;

struct AtErrorCode {
    uint8_t status;
    uint8_t code;
};

// INT 13h statuses and their error codes; every status not listed has code 12.
constexpr AtErrorCode at_error_codes[] = {
    {0x00, 0},  // success
    {0x03, 1},  // write protected
    {0x80, 2},  // time-out
    {0xAA, 2},  // drive not ready
    {0x10, 4},  // CRC error
    {0x40, 6},  // seek failure
    {0x04, 8},  // sector not found
    {0x01, 10}, // bad command
    {0x06, 10}, // disk changed
    {0x07, 10}, // drive parameter activity failed
    {0xCC, 11}, // write fault
};
constexpr uint8_t at_other_error_code = 12;

// The error code of a DISK-BIOS status by its high nibble.
constexpr uint8_t pc98_error_codes[16] = {0, 12, 12, 12, 6, 12, 2, 1, 12, 2, 4, 4, 8, 8, 8, 12};

// Sector s of cylinder c and head h on a two-sided disk of S sectors a track.
int disk_sector_number(uint16_t cylinder, uint16_t head, uint16_t sectors_per_track,
                       uint16_t sector) {
    return (2 * cylinder + head) * sectors_per_track + (sector - 1);
}

FarAddress sector_slot(const uint8_t* buffer, uint16_t sector) {
    FarAddress address = far_address(buffer);
    address.offset = static_cast<uint16_t>(address.offset + (sector - 1) * sector_bytes);
    return address;
}

// Fills a sector's slot with the no-data pattern before it is read, so that a read that moves
// nothing leaves the pattern there and never the bytes of another sector.
void fill_unread_slot(uint8_t* buffer, uint16_t sector) {
    uint8_t* slot = buffer + (sector - 1) * sector_bytes;
    for (uint16_t i = 0; i < sector_bytes; ++i) {
        slot[i] = static_cast<uint8_t>(unread_fill[i % unread_fill_length]);
    }
}

// Marks an unreadable sector: its slot begins with "_ErrSec_" and the code, the rest of the
// slot keeps what the failed reads left there (the no-data pattern, or the damaged data a CRC
// error delivered); the error map gets the code. A sector number outside the map (a cylinder
// beyond the disk) is not stored, so the map is never overrun.
void mark_unreadable(uint8_t* buffer, uint16_t sector, int number, uint8_t code) {
    uint8_t* slot = buffer + (sector - 1) * sector_bytes;
    std::memcpy(slot, unreadable_mark, unreadable_mark_length);
    slot[unreadable_mark_length] = code;
    if (error_map != nullptr && number >= 0 && number < error_map_bytes) {
        error_map[number] = code;
    }
}

// One sector through INT 13h, the identical call made up to three times while it fails.
// 0, or the status (AH) of the last attempt.
uint8_t at_transfer_sector(uint8_t function, uint16_t cylinder, uint16_t head, uint8_t* buffer,
                           uint16_t sector, uint8_t drive) {
    FarAddress slot = sector_slot(buffer, sector);
    uint8_t status = 0;
    for (int attempt = 0; attempt < at_attempts; ++attempt) {
        Registers regs;
        regs.ax = make_word(function, 1);
        regs.cx = make_word(low_byte(cylinder), low_byte(sector));
        regs.dx = make_word(low_byte(head), drive);
        regs.es = slot.segment;
        regs.bx = slot.offset;
        call_interrupt(disk_services_interrupt, regs);
        status = high_byte(regs.ax);
        if (status == 0) {
            break;
        }
    }
    return status;
}

uint16_t pc98_sectors_per_track() { return pc98_media == PC98MEDIA_2DD8 ? 8 : 9; }

} // namespace

uint8_t at_error_code(uint8_t status) {
    for (const AtErrorCode& entry : at_error_codes) {
        if (entry.status == status) {
            return entry.code;
        }
    }
    return at_other_error_code;
}

uint8_t pc98_error_code(uint8_t status) { return pc98_error_codes[status >> 4]; }

uint8_t at_read_sector(uint16_t cylinder, uint16_t head, uint16_t sector, uint8_t* buffer,
                       uint8_t drive) {
    return at_transfer_sector(function_read_sectors, cylinder, head, buffer, sector, drive);
}

uint16_t pc98_read_sector(uint16_t cylinder, uint16_t head, uint16_t sector, uint8_t* buffer) {
    return pc98_read_data(pc98_sector_mode, pc98_daua, sector_bytes, cylinder, head, sector,
                          sector_length_code, sector_slot(buffer, sector));
}

void at_recover_read_track(uint16_t cylinder, uint16_t head, uint8_t* buffer, uint8_t drive) {
    for (uint16_t sector = 1; sector <= at_sectors_per_track; ++sector) {
        fill_unread_slot(buffer, sector);
        uint8_t status = at_read_sector(cylinder, head, sector, buffer, drive);
        if (status != 0) {
            int number = disk_sector_number(cylinder, head, at_sectors_per_track, sector);
            std::fprintf(stderr, "Read Error in sector %d.\n", number);
            mark_unreadable(buffer, sector, number, at_error_code(status));
        }
    }
}

void at_recover_write_track(uint16_t cylinder, uint16_t head, uint8_t* buffer, uint8_t drive) {
    for (uint16_t sector = 1; sector <= at_sectors_per_track; ++sector) {
        if (at_transfer_sector(function_write_sectors, cylinder, head, buffer, sector, drive) !=
            0) {
            std::fprintf(stderr, "Write Error in sector %d.\n",
                         disk_sector_number(cylinder, head, at_sectors_per_track, sector));
        }
    }
}

void pc98_recover_read_track(uint16_t cylinder, uint16_t head, uint8_t* buffer) {
    uint16_t sectors = pc98_sectors_per_track();
    for (uint16_t sector = 1; sector <= sectors; ++sector) {
        fill_unread_slot(buffer, sector);
        uint16_t result = pc98_read_sector(cylinder, head, sector, buffer);
        if (result != 0) {
            int number = disk_sector_number(cylinder, head, sectors, sector);
            std::fprintf(stderr, "Read Error in sector %d.\n", number);
            mark_unreadable(buffer, sector, number, pc98_error_code(low_byte(result)));
        }
    }
}

void pc98_recover_write_track(uint16_t cylinder, uint16_t head, uint8_t* buffer) {
    uint16_t sectors = pc98_sectors_per_track();
    for (uint16_t sector = 1; sector <= sectors; ++sector) {
        uint16_t result = pc98_write_data(pc98_sector_mode, pc98_daua, sector_bytes, cylinder, head,
                                          sector, sector_length_code, sector_slot(buffer, sector));
        if (result != 0) {
            std::fprintf(stderr, "Write Error in sector %d.\n",
                         disk_sector_number(cylinder, head, sectors, sector));
        }
    }
}
