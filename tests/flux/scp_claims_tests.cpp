// What an SCP capture claims is held to what a disk can hold, and to what was checked when it
// was opened: a revolution of more flux than any revolution holds, more revolutions than a
// track's read takes, a track header changed between the opening and a track's read. Sparse
// files make the large claims without the bytes.

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "machine/flux/scp_reader.h"
#include "tests/flux/fixtures/capture_writers.h"
#include "tests/flux/fixtures/file_bytes.h"
#include "tests/flux/flux_fixture.h"

namespace {

namespace fs = std::filesystem;

// An SCP header and table for track 0.0 alone, its track header right after the table, with
// `revolutions` entries of `count` flux words each, the flux following the track header.
std::vector<uint8_t> scp_start(int revolutions, uint32_t count) {
    std::vector<uint8_t> out(0x10 + 4 * 168, 0);
    std::memcpy(out.data(), "SCP", 3);
    out[5] = static_cast<uint8_t>(revolutions);
    out[8] = 0x01;
    put32(out, 0x10, static_cast<uint32_t>(out.size()));
    for (const char mark : {'T', 'R', 'K', '\0'}) {
        out.push_back(static_cast<uint8_t>(mark));
    }
    const uint32_t flux = 4 + 12 * static_cast<uint32_t>(revolutions);
    for (int r = 0; r < revolutions; ++r) {
        append32(out, 8'000'000); // 200 ms
        append32(out, count);
        append32(out, flux + 2 * count * static_cast<uint32_t>(r));
    }
    return out;
}

// A test's own folder for its files.
using ScpClaims = FluxFolderTest;

// One revolution of a 2DD disk holds about 50,000 transitions; the bound is five turns at half
// speed, a transition every two cells. A revolution claiming more is refused when the capture is
// opened, whatever the file's size, so that no read sizes a buffer from it.
TEST_F(ScpClaims, RevolutionOfMoreFluxThanAnyRevolutionHoldsIsRefusedAtLoad) {
    const std::string path = (folder / "long.scp").string();
    for (const uint32_t count : {500'000u, 500'001u, 33'554'432u, 0xFFFF'FFFFu}) {
        SCOPED_TRACE(count);
        const std::vector<uint8_t> start = scp_start(1, count);
        write_bytes(path, start);
        make_length(path, start.size() + 2 * uint64_t{count});
        ScpCapture capture;
        std::string reason;
        const int opened = scp_open(path.c_str(), capture, reason);
        if (count <= 500'000) {
            EXPECT_EQ(opened, 0) << reason;
            scp_close(capture);
            continue;
        }
        EXPECT_EQ(opened, -1);
        EXPECT_EQ(reason, "claims " + std::to_string(count) +
                              " flux words for revolution 1 of track 0.0, more than any revolution "
                              "holds (500000)");
    }
}

// A track's header is read again when the track is read: counts raised since the capture was
// opened are refused there, not followed.
TEST_F(ScpClaims, TrackHeaderChangedAfterLoadIsRefusedAtTheRead) {
    const std::string path = (folder / "changed.scp").string();
    std::vector<uint8_t> bytes = scp_start(2, 1000);
    bytes.resize(bytes.size() + 2 * 2000, 0x50);
    write_bytes(path, bytes);
    ScpCapture capture;
    std::string reason;
    ASSERT_EQ(scp_open(path.c_str(), capture, reason), 0) << reason;
    FluxTrack flux;
    ASSERT_EQ(scp_read_track(capture, 0, 0, flux, reason), 0) << reason;
    ASSERT_EQ(flux.revolutions.size(), 2u);
    EXPECT_EQ(flux.revolutions[0].intervals_ns.size(), 1000u);

    // Revolution 1 now claims the flux of both, and the file is long enough for the claim.
    std::vector<uint8_t> raised(4);
    put32(raised, 0, 2000);
    write_at(path, 0x10 + 4 * 168 + 4 + 4, raised);
    EXPECT_EQ(scp_read_track(capture, 0, 0, flux, reason), -1);
    EXPECT_EQ(reason, "has changed since it was opened: track 0.0's header differs");
    scp_close(capture);
}

// A track's read gives its first 64 revolutions, however many the capture holds, and says so.
TEST_F(ScpClaims, TrackReadGivesAtMostSixtyFourRevolutions) {
    const std::string path = (folder / "many.scp").string();
    for (const int revolutions : {64, 65, 255}) {
        SCOPED_TRACE(revolutions);
        std::vector<uint8_t> bytes = scp_start(revolutions, 100);
        bytes.resize(bytes.size() + 200 * static_cast<size_t>(revolutions), 0x50);
        write_bytes(path, bytes);
        ScpCapture capture;
        std::string reason;
        ASSERT_EQ(scp_open(path.c_str(), capture, reason), 0) << reason;
        FluxTrack flux;
        ASSERT_EQ(scp_read_track(capture, 0, 0, flux, reason), 0) << reason;
        EXPECT_EQ(flux.revolutions.size(), 64u);
        EXPECT_EQ(scp_revolutions_remark(capture),
                  revolutions == 64 ? ""
                                    : "it holds " + std::to_string(revolutions) +
                                          " revolutions a track; the first 64 of each track are "
                                          "read");
        scp_close(capture);
    }
}

} // namespace
