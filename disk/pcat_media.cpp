// Sensing the disk of the PC/AT path. The BIOS reports a sector that is not on the track as
// 04h; only that report counts as missing. A sector with a CRC error (10h) is on the track: its
// ID was found, only its data is damaged. A drive that is not ready (no disk, no such drive, a
// drive in use) is told apart, so that the command ends before it announces any format. A drive
// that finds the disk recorded at a rate it does not read (0Ch, media type not found) holds a
// high density disk: a 2HD disk to this program.

#include "disk/pcat_media.h"

#include "disk/bios_select.h"
#include "disk/bios_status.h"
#include "disk/disk_format.h"
#include "disk/pcat_bios.h"
#include "host/far_memory.h"

namespace {

// The probes read into a buffer of their own, so the command's buffers are not needed yet.
uint8_t probe_buffer[sector_bytes];

// The sectors of a track that a look for it asks for.
constexpr uint16_t looked_sectors = 2;

uint8_t probe(uint16_t sector, uint8_t drive) {
    return at_read_sector(0, 0, sector, far_address(probe_buffer), drive);
}

bool present(uint8_t status) {
    return status == at_status_success || status == at_status_crc_error;
}

bool not_ready(uint8_t status) { return at_transfer_status(status, false) == XFER_NOT_READY; }

bool read_first_sectors(uint8_t* buffer, uint8_t drive) {
    FarAddress second = far_address(buffer + sector_bytes);
    return at_read_sector(0, 0, 1, far_address(buffer), drive) == at_status_success &&
           at_read_sector(0, 0, 2, second, drive) == at_status_success;
}

// A track is looked at through its first two sectors, so one damaged sector does not hide it.
// An unformatted track has no address mark (02h) for any sector; a sector not found (04h)
// where no sector reads means IDs are there, but not of this cylinder.
TrackLook look_at_track(uint16_t cylinder, uint16_t head, uint8_t drive) {
    bool other_ids = false;
    for (uint16_t sector = 1; sector <= looked_sectors; ++sector) {
        uint8_t status = at_read_sector(cylinder, head, sector, far_address(probe_buffer), drive);
        if (not_ready(status)) {
            return TRACK_NOT_READY;
        }
        if (present(status)) {
            return TRACK_THERE;
        }
        other_ids = other_ids || status == at_status_sector_missing;
    }
    return other_ids ? TRACK_ELSEWHERE : TRACK_ABSENT;
}

} // namespace

AtMedia at_sense_media(uint8_t drive) {
    uint8_t ninth = probe(9, drive);
    if (not_ready(ninth)) {
        return ATMEDIA_NOT_READY;
    }
    if (ninth == at_status_media_unknown) {
        return ATMEDIA_2HD;
    }
    if (ninth == at_status_sector_missing) {
        uint8_t eighth = probe(8, drive);
        if (not_ready(eighth)) {
            return ATMEDIA_NOT_READY;
        }
        return present(eighth) ? ATMEDIA_2DD8 : ATMEDIA_2DD9;
    }
    if (!present(ninth)) {
        return ATMEDIA_2DD9;
    }
    uint8_t tenth = probe(10, drive);
    if (not_ready(tenth)) {
        return ATMEDIA_NOT_READY;
    }
    return present(tenth) ? ATMEDIA_2HD : ATMEDIA_2DD9;
}

const DiskLooks at_disk_looks = {read_first_sectors, look_at_track};
