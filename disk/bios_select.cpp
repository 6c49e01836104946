// The disk BIOS that Settings.disk_bios names, read at every call, and the mapping of each
// BIOS's status to what the copy commands do next. With DOS (or any value that names no BIOS)
// nothing is transferred: every track reports success, a single sector reports the drive not
// ready, and a recovery moves nothing.

#include "disk/bios_select.h"

#include <cstdio>

#include "disk/bios_status.h"
#include "disk/disk_sensing.h"
#include "disk/pc98_bios.h"
#include "disk/pc98_drive.h"
#include "disk/pcat_bios.h"
#include "disk/pcat_media.h"
#include "disk/recovery.h"
#include "services/registers.h"
#include "settings/settings.h"

namespace {

// A disk of the PC/AT path as sensed: its sectors a track first, then its format.
SensedDisk at_sense_disk(uint8_t drive, const MsxFormat** format) {
    AtMedia media = at_sense_media(drive);
    if (media == ATMEDIA_2HD) {
        return SENSED_2HD;
    }
    if (media == ATMEDIA_NOT_READY) {
        return SENSED_NOT_READY;
    }
    const MsxFormat& sectors = media == ATMEDIA_2DD8 ? disk_2dd8 : disk_2dd9;
    *format = sense_disk_format(sectors.sectors_per_track, at_disk_looks, drive);
    return *format == nullptr ? SENSED_NOT_READY : SENSED_MSX;
}

// The PC/AT path's disk: for a disk of an MSX format its geometry is set and its line printed.
SensedDisk at_identify_disk(uint8_t drive, const MsxFormat** format) {
    SensedDisk disk = at_sense_disk(drive, format);
    if (disk != SENSED_MSX) {
        return disk;
    }
    disk_in_drive = *format;
    at_sectors_per_track = static_cast<uint16_t>(disk_in_drive->sectors_per_track);
    track_length = static_cast<uint16_t>(track_bytes(*disk_in_drive));
    print_format_line(*disk_in_drive);
    std::fputs("Using PC/AT DISK-BIOS.\n", stderr);
    return disk;
}

} // namespace

TransferStatus pc98_transfer_status(uint16_t result, bool writing) {
    if (result == 0) {
        return XFER_OK;
    }
    uint8_t status = low_byte(result);
    if (writing) {
        return status < pc98_status_first_write_error ? XFER_NOT_READY : XFER_ERROR;
    }
    return status == pc98_status_not_ready || status == pc98_status_write_protected ? XFER_NOT_READY
                                                                                    : XFER_ERROR;
}

TransferStatus at_transfer_status(uint16_t result, bool writing) {
    if (result == 0) {
        return XFER_OK;
    }
    uint8_t status = low_byte(result);
    if (status == at_status_time_out || status == at_status_drive_not_ready) {
        return XFER_NOT_READY;
    }
    if (writing && status == at_status_write_protected) {
        return XFER_NOT_READY;
    }
    return XFER_ERROR;
}

bool disk_bios_chosen() {
    return settings.disk_bios == DISKBIOS_PC98 || settings.disk_bios == DISKBIOS_PCAT;
}

SensedDisk identify_disk(uint8_t drive, const MsxFormat** format) {
    switch (settings.disk_bios) {
    case DISKBIOS_PC98:
        pc98_check_drive(drive);
        std::fputs("Using PC-98x1(Not NX!)/x86 DISK-BIOS.\n", stderr);
        *format = disk_in_drive;
        return SENSED_MSX;
    default:
        return at_identify_disk(drive, format);
    }
}

SensedDisk sense_next_disk(uint8_t drive, const MsxFormat** format) {
    switch (settings.disk_bios) {
    case DISKBIOS_PC98:
        *format = &pc98_sense_next_disk();
        return SENSED_MSX;
    default:
        return at_sense_disk(drive, format);
    }
}

TransferStatus read_track(uint16_t cylinder, uint16_t head, FarAddress buffer, uint8_t drive) {
    switch (settings.disk_bios) {
    case DISKBIOS_PC98:
        return pc98_transfer_status(pc98_read_track(cylinder, head, buffer), false);
    case DISKBIOS_PCAT:
        return at_transfer_status(at_read_track(cylinder, head, buffer, drive), false);
    default:
        return XFER_OK;
    }
}

TransferStatus write_track(uint16_t cylinder, uint16_t head, FarAddress buffer, uint8_t drive) {
    switch (settings.disk_bios) {
    case DISKBIOS_PC98:
        return pc98_transfer_status(pc98_write_track(cylinder, head, buffer), true);
    case DISKBIOS_PCAT:
        return at_transfer_status(at_write_track(cylinder, head, buffer, drive), true);
    default:
        return XFER_OK;
    }
}

TransferStatus read_sector_in_slot(uint16_t cylinder, uint16_t head, uint16_t sector,
                                   uint8_t* buffer, uint8_t drive) {
    switch (settings.disk_bios) {
    case DISKBIOS_PC98:
        return pc98_transfer_status(pc98_read_sector_in_slot(cylinder, head, sector, buffer),
                                    false);
    case DISKBIOS_PCAT:
        return at_transfer_status(at_read_sector_in_slot(cylinder, head, sector, buffer, drive),
                                  false);
    default:
        return XFER_NOT_READY;
    }
}

int recover_read_track(uint16_t cylinder, uint16_t head, uint8_t* buffer, uint8_t drive) {
    switch (settings.disk_bios) {
    case DISKBIOS_PC98:
        return pc98_recover_read_track(cylinder, head, buffer);
    case DISKBIOS_PCAT:
        return at_recover_read_track(cylinder, head, buffer, drive);
    default:
        return 0;
    }
}

TrackSectors recover_write_track(uint16_t cylinder, uint16_t head, uint8_t* buffer, uint8_t drive) {
    switch (settings.disk_bios) {
    case DISKBIOS_PC98:
        return pc98_recover_write_track(cylinder, head, buffer);
    case DISKBIOS_PCAT:
        return at_recover_write_track(cylinder, head, buffer, drive);
    default:
        return 0;
    }
}
