#pragma once
// What the tests of the two BIOS disk services share: the block every call's buffer lies in,
// the status a call gives back, and the disks and track data they read.

#include <cstddef>
#include <cstdint>
#include <string>

#include "services/services.h"
#include "tests/support/d88_writer.h"

// Every buffer of the BIOS tests lies in this block, so that all of them share one segment.
extern uint8_t call_memory[0x10000];

// What a read fills call_memory with first, to show which bytes it moved.
constexpr uint8_t untouched = 0xEE;

// The status a BIOS call gave back in AH.
uint8_t status_of(const Registers& regs);

// count bytes of call_memory from `from`.
std::string memory_bytes(size_t from, size_t count);

// The data of sectors first..last of a standard disk's track, as d88_2dd records them.
std::string track_data(int cylinder, int head, int first, int last);

// A 2HD disk: `cylinders` cylinders of 8 MFM sectors of 1024 bytes (N = 3) on each head.
D88Disk d88_2hd_1024(int cylinders);

// A disk recorded only in FM: cylinder 0, `sectors` sectors of size code n on each head.
D88Disk d88_fm_only(int sectors, int n);
