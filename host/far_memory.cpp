// Segment:offset addresses on a machine with flat memory. Each segment stands for one base
// address. A block of the program's heap gets a segment of its own when it is allocated
// (far_register) and gives it back when it is freed (far_release), so a segment never outlives
// its buffer and a long run reuses the same few. Any other buffer (a static one) gets a segment
// the first time its address is asked for, kept for the rest of the run; an address less than
// 32 KiB above such a base reuses its segment, so a buffer and the sector slots inside it share
// one, and the offset a caller adds to reach a slot (up to a track buffer's 8 KiB) never wraps.

#include "host/far_memory.h"

#include <cstdio>

#include "host/process.h"

namespace {

constexpr uint16_t first_segment = 0x1000;
constexpr int segment_slots = 1024;
constexpr ptrdiff_t reuse_window = 0x8000;

struct Segment {
    const uint8_t* base = nullptr; // nullptr: the slot is free
    size_t bytes = 0;              // a heap block's size; 0 for a buffer known by its address
};

Segment segments[segment_slots];
int slots_used = 0; // slots at or past this index have never been used

// A free slot for a new segment. When every one holds a live buffer, the program ends: handing
// out one of them again would let an old address reach another buffer.
int free_slot() {
    for (int i = 0; i < slots_used; ++i) {
        if (segments[i].base == nullptr) {
            return i;
        }
    }
    if (slots_used < segment_slots) {
        return slots_used++;
    }
    std::fprintf(stderr, "quillet: more than %d buffers at once; no segment is left for another.\n",
                 segment_slots);
    program_exit(1);
}

FarAddress address_in(int slot, const uint8_t* address) {
    return {static_cast<uint16_t>(first_segment + slot),
            static_cast<uint16_t>(address - segments[slot].base)};
}

} // namespace

FarAddress far_address(const void* buffer) {
    const auto* address = static_cast<const uint8_t*>(buffer);
    // A heap block first: the segment of the block the address lies in.
    for (int i = 0; i < slots_used; ++i) {
        const Segment& segment = segments[i];
        if (segment.base != nullptr && segment.bytes > 0 && address >= segment.base &&
            static_cast<size_t>(address - segment.base) < segment.bytes) {
            return address_in(i, address);
        }
    }
    for (int i = 0; i < slots_used; ++i) {
        const Segment& segment = segments[i];
        if (segment.base != nullptr && segment.bytes == 0 && address >= segment.base &&
            address - segment.base < reuse_window) {
            return address_in(i, address);
        }
    }
    int slot = free_slot();
    segments[slot] = {address, 0};
    return address_in(slot, address);
}

void far_register(const void* block, size_t bytes) {
    if (block == nullptr || bytes == 0) {
        return;
    }
    int slot = free_slot();
    segments[slot] = {static_cast<const uint8_t*>(block), bytes};
}

void far_release(const void* block) {
    for (int i = 0; i < slots_used; ++i) {
        if (segments[i].bytes > 0 && segments[i].base == block) {
            segments[i] = Segment{};
            return;
        }
    }
}

uint8_t* far_pointer(uint16_t segment, uint16_t offset) {
    int index = segment - first_segment;
    if (index < 0 || index >= slots_used || segments[index].base == nullptr) {
        return nullptr;
    }
    return const_cast<uint8_t*>(segments[index].base) + offset;
}
