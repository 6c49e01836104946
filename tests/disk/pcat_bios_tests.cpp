// The PC/AT BIOS track transfers against the recording stand-in: the registers of the one
// INT 13h call each makes, and the status taken from AH alone.

#include <gtest/gtest.h>
#include <vector>

#include "disk/pcat_bios.h"
#include "host/far_memory.h"
#include "tests/fakes/recording_services.h"

namespace {

uint8_t track[8192];

class PcAtBios : public testing::Test {
  protected:
    void SetUp() override { reset_fake_services(); }
};

TEST_F(PcAtBios, LastTrackOfDriveBIsReadInOneCall) {
    FarAddress buffer = far_address(track);
    EXPECT_EQ(at_read_track(79, 1, buffer, 1), 0);
    ASSERT_EQ(service_calls.size(), 1u);
    const ServiceCall& call = service_calls[0];
    EXPECT_EQ(call.what, "int 13");
    EXPECT_EQ(call.in.ax, 0x0209); // AH = 02h, AL = 9
    EXPECT_EQ(call.in.cx, 0x4F01); // CH = 4Fh, CL = 1
    EXPECT_EQ(call.in.dx, 0x0101); // DH = 1, DL = 1
    EXPECT_EQ(call.in.es, buffer.segment);
    EXPECT_EQ(call.in.bx, buffer.offset);
}

TEST_F(PcAtBios, WriteHandsOverNineSectors) {
    for (size_t i = 0; i < sizeof track; ++i) {
        track[i] = static_cast<uint8_t>(i * 7);
    }
    FarAddress buffer = far_address(track);
    EXPECT_EQ(at_write_track(0, 0, buffer, 0), 0);
    ASSERT_EQ(service_calls.size(), 1u);
    const ServiceCall& call = service_calls[0];
    EXPECT_EQ(call.in.ax, 0x0309);
    EXPECT_EQ(call.in.cx, 0x0001);
    EXPECT_EQ(call.in.dx, 0x0000);
    EXPECT_EQ(call.written, std::vector<uint8_t>(track, track + 4608));
}

TEST_F(PcAtBios, ReadFillsTheBuffer) {
    std::vector<uint8_t> data(4608, 0x3C);
    fake_bios.at = {bios_data(data)};
    EXPECT_EQ(at_read_track(1, 0, far_address(track), 0), 0);
    EXPECT_EQ(std::vector<uint8_t>(track, track + 4608), data);
}

// The status is AH as it comes back: the carry flag is not looked at.
TEST_F(PcAtBios, StatusIsAhAlone) {
    fake_bios.at = {bios_failure(0x00), bios_failure(0x04), BiosAnswer{0x10, false, {}, {}},
                    bios_failure(0x00), bios_failure(0xAA)};
    EXPECT_EQ(at_read_track(0, 0, far_address(track), 0), 0) << "00h with carry set";
    EXPECT_EQ(at_read_track(0, 0, far_address(track), 0), 0x04);
    EXPECT_EQ(at_read_track(0, 0, far_address(track), 0), 0x10) << "10h with carry clear";
    EXPECT_EQ(at_write_track(0, 0, far_address(track), 0), 0) << "00h with carry set";
    EXPECT_EQ(at_write_track(0, 0, far_address(track), 0), 0xAA);
    EXPECT_EQ(service_calls.size(), 5u) << "no retry, no reset";
}

} // namespace
