#pragma once
// Real-mode style segment:offset addresses for the program's buffers. A BIOS or DOS service
// takes a buffer as a segment and an offset; on this machine a segment names a base address in
// the program's memory and the offset counts bytes from it.

#include <cstddef>
#include <cstdint>

struct FarAddress {
    uint16_t segment = 0;
    uint16_t offset = 0;
};

// The segment:offset address of a buffer, to be put into the registers of a service call.
FarAddress far_address(const void* buffer);

// A block of the program's heap, given its own segment for as long as it lives; far_release
// takes the segment back when the block is freed. More than 1,024 buffers at once end the
// program with a message, since a segment handed out again could reach the wrong buffer.
void far_register(const void* block, size_t bytes);
void far_release(const void* block);

// The memory that a segment:offset address names, for the services that receive one; nullptr
// for a segment that no far_address made, or whose heap block has been freed.
uint8_t* far_pointer(uint16_t segment, uint16_t offset);
