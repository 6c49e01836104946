// Sensing the disk of the PC/AT path. The BIOS reports a sector that is not on the track as
// 04h; only that report counts as missing. A sector with a CRC error is on the track.

#include "disk/pcat_media.h"

#include "disk/bios_status.h"
#include "disk/disk_format.h"
#include "disk/pcat_bios.h"
#include "host/far_memory.h"

namespace {

// The probes read into a buffer of their own, so the command's buffers are not needed yet.
uint8_t probe_buffer[sector_bytes];

uint8_t probe(uint16_t sector, uint8_t drive) {
    return at_read_sector(0, 0, sector, far_address(probe_buffer), drive);
}

bool present(uint8_t status) { return status == 0 || status == at_status_crc_error; }

} // namespace

AtMedia at_sense_media(uint8_t drive) {
    uint8_t ninth = probe(9, drive);
    if (ninth == at_status_sector_missing) {
        return probe(8, drive) == 0 ? ATMEDIA_2DD8 : ATMEDIA_2DD9;
    }
    if (present(ninth) && present(probe(10, drive))) {
        return ATMEDIA_2HD;
    }
    return ATMEDIA_2DD9;
}
