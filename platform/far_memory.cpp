// Segment:offset addresses on a machine with flat memory. Each segment stands for one base
// address; an address within 64 KiB above a base already known reuses its segment, so a buffer
// and every sector slot inside it share one segment, as they would in real mode.

#include "platform/far_memory.h"

#include <cstdio>

#include "platform/process.h"

namespace {

constexpr uint16_t first_segment = 0x1000;
constexpr int segment_slots = 256;

const uint8_t* segment_base[segment_slots] = {};
int segments_used = 0;

} // namespace

FarAddress far_address(const void* buffer) {
    const auto* address = static_cast<const uint8_t*>(buffer);
    for (int i = 0; i < segments_used; ++i) {
        if (address >= segment_base[i] && address - segment_base[i] < 0x10000) {
            return {static_cast<uint16_t>(first_segment + i),
                    static_cast<uint16_t>(address - segment_base[i])};
        }
    }
    if (segments_used == segment_slots) {
        std::fputs("quillet: out of segment addresses.\n", stderr);
        program_exit(1);
    }
    segment_base[segments_used] = address;
    return {static_cast<uint16_t>(first_segment + segments_used++), 0};
}

uint8_t* far_pointer(uint16_t segment, uint16_t offset) {
    int index = segment - first_segment;
    if (index < 0 || index >= segments_used) {
        return nullptr;
    }
    return const_cast<uint8_t*>(segment_base[index]) + offset;
}
