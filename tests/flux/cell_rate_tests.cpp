// The data rate measured from a track's flux: MFM's shortest interval is two cells, one data
// bit's time, so a 2DD track (250 kbit/s) gives 4 us and a high density one (500 kbit/s) 2 us.
// Tracks from the product's encoder timed as a drive turns them, and real captures.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/flux/cell_rate.h"
#include "machine/flux/hfe_reader.h"
#include "machine/flux/scp_reader.h"
#include "tests/flux/fixtures/capture_files.h"
#include "tests/flux/flux_fixture.h"
#include "tests/support/flux_captures.h"

namespace {

// The first revolution of track 0 of test_image(9), timed by an ordinary drive, each time
// divided by `divide` (2: the cells of a disk at twice the rate).
std::vector<uint32_t> encoded_revolution(double divide) {
    const TrackLayout layout = layout_from_image(test_image(9), 9, 0, 0);
    CaptureTiming timing = time_capture({encode_track(layout, 0)}, ordinary_drive(5));
    std::vector<uint32_t> intervals;
    const FluxTrack track = flux_of(timing);
    for (uint32_t interval : track.revolutions.at(0).intervals_ns) {
        intervals.push_back(static_cast<uint32_t>(interval / divide));
    }
    return intervals;
}

TEST(CellRate, EncodedTracksAtEachRate) {
    EXPECT_EQ(flux_data_rate_kbps(encoded_revolution(1)), 250u);
    EXPECT_EQ(flux_data_rate_kbps(encoded_revolution(2)), 500u);
    EXPECT_FALSE(rate_beyond_2dd(250));
    EXPECT_TRUE(rate_beyond_2dd(500));
}

// Short noise pulses (a few per cent of the transitions) do not move the two-cell cluster.
TEST(CellRate, NoisePulsesLeaveTheRate) {
    std::vector<uint32_t> intervals = encoded_revolution(1);
    for (size_t i = 0; i < intervals.size(); i += 40) {
        intervals[i] = 300;
    }
    EXPECT_EQ(flux_data_rate_kbps(intervals), 250u);
}

// A revolution of almost no flux (an unformatted track) names no rate.
TEST(CellRate, TooLittleFluxNamesNone) {
    EXPECT_EQ(flux_data_rate_kbps(std::vector<uint32_t>(20, 4000)), 0u);
    EXPECT_EQ(flux_data_rate_kbps({}), 0u);
    EXPECT_EQ(bitstream_data_rate_kbps(0), 0u);
}

// The real HD tracks at 500 kbit/s (their references say so), the real 2DD disk at 250.
TEST(CellRate, RealCaptures) {
    SKIP_WITHOUT_FLUX_CAPTURES();
    for (const char* name : {"hd_x16_c0/x16_c0.scp", "hd_dmf_c0/dmf_c0.scp"}) {
        ScpCapture capture;
        std::string reason;
        ASSERT_EQ(scp_open((flux_captures_folder() / name).string().c_str(), capture, reason), 0)
            << reason;
        FluxTrack track;
        ASSERT_EQ(scp_read_track(capture, 0, 0, track, reason), 0) << reason;
        EXPECT_EQ(flux_data_rate_kbps(track.revolutions.at(0).intervals_ns), 500u) << name;
        scp_close(capture);
    }
    HfeCapture hfe;
    std::string reason;
    ASSERT_EQ(
        hfe_open((flux_captures_folder() / "kf360" / "ref.hfe").string().c_str(), hfe, reason), 0)
        << reason;
    BitcellTrack cells;
    ASSERT_EQ(hfe_read_track(hfe, 0, 0, cells, reason), 0) << reason;
    EXPECT_EQ(bitstream_data_rate_kbps(cells.bit_rate), 250u);
    hfe_close(hfe);
}

} // namespace
