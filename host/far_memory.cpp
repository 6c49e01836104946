// Segment:offset addresses on a machine with flat memory. Each segment stands for one base
// address. An address less than 32 KiB above a base already known reuses its segment, so a
// buffer and the sector slots inside it share one segment, and the offset a caller adds to reach
// a slot (up to a track buffer's 8 KiB) never wraps past 64 KiB.

#include "host/far_memory.h"

namespace {

constexpr uint16_t first_segment = 0x1000;
constexpr int segment_slots = 1024;
constexpr ptrdiff_t reuse_window = 0x8000;

const uint8_t* segment_base[segment_slots] = {};
int segments_used = 0;
int next_slot = 0; // once every slot is used, the oldest base gives way

} // namespace

FarAddress far_address(const void* buffer) {
    const auto* address = static_cast<const uint8_t*>(buffer);
    for (int i = 0; i < segments_used; ++i) {
        if (address >= segment_base[i] && address - segment_base[i] < reuse_window) {
            return {static_cast<uint16_t>(first_segment + i),
                    static_cast<uint16_t>(address - segment_base[i])};
        }
    }
    int slot = next_slot;
    next_slot = (next_slot + 1) % segment_slots;
    if (segments_used < segment_slots) {
        ++segments_used;
    }
    segment_base[slot] = address;
    return {static_cast<uint16_t>(first_segment + slot), 0};
}

uint8_t* far_pointer(uint16_t segment, uint16_t offset) {
    int index = segment - first_segment;
    if (index < 0 || index >= segments_used) {
        return nullptr;
    }
    return const_cast<uint8_t*>(segment_base[index]) + offset;
}
