// What a KryoFlux stream claims is held to what a disk can hold: a revolution of more flux than
// any revolution holds, more index pulses than a track's read takes, a stream longer than its
// 32-bit positions count, at the set's opening or at a track's read from a file grown since.
// Sparse files make the large claims without the bytes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "machine/flux/kryoflux_reader.h"
#include "tests/flux/fixtures/capture_writers.h"
#include "tests/flux/fixtures/file_bytes.h"
#include "tests/flux/flux_fixture.h"

namespace {

namespace fs = std::filesystem;

// A test's own folder for its files.
using KryofluxClaims = FluxFolderTest;

std::vector<uint8_t> block(uint8_t type, std::vector<uint32_t> words) {
    std::vector<uint8_t> out = {0x0D, type, static_cast<uint8_t>(4 * words.size()), 0};
    for (uint32_t word : words) {
        append32(out, word);
    }
    return out;
}

const std::vector<uint8_t> end_of_file = {0x0D, 0x0D, 0x0D, 0x0D};

// A stream of `revolutions` revolutions of `flux` one-byte flux codes each, an index block
// before each revolution and after the last, its stream end and end-of-file blocks.
std::vector<uint8_t> stream_of(int revolutions, size_t flux) {
    std::vector<uint8_t> out;
    uint32_t position = 0;
    for (int r = 0; r <= revolutions; ++r) {
        const std::vector<uint8_t> index = block(2, {position, 0, 0});
        out.insert(out.end(), index.begin(), index.end());
        if (r < revolutions) {
            out.insert(out.end(), flux, 0x30);
            position += static_cast<uint32_t>(flux);
        }
    }
    const std::vector<uint8_t> end = block(3, {position, 0});
    out.insert(out.end(), end.begin(), end.end());
    out.insert(out.end(), end_of_file.begin(), end_of_file.end());
    return out;
}

// A stream's revolution is held while it is read: one of more flux than any revolution holds is
// refused, as are more index pulses than the 64 revolutions a track's read takes.
TEST_F(KryofluxClaims, StreamOfMoreFluxOrRevolutionsThanATrackHoldsIsRefused) {
    const struct {
        const char* name;
        int revolutions;
        size_t flux;
        const char* reason; // empty: read
    } cases[] = {
        {"bound", 1, 500'000, ""},
        {"past_the_bound", 1, 500'001,
         "holds a revolution of more than 500000 flux transitions, more than any revolution "
         "holds"},
        {"sixty_four_revolutions", 64, 10, ""},
        {"sixty_five_revolutions", 65, 10,
         "holds more than 65 index pulses, more revolutions than a track's read takes (64)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> stream = stream_of(c.revolutions, c.flux);
        FluxTrack track;
        std::string reason;
        const int parsed = kryoflux_parse_stream(stream.data(), stream.size(), track, reason);
        if (*c.reason == '\0') {
            EXPECT_EQ(parsed, 0) << reason;
            EXPECT_EQ(track.revolutions.size(), static_cast<size_t>(c.revolutions));
        } else {
            EXPECT_EQ(parsed, -1);
            EXPECT_EQ(reason, c.reason);
        }
    }
}

// Stream positions are 32-bit counts: a stream file of 4 GiB or more is no stream the board sent
// and is refused when the set is opened, or when a track is read from a file grown since,
// without walking its bytes.
TEST_F(KryofluxClaims, StreamLongerThanItsPositionsCountIsRefusedUnwalked) {
    const std::string named = (folder / "track00.0.raw").string();
    const std::string other = (folder / "track01.0.raw").string();
    const std::vector<uint8_t> stream = stream_of(2, 1000);
    write_bytes(named, stream);
    write_bytes(other, stream);
    constexpr uint64_t four_gib = uint64_t{1} << 32;
    KryofluxSet set;
    std::string reason;
    ASSERT_EQ(kryoflux_open(named.c_str(), set, reason), 0) << reason;

    // Grown since the set was opened, still ending as a stream does.
    make_length(other, four_gib);
    write_at(other, four_gib, end_of_file);
    FluxTrack track;
    EXPECT_EQ(kryoflux_read_track(set, 1, 0, track, reason), -1);
    EXPECT_EQ(reason, "has a stream track01.0.raw that is 4294967300 bytes long, more than a "
                      "stream's 32-bit positions count");

    EXPECT_EQ(kryoflux_open(named.c_str(), set, reason), -1);
    EXPECT_EQ(reason, "belongs to a stream set whose track01.0.raw is 4294967300 bytes long, "
                      "more than a stream's 32-bit positions count");
}

} // namespace
