#pragma once
// Track transfers through the disk BIOS that the options chose (Settings.disk_bios), and the
// status of each as the copy commands act on it.

#include <cstdint>

#include "host/far_memory.h"

enum TransferStatus : int16_t {
    XFER_OK = 0,        // the whole track moved
    XFER_NOT_READY = 1, // not ready, time-out or write protection: the command gives up
    XFER_ERROR = 2,     // any other error: the track is transferred again sector by sector
};

// The status of a PC-98 layer result (0, or FF00h plus the DISK-BIOS status).
TransferStatus pc98_transfer_status(uint16_t result, bool writing);

// The status of a PC/AT layer result (0, or the INT 13h status).
TransferStatus at_transfer_status(uint16_t result, bool writing);

// Reads one whole track into the buffer (track_length bytes, sector 1 first).
TransferStatus read_track(uint16_t cylinder, uint16_t head, FarAddress buffer, uint8_t drive);

// Writes the first track_length bytes of the buffer as one whole track.
TransferStatus write_track(uint16_t cylinder, uint16_t head, FarAddress buffer, uint8_t drive);

// Reads the track again one sector at a time, marking the sectors that cannot be read. Gives
// the number of those sectors.
int recover_read_track(uint16_t cylinder, uint16_t head, uint8_t* buffer, uint8_t drive);

// Writes the track again one sector at a time, reporting the sectors that cannot be written.
// Gives the number of those sectors.
int recover_write_track(uint16_t cylinder, uint16_t head, uint8_t* buffer, uint8_t drive);
