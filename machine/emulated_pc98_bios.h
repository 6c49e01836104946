#pragma once
// The PC-98 DISK-BIOS's statuses (INT 1Bh, returned in AH): the status it gives each condition
// of an attempt, and the condition a status names, for a machine description or a D88 image
// that gives a status in this coding. The table is in emulated_pc98_bios.cpp.

#include <cstdint>

#include "machine/floppy_terms.h"

// The status of an attempt: the one its fault gives for this BIOS, else its condition's.
uint8_t pc98_status(AttemptStatus status);

// The condition a DISK-BIOS status names: its high nibble's (00h good, 10h a deleted data mark,
// ..., F0h no data mark).
Condition pc98_condition(uint8_t status);

// The attempt status of a DISK-BIOS status given in that coding: its condition, the status kept
// as the one this BIOS reports.
AttemptStatus pc98_given_status(uint8_t status);
