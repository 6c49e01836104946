#pragma once
// The PC/AT BIOS's disk statuses (INT 13h, returned in AH): the status it gives each condition
// of an attempt, and the condition a status names, for a machine description that gives a
// status in this coding. DOS reports the same statuses (INT 25h, INT 26h). The table is in
// emulated_pcat_bios.cpp.

#include <cstdint>

#include "machine/floppy_terms.h"

// The status of an attempt: the one its fault gives for this BIOS, else its condition's.
uint8_t pcat_status(AttemptStatus status);

// The condition an INT 13h status names (abnormal end for a status this BIOS has no condition
// for).
Condition pcat_condition(uint8_t status);

// The attempt status of an INT 13h status given in that coding: its condition, the status kept
// as the one this BIOS reports.
AttemptStatus pcat_given_status(uint8_t status);

// The statuses the BIOS gives of its own, beside those of an attempt.
constexpr uint8_t at_status_bad_command = 0x01;    // unknown function or a count of 0
constexpr uint8_t at_status_sector_missing = 0x04; // the sector's ID is not on the track
constexpr uint8_t at_status_dma_boundary = 0x09;   // the buffer names no memory of the program
constexpr uint8_t at_status_time_out = 0x80;       // empty or ejected drive
