// Segment:offset addresses of the program's buffers, as the services receive them.

#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "host/far_memory.h"

namespace {

TEST(FarMemory, ASectorSlotSharesItsBuffersSegment) {
    static uint8_t track[8192];
    FarAddress whole = far_address(track);
    FarAddress slot = far_address(track + 8 * 512);
    EXPECT_EQ(slot.segment, whole.segment);
    EXPECT_EQ(slot.offset, whole.offset + 8 * 512);
    // The caller may also add the slot's offset itself, as a real-mode program does.
    EXPECT_EQ(far_pointer(whole.segment, static_cast<uint16_t>(whole.offset + 4096)), track + 4096);
}

TEST(FarMemory, EveryAddressResolvesToItsBufferEvenWhenSlotsRunOut) {
    std::vector<std::unique_ptr<uint8_t[]>> buffers;
    std::vector<FarAddress> addresses;
    for (int i = 0; i < 3000; ++i) {
        buffers.emplace_back(new uint8_t[70000]);
        addresses.push_back(far_address(buffers.back().get()));
        ASSERT_EQ(far_pointer(addresses.back().segment, addresses.back().offset),
                  buffers.back().get());
    }
    // The most recent addresses stay valid while older ones give way.
    for (int i = 2990; i < 3000; ++i) {
        EXPECT_EQ(far_pointer(addresses[i].segment, addresses[i].offset), buffers[i].get());
    }
}

TEST(FarMemory, ASegmentNoAddressMadeNamesNoMemory) {
    EXPECT_EQ(far_pointer(0x0060, 0x006C), nullptr);
}

} // namespace
