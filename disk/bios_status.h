#pragma once
// The statuses the two disk BIOSes return, as the program reads them: the one home of these
// values on the program's side (the machine keeps its own, so that a mistake in either shows).

#include <cstdint>

// PC-98 DISK-BIOS (INT 1Bh), AH on return; the high nibble is the condition.
constexpr uint8_t pc98_status_not_ready = 0x60;
constexpr uint8_t pc98_status_write_protected = 0x70;
constexpr uint8_t pc98_status_first_write_error = 0x80; // a write below it is not ready
constexpr uint8_t pc98_status_no_sector = 0xC0;         // no sector with that ID on the track

// PC/AT BIOS (INT 13h), AH on return.
constexpr uint8_t at_status_success = 0x00;
constexpr uint8_t at_status_bad_command = 0x01;
constexpr uint8_t at_status_write_protected = 0x03;
constexpr uint8_t at_status_sector_missing = 0x04;
constexpr uint8_t at_status_disk_changed = 0x06;
constexpr uint8_t at_status_parameter_failed = 0x07; // drive parameter activity failed
constexpr uint8_t at_status_media_unknown = 0x0C;    // media type not found: not readable here
constexpr uint8_t at_status_crc_error = 0x10;
constexpr uint8_t at_status_seek_failure = 0x40;
constexpr uint8_t at_status_time_out = 0x80;
constexpr uint8_t at_status_drive_not_ready = 0xAA;
constexpr uint8_t at_status_write_fault = 0xCC;
