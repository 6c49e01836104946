// What SCP writers really produce that the format's description does not foresee, or foresees
// loosely, read as other tools read it: each quirk in a small capture made here byte by byte as
// the description lays a file out, and the real SCP captures of ../shared/flux-captures. A
// damaged capture is still refused.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/flux/flux_capture.h"
#include "machine/flux/scp_reader.h"
#include "machine/flux/track_decoder.h"
#include "tests/flux/fixtures/capture_writers.h"
#include "tests/flux/fixtures/file_bytes.h"
#include "tests/flux/flux_fixture.h"
#include "tests/support/flux_captures.h"

namespace {

namespace fs = std::filesystem;

uint32_t get32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
}

// The revolutions of a track of the test image, index to index, as a drive 1 % fast gives them.
std::vector<FluxRevolution> revolutions_of(int cylinder, int head, int count) {
    const TrackLayout layout = layout_from_image(test_image(9), 9, cylinder, head);
    std::vector<BitcellTrack> turns;
    for (int r = 0; r < count; ++r) {
        turns.push_back(encode_track(layout, r));
    }
    DriveImperfections drive;
    drive.speed_error = 0.01;
    drive.index_offset = 0.3;
    return flux_of(time_capture(turns, drive)).revolutions;
}

// A track of an SCP file: its entry in the track table (the number its header repeats) and
// its revolutions; a revolution of no intervals is written with a flux count of 0.
struct ScpEntry {
    int number = 0;
    std::vector<FluxRevolution> revolutions;
};

// An SCP file as the format's description lays one out: the 16-byte header ("SCP", version,
// disk type, revolutions, first and last track, flags, 16-bit words, heads, 25 ns, the sum of
// every byte from 10h on), the table of 168 track offsets at 10h, then each track's header
// ("TRK", its number, an index time, a flux count and an offset from the track header for each
// revolution) and its flux words, big-endian, 0000h adding 65,536 to the next.
std::vector<uint8_t> scp_file(const std::vector<ScpEntry>& entries, uint8_t flags, uint8_t heads) {
    const size_t revolutions = entries.front().revolutions.size();
    std::vector<uint8_t> out(0x10 + 4 * 168, 0);
    std::memcpy(out.data(), "SCP", 3);
    out[3] = 0x19;
    out[4] = 0x80;
    out[5] = static_cast<uint8_t>(revolutions);
    out[6] = 255;
    out[8] = flags;
    out[10] = heads;
    for (const ScpEntry& entry : entries) {
        out[6] = std::min<uint8_t>(out[6], static_cast<uint8_t>(entry.number));
        out[7] = std::max<uint8_t>(out[7], static_cast<uint8_t>(entry.number));
        const size_t header = out.size();
        put32(out, 0x10 + 4 * static_cast<size_t>(entry.number), static_cast<uint32_t>(header));
        out.insert(out.end(), {'T', 'R', 'K', static_cast<uint8_t>(entry.number)});
        out.resize(out.size() + 12 * revolutions, 0);
        for (size_t r = 0; r < revolutions; ++r) {
            const FluxRevolution& revolution = entry.revolutions[r];
            const size_t at = header + 4 + 12 * r;
            put32(out, at, static_cast<uint32_t>(std::llround(revolution.index_ns / 25.0)));
            put32(out, at + 8, static_cast<uint32_t>(out.size() - header));
            uint32_t words = 0;
            for (uint32_t ns : revolution.intervals_ns) {
                long long ticks = std::max(1LL, std::llround(ns / 25.0));
                for (; ticks >= 65536; ticks -= 65536, ++words) {
                    out.insert(out.end(), {0, 0});
                }
                out.insert(out.end(),
                           {static_cast<uint8_t>(ticks >> 8), static_cast<uint8_t>(ticks)});
                ++words;
            }
            put32(out, at + 4, words);
        }
    }
    uint32_t sum = 0;
    for (size_t i = 0x10; i < out.size(); ++i) {
        sum += out[i];
    }
    put32(out, 0x0C, sum);
    return out;
}

constexpr uint8_t index_cued = 0x01;
constexpr uint8_t both_heads = 0;

// A test's own folder for its files.
using ScpTolerance = FluxFolderTest;

// Old FluxEngine versions write revolutions of no flux (trailing ones among them): each is left
// out and the track is read from its others. A track whose every revolution is empty is refused
// when it is read, and only it.
TEST_F(ScpTolerance, RevolutionsOfNoFluxAreLeftOut) {
    std::vector<FluxRevolution> track0 = revolutions_of(0, 0, 4);
    track0[1].intervals_ns.clear();
    track0[3].intervals_ns.clear();
    std::vector<FluxRevolution> track1(4);
    for (FluxRevolution& revolution : track1) {
        revolution.index_ns = 200'000'000;
    }
    const std::string path =
        write("empty.scp", scp_file({{0, track0}, {2, track1}}, index_cued, both_heads));

    ScpCapture capture;
    std::string reason;
    ASSERT_EQ(scp_open(path.c_str(), capture, reason), 0) << reason;
    FluxTrack flux;
    ASSERT_EQ(scp_read_track(capture, 0, 0, flux, reason), 0) << reason;
    ASSERT_EQ(flux.revolutions.size(), 2u);
    EXPECT_EQ(flux.revolutions[0].intervals_ns.size(), track0[0].intervals_ns.size());
    EXPECT_EQ(flux.revolutions[1].intervals_ns.size(), track0[2].intervals_ns.size());
    EXPECT_EQ(scp_read_track(capture, 1, 0, flux, reason), -1);
    EXPECT_EQ(reason, "holds no flux in any revolution of track 1.0");
    scp_close(capture);

    std::unique_ptr<FluxSource> source = flux_capture_open(path.c_str(), reason);
    ASSERT_NE(source, nullptr) << reason;
    std::vector<FluxSector> sectors;
    ASSERT_EQ(decode_source_track(*source, 0, 0, sectors, reason), FluxOutcome::done) << reason;
    expect_whole_track(sectors, 0, 0);
    EXPECT_EQ(decode_source_track(*source, 1, 0, sectors, reason), FluxOutcome::damaged);
}

// A capture of one side: the format numbers its tracks 2 x cylinder + head and leaves the other
// side's entries empty; older single-sided captures (Greaseweazle still writes them with its
// legacy_ss option) number them one after the other, a cylinder each. The heads field names the
// side, and an entry the format gives the other side tells the second kind.
TEST_F(ScpTolerance, CaptureOfOneSideIsReadWhicheverWayItsTableCounts) {
    const struct {
        const char* name;
        uint8_t heads;
        int head;
        int step; // table entries from one cylinder to the next
        int first;
        int cylinders;
    } cases[] = {
        {"side0_by_the_format", 1, 0, 2, 0, 3},
        {"side1_by_the_format", 2, 1, 2, 1, 3},
        {"side0_consecutive", 1, 0, 1, 0, 3},
        {"side1_consecutive", 2, 1, 1, 0, 3},
        {"side1_consecutive_one_cylinder", 2, 1, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ScpEntry> entries;
        for (int cylinder = 0; cylinder < c.cylinders; ++cylinder) {
            entries.push_back({c.first + c.step * cylinder, revolutions_of(cylinder, c.head, 2)});
        }
        const std::string path =
            write(std::string(c.name) + ".scp", scp_file(entries, index_cued, c.heads));
        std::string reason;
        std::unique_ptr<FluxSource> source = flux_capture_open(path.c_str(), reason);
        ASSERT_NE(source, nullptr) << reason;
        EXPECT_EQ(source->cylinder_count(), c.cylinders);
        for (int cylinder = 0; cylinder < c.cylinders; ++cylinder) {
            EXPECT_TRUE(source->holds_track(cylinder, c.head));
            EXPECT_FALSE(source->holds_track(cylinder, 1 - c.head));
            std::vector<FluxSector> sectors;
            ASSERT_EQ(decode_source_track(*source, cylinder, c.head, sectors, reason),
                      FluxOutcome::done)
                << reason;
            expect_whole_track(sectors, cylinder, c.head);
        }
    }
}

// Flags bit 0 clear: the flux was read from anywhere on the track, not from the index, so its
// first revolution began mid-track and is left out. Set, every revolution is read.
TEST_F(ScpTolerance, CaptureNotCuedAtTheIndexLosesItsPartialFirstRevolution) {
    std::vector<FluxRevolution> revolutions = revolutions_of(3, 1, 2);
    FluxRevolution partial;
    const std::vector<uint32_t>& whole = revolutions[0].intervals_ns;
    partial.intervals_ns.assign(whole.begin() + static_cast<long>(whole.size() * 2 / 3),
                                whole.end());
    partial.index_ns = revolutions[0].index_ns / 3;
    revolutions.insert(revolutions.begin(), partial);
    for (const uint8_t flags : {uint8_t{0}, index_cued}) {
        SCOPED_TRACE(flags == 0 ? "not cued" : "cued");
        const std::string path = write("cue.scp", scp_file({{7, revolutions}}, flags, both_heads));
        ScpCapture capture;
        std::string reason;
        ASSERT_EQ(scp_open(path.c_str(), capture, reason), 0) << reason;
        FluxTrack flux;
        ASSERT_EQ(scp_read_track(capture, 3, 1, flux, reason), 0) << reason;
        const size_t left_out = flags == 0 ? 1 : 0;
        ASSERT_EQ(flux.revolutions.size(), revolutions.size() - left_out);
        for (size_t r = 0; r < flux.revolutions.size(); ++r) {
            EXPECT_EQ(flux.revolutions[r].intervals_ns.size(),
                      revolutions[r + left_out].intervals_ns.size());
            EXPECT_NEAR(static_cast<double>(flux.revolutions[r].index_ns),
                        static_cast<double>(revolutions[r + left_out].index_ns), 25);
        }
        expect_whole_track(decode_flux_track(flux), 3, 1);
        scp_close(capture);
    }
}

// The checksum is the sum of every byte from 10h to the end. One that does not match is said,
// and the capture read all the same; one of 0 (a read/write image's, by the description, and
// what ADF-Copy leaves) is not checked.
TEST_F(ScpTolerance, ChecksumIsComparedAndAMismatchOnlySaid) {
    const std::vector<uint8_t> sound = scp_file({{0, revolutions_of(0, 0, 2)}}, index_cued, 0);
    const uint32_t sum = get32(sound, 0x0C);
    const struct {
        const char* name;
        uint32_t checksum;
        uint8_t flags;
        bool told;
    } cases[] = {
        {"matching", sum, index_cued, false},
        {"not_matching", sum + 1, index_cued, true},
        {"zero", 0, index_cued, false},
        {"zero_read_write", 0, index_cued | 0x10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = sound;
        put32(bytes, 0x0C, c.checksum);
        bytes[8] = c.flags;
        const std::string path = write("sum.scp", bytes);
        ScpCapture capture;
        std::string reason;
        ASSERT_EQ(scp_open(path.c_str(), capture, reason), 0) << reason;
        const std::string remark = scp_checksum_remark(capture);
        if (c.told) {
            char expected[120];
            std::snprintf(expected, sizeof expected,
                          "its checksum %08Xh is not the sum of its bytes (%08Xh); its tracks are "
                          "read as they are",
                          c.checksum, sum);
            EXPECT_EQ(remark, expected);
        } else {
            EXPECT_EQ(remark, "");
        }
        FluxTrack flux;
        ASSERT_EQ(scp_read_track(capture, 0, 0, flux, reason), 0) << reason;
        expect_whole_track(decode_flux_track(flux), 0, 0);
        scp_close(capture);
    }
}

// A damaged capture is still refused when it is opened, whatever is tolerated.
TEST_F(ScpTolerance, DamageIsStillRefusedAtLoad) {
    std::vector<uint8_t> sound = scp_file(
        {{0, revolutions_of(0, 0, 2)}, {1, revolutions_of(0, 1, 2)}}, index_cued, both_heads);
    const uint32_t track = get32(sound, 0x10 + 4);
    const struct {
        const char* name;
        size_t at;
        uint32_t value;
        const char* reason;
    } cases[] = {
        {"flux_past_the_end", track + 4 + 8, 0x7FFFFFFF,
         "is cut short: track 0.1's flux runs past the end of the file"},
        {"track_number", track, 0x074B5254, "has a damaged header for track 0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = sound;
        put32(bytes, c.at, c.value);
        const std::string path = write("damaged.scp", bytes);
        ScpCapture capture;
        std::string reason;
        EXPECT_EQ(scp_open(path.c_str(), capture, reason), -1);
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
    }
}

// The SCP files of real disks (written by another program from FluxEngine captures): one track
// each, on the side their heads field names, their checksums matching.
TEST(RealCaptureReaders, ScpFilesOfRealDisksHoldTheirTrackWhereTheirTableSays) {
    SKIP_WITHOUT_FLUX_CAPTURES();
    const struct {
        const char* file;
        int cylinder;
        int head;
    } cases[] = {
        {"hd_x16/x16.scp", 17, 1},
        {"hd_x16_c0/x16_c0.scp", 0, 0},
        {"hd_dmf_c0/dmf_c0.scp", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (flux_captures_folder() / c.file).string();
        ScpCapture capture;
        std::string reason;
        ASSERT_EQ(scp_open(path.c_str(), capture, reason), 0) << reason;
        EXPECT_EQ(scp_checksum_remark(capture), "");
        for (int cylinder = 0; cylinder < 84; ++cylinder) {
            for (int head = 0; head < 2; ++head) {
                FluxTrack flux;
                const bool held = cylinder == c.cylinder && head == c.head;
                ASSERT_EQ(scp_read_track(capture, cylinder, head, flux, reason), held ? 0 : 1)
                    << cylinder << "." << head << " " << reason;
                if (held) {
                    EXPECT_EQ(flux.revolutions.size(), 5u);
                }
            }
        }
        scp_close(capture);
    }
}

} // namespace
