// Track transfers through the disk BIOS that Settings.disk_bios names, read at every call, and
// the mapping of each BIOS's status to what the copy commands do next. With DOS (or any value
// that names no BIOS) nothing is transferred and every track reports success.

#include "disk/bios_select.h"

#include "disk/bios_status.h"
#include "disk/pc98_bios.h"
#include "disk/pcat_bios.h"
#include "disk/recovery.h"
#include "services/registers.h"
#include "settings/settings.h"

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

int recover_write_track(uint16_t cylinder, uint16_t head, uint8_t* buffer, uint8_t drive) {
    switch (settings.disk_bios) {
    case DISKBIOS_PC98:
        return pc98_recover_write_track(cylinder, head, buffer);
    case DISKBIOS_PCAT:
        return at_recover_write_track(cylinder, head, buffer, drive);
    default:
        return 0;
    }
}
