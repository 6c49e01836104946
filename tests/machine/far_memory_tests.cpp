// Segment:offset addresses of the program's buffers, as the services receive them.

#include <gtest/gtest.h>
#include <vector>

#include "platform/far_memory.h"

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
    // An address below every base known takes a segment of its own, so one-byte buffers taken
    // from the top of a block down each need a new slot: 3,000 of them use up the slots almost
    // three times over. They lie 32 KiB or more into the block, out of reach of a base that
    // another test left below it.
    constexpr int buffers = 3000;
    static uint8_t block[0x8000 + buffers];
    auto buffer_at = [](int i) { return block + sizeof block - 1 - i; };
    std::vector<FarAddress> addresses;
    for (int i = 0; i < buffers; ++i) {
        addresses.push_back(far_address(buffer_at(i)));
        ASSERT_EQ(far_pointer(addresses.back().segment, addresses.back().offset), buffer_at(i))
            << i;
    }
    // The most recent addresses stay valid while older ones give way.
    for (int i = buffers - 10; i < buffers; ++i) {
        EXPECT_EQ(far_pointer(addresses[i].segment, addresses[i].offset), buffer_at(i));
    }
}

TEST(FarMemory, ASegmentNoAddressMadeNamesNoMemory) {
    EXPECT_EQ(far_pointer(0x0060, 0x006C), nullptr);
}

} // namespace
