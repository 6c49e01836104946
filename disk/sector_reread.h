#pragma once
// One sector read again through the disk BIOS that the options chose (Settings.disk_bios), for
// a pass that reads only the sectors a copy could not.

#include <cstdint>

#include "disk/bios_select.h"

// Reads sector `sector` (1 on) of a cylinder and head into its slot of buffer ((sector - 1) x
// 512 bytes on) with the BIOS's usual attempts. XFER_OK when it read; XFER_NOT_READY when the
// drive stopped answering; XFER_ERROR for any other failure. The slot holds the sector only
// for XFER_OK. With DOS (or any value that names no BIOS) nothing is read: XFER_NOT_READY.
TransferStatus reread_sector(uint16_t cylinder, uint16_t head, uint16_t sector, uint8_t* buffer,
                             uint8_t drive);
