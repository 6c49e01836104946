// The heap under `[dos] memory`: exact sizes counted while held, zero-filled blocks.

#include <gtest/gtest.h>

#include "services/services.h"
#include "tests/machine/machine_fixture.h"

namespace {

using HeapTest = MachineTest;

TEST_F(HeapTest, AllocationsCountTheirExactSizeWhileHeld) {
    use("[dos]\nmemory = 10000\n");
    void* work = heap_alloc(4096);
    void* track = heap_alloc(4464);
    ASSERT_NE(work, nullptr);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(heap_alloc(1441), nullptr); // 1440 bytes are left
    void* map = heap_alloc(1440);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(heap_alloc(1), nullptr);
    heap_free(track);
    void* again = heap_alloc(4464);
    EXPECT_NE(again, nullptr);
    heap_free(again);
    heap_free(map);
    heap_free(work);
    heap_free(nullptr);
    EXPECT_EQ(heap_alloc(10001), nullptr);
    void* whole = heap_alloc(10000);
    EXPECT_NE(whole, nullptr);
    heap_free(whole);
}

TEST_F(HeapTest, BlocksAreZeroFilledAndWithoutLimitLargeOnesFit) {
    use("");
    for (int round = 0; round < 2; ++round) {
        auto* block = static_cast<unsigned char*>(heap_alloc(1 << 20));
        ASSERT_NE(block, nullptr);
        for (size_t i = 0; i < (1 << 20); i += 4093) {
            ASSERT_EQ(block[i], 0);
        }
        block[100] = 0xFF; // a reused block must come back zeroed
        heap_free(block);
    }
    EXPECT_EQ(heap_alloc(static_cast<size_t>(-1)), nullptr);
    use("[dos]\nmemory = 0\n");
    EXPECT_EQ(heap_alloc(1), nullptr);
}

} // namespace
