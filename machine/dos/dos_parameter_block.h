#pragma once
// The drive parameter block DOS keeps for a drive, built from the disk in it.

#include <cstdint>

// Size of a DOS 4 drive parameter block.
constexpr int dos_parameter_block_bytes = 33;

// Reads the disk in the drive (0 = A) and gives its parameter block, valid until the next call
// for the same drive; nullptr when DOS knows no such drive, the drive is empty, or neither the
// BIOS parameter block in sector 0 nor the media byte in sector 1 says what the disk is.
const uint8_t* dos_parameter_block(int drive);
