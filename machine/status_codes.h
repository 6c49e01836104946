#pragma once
// Every status the machine reports: those of a controller attempt in the coding of each BIOS
// (they come from the disk and its faults), the names a machine description gives them, the
// translation of one coding into the other, and the statuses the BIOSes give of their own.

#include <cstdint>
#include <string_view>

#include "machine/floppy_terms.h"

// A D88 sector's recorded DISK-BIOS status that still reads as good: a deleted data mark.
constexpr uint8_t pc98_status_deleted_mark = 0x10;
// Recorded statuses about the data field alone, which a write replaces with a sound one: good,
// deleted mark, data CRC error, no data address mark.
constexpr uint8_t pc98_status_data_crc = 0xB0;
constexpr uint8_t pc98_status_no_data_mark = 0xF0;

// clang-format off
constexpr AttemptStatus STATUS_GOOD         = {0x00, 0x00};
constexpr AttemptStatus STATUS_CRC          = {0xB0, 0x10}; // data CRC error
constexpr AttemptStatus STATUS_MISSING      = {0xC0, 0x04}; // no sector with that ID
constexpr AttemptStatus STATUS_NO_MARK      = {0xE0, 0x02}; // no address mark (nothing in that density)
// A disk recorded at a rate the drive does not read (a high density disk in a 2DD drive): no
// address mark, which the PC/AT BIOS reports as a medium it cannot tell (media type not found).
constexpr AttemptStatus STATUS_OTHER_DENSITY = {0xE0, 0x0C};
constexpr AttemptStatus STATUS_SEEK         = {0x40, 0x40};
constexpr AttemptStatus STATUS_NOT_READY    = {0x60, 0x80};
constexpr AttemptStatus STATUS_PROTECTED    = {0x70, 0x03};
constexpr AttemptStatus STATUS_HOST_FAILURE = {0x80, 0x20}; // the host's read or write failed

struct NamedStatus {
    std::string_view name;
    AttemptStatus status;
};

// The `error` names of a fault.
constexpr NamedStatus fault_error_names[] = {
    {"crc",       STATUS_CRC},
    {"missing",   STATUS_MISSING},
    {"no-mark",   STATUS_NO_MARK},
    {"seek",      STATUS_SEEK},
    {"not-ready", STATUS_NOT_READY},
    {"protected", STATUS_PROTECTED},
};

// DISK-BIOS statuses (high nibble) and the INT 13h status of the same condition.
constexpr uint8_t pc98_to_at[16] = {
    0x00, // 00h good
    0x00, // 10h deleted data mark: read as good
    0x09, // 20h DMA boundary
    0x04, // 30h end of cylinder
    0x40, // 40h equipment check
    0x08, // 50h overrun
    0x80, // 60h not ready
    0x03, // 70h write protected
    0x20, // 80h abnormal end
    0x80, // 90h time out
    0x10, // A0h ID CRC error
    0x10, // B0h data CRC error
    0x04, // C0h no data (sector not found)
    0x40, // D0h bad cylinder
    0x02, // E0h missing ID address mark
    0x02, // F0h missing data address mark
};

struct AtToPc98 {
    uint8_t at;
    uint8_t pc98;
};

constexpr AtToPc98 at_to_pc98[] = {
    {0x01, 0x80}, {0x02, 0xE0}, {0x03, 0x70}, {0x04, 0xC0}, {0x08, 0x50}, {0x09, 0x20},
    {0x10, 0xB0}, {0x20, 0x80}, {0x40, 0x40}, {0x80, 0x60},
};
// clang-format on

// The attempt status for a DISK-BIOS status byte.
constexpr AttemptStatus status_from_pc98(uint8_t pc98) { return {pc98, pc98_to_at[pc98 >> 4]}; }

// The attempt status for an INT 13h status byte (abnormal end for codes no DISK-BIOS has).
constexpr AttemptStatus status_from_at(uint8_t at) {
    for (const AtToPc98& entry : at_to_pc98) {
        if (entry.at == at) {
            return {entry.pc98, at};
        }
    }
    return {0x80, at};
}

// The statuses the disk BIOSes give of their own, beside those of an attempt.
// PC-98 DISK-BIOS (INT 1Bh), returned in AH.
constexpr uint8_t pc98_status_dma_boundary = 0x20;    // the buffer names no memory of the program
constexpr uint8_t pc98_status_equipment_check = 0x40; // a function the BIOS does not carry
constexpr uint8_t pc98_status_not_ready = 0x60;       // class not answered, empty, ejected
constexpr uint8_t pc98_status_no_sector = 0xC0;       // the sector's ID is not on the track

// PC/AT BIOS (INT 13h), returned in AH.
constexpr uint8_t at_status_bad_command = 0x01;     // unknown function or a count of 0
constexpr uint8_t at_status_write_protected = 0x03; // write protected
constexpr uint8_t at_status_no_mark = 0x02;         // no address mark
constexpr uint8_t at_status_crc_error = 0x10;       // data CRC error
constexpr uint8_t at_status_seek_failure = 0x40;    // seek failure
constexpr uint8_t at_status_sector_missing = 0x04;  // the sector's ID is not on the track
constexpr uint8_t at_status_dma_boundary = 0x09;    // the buffer names no memory of the program
constexpr uint8_t at_status_time_out = 0x80;        // empty or ejected drive
