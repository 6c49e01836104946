// Verification after a write. The read-back goes through the same way to the disk as the write
// did, with that way's own attempts, so a sector that only a retry can read still verifies.

#include "disk/verify.h"

#include "disk/disk_sensing.h"

#include <cstring>

#include "disk/bios_select.h"
#include "disk/disk_format.h"
#include "disk/dos_sectors.h"
#include "disk/pc98_bios.h"
#include "disk/sector_report.h"
#include "host/far_memory.h"

namespace {

bool same_sector(const uint8_t* written, const uint8_t* readback, int index) {
    return std::memcmp(written + index * sector_bytes, readback + index * sector_bytes,
                       sector_bytes) == 0;
}

} // namespace

int verify_track(uint16_t cylinder, uint16_t head, const uint8_t* written, uint8_t* readback,
                 uint8_t drive, TrackSectors* failed) {
    int sectors = track_length / sector_bytes;
    TransferStatus track_status = read_track(cylinder, head, far_address(readback), drive);
    if (track_status == XFER_NOT_READY) {
        return verify_not_ready;
    }
    int count = 0;
    for (int index = 0; index < sectors; ++index) {
        uint16_t sector = static_cast<uint16_t>(index + 1);
        TransferStatus status = track_status == XFER_OK
                                    ? XFER_OK
                                    : read_sector_in_slot(cylinder, head, sector, readback, drive);
        if (status == XFER_NOT_READY) {
            return verify_not_ready;
        }
        bool read = status == XFER_OK;
        if (!read || !same_sector(written, readback, index)) {
            report_sector("Verify", disk_sector_number(cylinder, head, disk_in_drive->heads,
                                                       sectors, sector));
            *failed |= track_sector(sector);
            ++count;
        }
    }
    return count;
}

int verify_dos_sectors(const uint8_t* written, uint8_t* readback, uint8_t drive_number,
                       uint16_t count, uint32_t start) {
    int whole = dos_read_sectors(readback, drive_number, count, start);
    if (whole == dos_not_ready) {
        return verify_not_ready;
    }
    int failed = 0;
    for (int index = 0; index < count; ++index) {
        int result = whole == 0 ? 0
                                : dos_read_sectors(readback + index * sector_bytes, drive_number, 1,
                                                   start + static_cast<uint32_t>(index));
        if (result == dos_not_ready) {
            return verify_not_ready;
        }
        bool read = result == 0;
        if (!read || !same_sector(written, readback, index)) {
            report_sector("Verify", static_cast<long>(start) + index);
            ++failed;
        }
    }
    return failed;
}
