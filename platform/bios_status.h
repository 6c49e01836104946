#pragma once
// The status bytes that the disk BIOSes give of their own, beside those a controller attempt
// reports (which come from the disk and its faults).

#include <cstdint>

// PC-98 DISK-BIOS (INT 1Bh), returned in AH.
constexpr uint8_t pc98_status_dma_boundary = 0x20;    // the buffer names no memory of the program
constexpr uint8_t pc98_status_equipment_check = 0x40; // a function the BIOS does not carry
constexpr uint8_t pc98_status_not_ready = 0x60;       // class not answered, empty, ejected
constexpr uint8_t pc98_status_no_data = 0xC0;         // the sector's ID is not on the track

// PC/AT BIOS (INT 13h), returned in AH.
constexpr uint8_t at_status_bad_command = 0x01;    // unknown function or a count of 0
constexpr uint8_t at_status_sector_missing = 0x04; // the sector's ID is not on the track
constexpr uint8_t at_status_dma_boundary = 0x09;   // the buffer names no memory of the program
constexpr uint8_t at_status_timeout = 0x80;        // empty or ejected drive
