// The disk BIOS that Settings.disk_bios names, read at every call, and the mapping of each
// BIOS's status to what the copy commands do next. With DOS (or any value that names no BIOS)
// nothing is transferred: every track reports success, a single sector reports the drive not
// ready, and a recovery moves nothing.

#include "disk/bios_select.h"

#include <cstdio>

#include "disk/bios_status.h"
#include "disk/disk_messages.h"
#include "disk/pc98_bios.h"
#include "disk/pc98_drive.h"
#include "disk/pcat_bios.h"
#include "disk/pcat_media.h"
#include "disk/recovery.h"
#include "services/registers.h"
#include "settings/settings.h"

namespace {

SensedDisk pc98_sensed(Pc98Media media) {
    return media == PC98MEDIA_2DD8 ? SENSED_2DD8 : SENSED_2DD9;
}

SensedDisk at_sensed(AtMedia media) {
    switch (media) {
    case ATMEDIA_2DD8:
        return SENSED_2DD8;
    case ATMEDIA_2HD:
        return SENSED_2HD;
    case ATMEDIA_NOT_READY:
        return SENSED_NOT_READY;
    default:
        return SENSED_2DD9;
    }
}

// The PC/AT path's disk: for a 2DD one its geometry is set and its medium line printed.
SensedDisk at_identify_disk(uint8_t drive) {
    SensedDisk disk = at_sensed(at_sense_media(drive));
    if (disk != SENSED_2DD9 && disk != SENSED_2DD8) {
        return disk;
    }
    const MediaFormat& format = sensed_format(disk);
    at_sectors_per_track = static_cast<uint16_t>(format.sectors_per_track);
    track_length = static_cast<uint16_t>(track_bytes(format));
    std::fputs(disk == SENSED_2DD8 ? message_2dd8_medium : message_2dd9_medium, stderr);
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

SensedDisk identify_disk(uint8_t drive) {
    switch (settings.disk_bios) {
    case DISKBIOS_PC98:
        pc98_check_drive(drive);
        std::fputs("Using PC-98x1(Not NX!)/x86 DISK-BIOS.\n", stderr);
        return pc98_sensed(static_cast<Pc98Media>(pc98_media));
    default:
        return at_identify_disk(drive);
    }
}

SensedDisk sense_next_disk(uint8_t drive) {
    switch (settings.disk_bios) {
    case DISKBIOS_PC98:
        return pc98_sensed(pc98_sense_next_disk());
    default:
        return at_sensed(at_sense_media(drive));
    }
}

const MediaFormat& sensed_format(SensedDisk disk) {
    return disk == SENSED_2DD8 ? disk_2dd8 : disk_2dd9;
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
