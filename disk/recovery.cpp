// Sector-by-sector recovery of a track whose whole transfer failed. The sectors are taken in
// ascending order, each through its own slot of the track buffer ((s - 1) x 512 bytes further
// on), so that every sector that can move does. A sector that cannot is named on the standard
// error stream by its disk sector number; when reading, its slot also gets the "_ErrSec_" mark
// and its error code, and the code goes into the error map. Nothing here ends the program.
// Before a sector is read its slot is filled with the no-data pattern, so that what stays of a
// sector that delivered nothing is the pattern, not the bytes of the track read before.

#include "disk/recovery.h"

#include <cstring>

#include "disk/disk_format.h"
#include "disk/disk_sensing.h"
#include "disk/error_map.h"
#include "disk/pc98_bios.h"
#include "disk/pcat_bios.h"
#include "disk/sector_report.h"
#include "host/far_memory.h"
#include "services/registers.h"
#include "services/services.h"

namespace {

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

uint16_t pc98_sectors_per_track() {
    return static_cast<uint16_t>(pc98_medium_format().sectors_per_track);
}

} // namespace

uint8_t at_read_sector_in_slot(uint16_t cylinder, uint16_t head, uint16_t sector, uint8_t* buffer,
                               uint8_t drive) {
    return at_read_sector(cylinder, head, sector, sector_slot(buffer, sector), drive);
}

uint16_t pc98_read_sector_in_slot(uint16_t cylinder, uint16_t head, uint16_t sector,
                                  uint8_t* buffer) {
    return pc98_read_data(PC98_MFM_MODE, pc98_daua, sector_bytes, cylinder, head, sector,
                          PC98_LENGTH_CODE_512, sector_slot(buffer, sector));
}

int at_recover_read_track(uint16_t cylinder, uint16_t head, uint8_t* buffer, uint8_t drive) {
    int failed = 0;
    for (uint16_t sector = 1; sector <= at_sectors_per_track; ++sector) {
        fill_unread_slot(buffer, sector);
        uint8_t status = at_read_sector_in_slot(cylinder, head, sector, buffer, drive);
        if (status != 0) {
            int number = disk_sector_number(cylinder, head, disk_in_drive->heads,
                                            at_sectors_per_track, sector);
            report_sector("Read", number);
            mark_unreadable(buffer, sector, number, at_error_code(status));
            ++failed;
        }
    }
    return failed;
}

TrackSectors at_recover_write_track(uint16_t cylinder, uint16_t head, uint8_t* buffer,
                                    uint8_t drive) {
    TrackSectors failed = 0;
    for (uint16_t sector = 1; sector <= at_sectors_per_track; ++sector) {
        if (at_write_sector(cylinder, head, sector, sector_slot(buffer, sector), drive) != 0) {
            report_sector("Write", disk_sector_number(cylinder, head, disk_in_drive->heads,
                                                      at_sectors_per_track, sector));
            failed |= track_sector(sector);
        }
    }
    return failed;
}

int pc98_recover_read_track(uint16_t cylinder, uint16_t head, uint8_t* buffer) {
    int failed = 0;
    uint16_t sectors = pc98_sectors_per_track();
    for (uint16_t sector = 1; sector <= sectors; ++sector) {
        fill_unread_slot(buffer, sector);
        uint16_t result = pc98_read_sector_in_slot(cylinder, head, sector, buffer);
        if (result != 0) {
            int number = disk_sector_number(cylinder, head, disk_in_drive->heads, sectors, sector);
            report_sector("Read", number);
            mark_unreadable(buffer, sector, number, pc98_error_code(low_byte(result)));
            ++failed;
        }
    }
    return failed;
}

TrackSectors pc98_recover_write_track(uint16_t cylinder, uint16_t head, uint8_t* buffer) {
    TrackSectors failed = 0;
    uint16_t sectors = pc98_sectors_per_track();
    for (uint16_t sector = 1; sector <= sectors; ++sector) {
        uint16_t result =
            pc98_write_data(PC98_MFM_MODE, pc98_daua, sector_bytes, cylinder, head, sector,
                            PC98_LENGTH_CODE_512, sector_slot(buffer, sector));
        if (result != 0) {
            report_sector(
                "Write", disk_sector_number(cylinder, head, disk_in_drive->heads, sectors, sector));
            failed |= track_sector(sector);
        }
    }
    return failed;
}
