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
    TrackSectors not_moved = 0;
    int failed = verify_track(2, 1, written.data(), readback.data(), 0, &not_moved);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Verify Error in sector 47.\n");
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(not_moved, track_sector(3));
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
    // Sector 2 failed its write before: the set keeps it beside the sector that fails now.
    TrackSectors not_moved = track_sector(2);
    int failed = verify_track(0, 0, written.data(), readback.data(), 1, &not_moved);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Verify Error in sector 4.\n");
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(not_moved, track_sector(2) | track_sector(5));
    EXPECT_EQ(calls_named("int 13").size(), 1u + 8u + 3u);
}

// A drive that is gone names no sector: the verification says so at the first read-back that
// finds it not ready, whether the whole track's read or a sector's read finds it.
TEST_F(VerifyTrack, DriveNotReadyNamesNoSector) {
    struct Case {
        const char* title;
        std::vector<BiosAnswer> answers;
    };
    std::vector<uint8_t> written = written_track(9);
    std::vector<uint8_t> first(written.begin(), written.begin() + 512);
    for (const Case& c : {
             Case{"track time-out", {bios_failure(0x80)}},
             Case{"track drive not ready", {bios_failure(0xAA)}},
             Case{"sector 2 after a CRC error",
                  {bios_failure(0x10), bios_data(first), bios_failure(0x80), bios_failure(0x80),
                   bios_failure(0x80)}},
         }) {
        reset_fake_services();
        for (const BiosAnswer& answer : c.answers) {
            fake_bios.at.push_back(answer);
        }
        testing::internal::CaptureStderr();
        TrackSectors not_moved = 0;
        int failed = verify_track(0, 0, written.data(), readback.data(), 0, &not_moved);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.title;
        EXPECT_EQ(failed, verify_not_ready) << c.title;
        EXPECT_TRUE(fake_bios.at.empty()) << c.title;
    }
}

// Through DOS: a read-back that DOS answers "drive not ready" names no sector, and another
// failure still names the sectors.
TEST(VerifyDosSectors, DriveNotReadyNamesNoSector) {
    std::vector<uint8_t> written = written_track(8);
    std::vector<uint8_t> readback(written.size());
    for (bool not_ready : {true, false}) {
        reset_fake_services();
        fake_dos.disk.assign(16 * 512, 0x00);
        fake_dos.reads_not_ready = not_ready;
        fake_dos.transfers_fail = !not_ready;
        testing::internal::CaptureStderr();
        int failed = verify_dos_sectors(written.data(), readback.data(), 1, 2, 4);
        std::string err = testing::internal::GetCapturedStderr();
        if (not_ready) {
            EXPECT_EQ(err, "");
            EXPECT_EQ(failed, verify_not_ready);
            EXPECT_EQ(calls_named("int 25").size(), 1u);
        } else {
            EXPECT_EQ(err, "Verify Error in sector 4.\nVerify Error in sector 5.\n");
            EXPECT_EQ(failed, 2);
        }
    }
}

} // namespace
