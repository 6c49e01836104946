#include "disk/sector_reread.h"

#include "disk/recovery.h"
#include "settings/settings.h"

TransferStatus reread_sector(uint16_t cylinder, uint16_t head, uint16_t sector, uint8_t* buffer,
                             uint8_t drive) {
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
