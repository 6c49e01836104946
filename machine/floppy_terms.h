#pragma once
// The words every part of the floppy machine shares: how many units there are, the densities a
// sector is recorded in, the conditions an attempt finds and its outcome, and the device classes
// a unit answers through. A header of its own, so that the controller, the disks and the status
// table can each use them without including one another.

#include <cstdint>

constexpr int unit_count = 4;

enum Density : uint8_t { DENSITY_MFM = 0, DENSITY_FM = 1 };

// What one attempt found, in the machine's own words: what a floppy controller reports of a
// sector, a track or the drive. Each BIOS gives a condition its own status once, in its own
// table (emulated_pc98_bios.cpp, emulated_pcat_bios.cpp).
enum class Condition : uint8_t {
    good,
    deleted_data,     // a deleted data mark read (a fault may report it)
    dma_boundary,     // the buffer crosses what the transfer may reach
    end_of_cylinder,  // the transfer ran past the last sector of the cylinder
    seek_failure,     // the head did not find the cylinder (an equipment check)
    overrun,          // the data came faster than it was taken
    not_ready,        // no disk in the drive, or the drive is gone
    write_protected,  // the disk refuses writes
    abnormal_end,     // the operation ended abnormally: the host's read or write failed
    time_out,         // the drive did not answer in time
    id_crc_error,     // the ID field's CRC does not check
    data_crc_error,   // the data field's CRC does not check
    sector_not_found, // no sector with that ID on the track
    bad_cylinder,     // the ID found names another cylinder
    no_id_mark,       // no ID address mark: nothing recorded in that density
    no_data_mark,     // an ID with no data field after it
    other_density,    // the disk is recorded at a rate the drive does not read (high density)
};

// The outcome of one attempt: its condition, and the statuses a fault of the description gives
// in a BIOS's own coding in place of the condition's (0: the condition's own).
struct AttemptStatus {
    Condition condition = Condition::good;
    uint8_t pc98 = 0; // a DISK-BIOS status (INT 1Bh) given for it
    uint8_t at = 0;   // a PC/AT BIOS status (INT 13h) given for it
};

inline bool attempt_ok(AttemptStatus status) {
    return status.condition == Condition::good && status.pc98 == 0 && status.at == 0;
}

constexpr AttemptStatus attempt_status(Condition condition) { return {condition, 0, 0}; }

// The most sectors one run may hold: a whole PC-98 transfer of 64 KiB in 128-byte sectors.
constexpr int max_run_sectors = 512;

// One part of a transfer that may cross tracks: `count` sectors from first_id (C, H, R, N; R,
// R + 1, ...) on the track of `cylinder` and `head`.
struct RunPart {
    int cylinder = 0;
    int head = 0;
    uint8_t first_id[4] = {};
    int count = 0;
};

// The PC-98 device classes through which a unit answers, as bits of a mask.
constexpr uint8_t ANSWERS_1X = 0x01;
constexpr uint8_t ANSWERS_7X = 0x02;
constexpr uint8_t ANSWERS_9X = 0x04;
