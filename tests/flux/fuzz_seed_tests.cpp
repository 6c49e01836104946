// The fuzz targets' seeds are valid captures of each reader: a track of one sector of 128 bytes
// of 5Ah that decodes sound.

#include <gtest/gtest.h>

#include <filesystem>

#include "machine/flux/flux_capture.h"
#include "machine/flux/track_decoder.h"

TEST(FuzzSeeds, AreValidCapturesThatDecode) {
    int seeds = 0;
    for (const char* target : {"scp", "kryoflux", "hfe"}) {
        for (const auto& entry : std::filesystem::directory_iterator(
                 std::filesystem::path(QUILLET_FUZZ_SEEDS) / target)) {
            SCOPED_TRACE(entry.path().string());
            ++seeds;
            std::string reason;
            std::unique_ptr<FluxSource> capture = flux_capture_open(entry.path().c_str(), reason);
            ASSERT_NE(capture, nullptr) << reason;
            std::vector<FluxSector> sectors;
            ASSERT_EQ(decode_source_track(*capture, 0, 0, sectors, reason), FluxOutcome::done)
                << reason;
            ASSERT_EQ(sectors.size(), 1u);
            EXPECT_EQ(sectors[0].status, FluxSectorStatus::sound);
            EXPECT_EQ(sectors[0].data, std::vector<uint8_t>(128, 0x5A));
        }
    }
    EXPECT_GE(seeds, 3);
}
