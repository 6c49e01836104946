// Read-back after a write against the recording stand-in: a sector whose bytes differ from what
// was written is named like one that cannot be read back, whichever way reaches the disk.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "disk/pc98_bios.h"
#include "disk/pcat_bios.h"
#include "disk/verify.h"
#include "settings/settings.h"
#include "tests/fakes/recording_services.h"

namespace {

std::vector<uint8_t> written_track(int sectors) {
    std::vector<uint8_t> bytes(static_cast<size_t>(sectors) * 512);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return bytes;
}

class VerifyTrack : public testing::Test {
  protected:
    void SetUp() override {
        reset_fake_services();
        settings_reset();
        settings.disk_bios = DISKBIOS_PCAT;
        at_sectors_per_track = 9;
        track_length = 9 * 512;
    }
    void TearDown() override { settings_reset(); }
    std::vector<uint8_t> readback = std::vector<uint8_t>(8192);
};

// The whole track reads back, but sector 3 holds other bytes: only that sector is named, with
// its logical number on cylinder 2, head 1.
TEST_F(VerifyTrack, NamesASectorThatDiffers) {
    std::vector<uint8_t> written = written_track(9);
    std::vector<uint8_t> on_disk = written;
    on_disk[2 * 512 + 100] ^= 0x01;
    fake_bios.at.push_back(bios_data(on_disk));
    testing::internal::CaptureStderr();
    int failed = verify_track(2, 1, written.data(), readback.data(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Verify Error in sector 47.\n");
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(calls_named("int 13").size(), 1u);
}

// A track that does not read back whole is read one sector at a time; each sector that reads
// and matches is sound, the one that still fails after its three attempts is named.
TEST_F(VerifyTrack, ReadsSectorBySectorAfterAFailedTrack) {
    std::vector<uint8_t> written = written_track(9);
    fake_bios.at.push_back(bios_failure(0x10));
    for (int sector = 1; sector <= 9; ++sector) {
        std::vector<uint8_t> bytes(written.begin() + (sector - 1) * 512,
                                   written.begin() + sector * 512);
        if (sector == 5) {
            for (int attempt = 0; attempt < 3; ++attempt) {
                fake_bios.at.push_back(bios_failure(0x10));
            }
        } else {
            fake_bios.at.push_back(bios_data(bytes));
        }
    }
    testing::internal::CaptureStderr();
    int failed = verify_track(0, 0, written.data(), readback.data(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Verify Error in sector 4.\n");
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(calls_named("int 13").size(), 1u + 8u + 3u);
}

} // namespace
