// The board's flux stream, byte by byte both ways, from its public description: values 1 to 249
// in one byte; 250 to 1524 in two (250 + the hundreds of 255, then 1 + the rest); an escape
// (FF) with an opcode (1 Index, 2 Space) and a 28-bit value in four bytes of seven bits, bit 0
// of each set; 00 at the end.

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <utility>

#include "machine/board/board_status.h"
#include "machine/board/board_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t one_ghz = 1'000'000'000; // a tick is a ns
constexpr uint32_t board_72mhz = 72'000'000;

BoardFluxRead decoded(const Bytes& stream, uint32_t hz = one_ghz) {
    BoardFluxRead read;
    EXPECT_EQ(board_decode_read_stream(stream, hz, read), 0);
    return read;
}

TEST(BoardReadStream, OneAndTwoByteValues) {
    struct Case {
        Bytes stream;
        std::vector<uint32_t> intervals;
    };
    const Case cases[] = {
        {{0x01, 0xF9, 0x00}, {1, 249}},
        {{0xFA, 0x01, 0x00}, {250}},
        {{0xFA, 0xFF, 0x00}, {504}},
        {{0xFB, 0x01, 0x00}, {505}},
        {{0xFE, 0xFF, 0x00}, {1524}},
        {{0x90, 0xFC, 0x10, 0x20, 0x00}, {144, 250 + 2 * 255 + 15, 32}},
        {{0x00}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decoded(c.stream).intervals_ns, c.intervals);
    }
}

TEST(BoardReadStream, SpaceMovesTheCursorAndIndexIsCountedFromIt) {
    // 100, a space of 1000 (D1 0F 01 01), an index 30 ticks on (3D 01 01 01), then 5.
    const BoardFluxRead read = decoded(
        {100, 0xFF, 0x02, 0xD1, 0x0F, 0x01, 0x01, 0xFF, 0x01, 0x3D, 0x01, 0x01, 0x01, 5, 0x00});
    EXPECT_EQ(read.intervals_ns, (std::vector<uint32_t>{100, 1005}));
    EXPECT_EQ(read.index_ns, (std::vector<uint64_t>{1130}));
    // The largest 28-bit value: every bit of every byte set.
    const BoardFluxRead largest = decoded({0xFF, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00});
    EXPECT_EQ(largest.intervals_ns, (std::vector<uint32_t>{(1u << 28)}));
    // Seven bits a byte, the lowest first: 2^21 is 01 01 01 03.
    const BoardFluxRead high = decoded({0xFF, 0x01, 0x01, 0x01, 0x01, 0x03, 0x00});
    EXPECT_EQ(high.index_ns, (std::vector<uint64_t>{1u << 21}));
}

TEST(BoardReadStream, TimesAreRoundedFromTheStartSoNoRoundingAddsUp) {
    // 100 ticks at 72 MHz are 1388.9 ns: seven of them end at 9722 ns, not 7 x 1389.
    const BoardFluxRead read = decoded({100, 100, 100, 100, 100, 100, 100, 0x00}, board_72mhz);
    uint64_t total = 0;
    for (uint32_t interval : read.intervals_ns) {
        total += interval;
    }
    EXPECT_EQ(total, 9722u);
    // A 2 us cell is 144 ticks.
    EXPECT_EQ(decoded({0x90, 0x00}, board_72mhz).intervals_ns, (std::vector<uint32_t>{2000}));
}

TEST(BoardReadStream, RefusesWhatNoBoardSends) {
    const std::pair<Bytes, int> cases[] = {
        {{}, board_stream_garbled},           // nothing at all
        {{0x10, 0x20}, board_stream_garbled}, // no end byte
        {{0xFA, 0x00}, board_stream_garbled}, // a two-byte value cut by the end
        {{0xFF, 0x03, 0x01, 0x01, 0x01, 0x01, 0x00}, board_stream_unknown_opcode}, // writes' only
        {{0xFF, 0x07, 0x01, 0x01, 0x01, 0x01, 0x00}, board_stream_unknown_opcode}, // no such op
        {{0xFF, 0x02, 0x01, 0x01, 0x00}, board_stream_garbled}, // a 28-bit value cut short
        {{0xFF, 0x02, 0x02, 0x01, 0x01, 0x01, 0x00}, board_stream_garbled}, // a byte without bit 0
        {{0x10, 0x00, 0x10, 0x00}, board_stream_garbled},                   // bytes after the end
    };
    for (const auto& [stream, refusal] : cases) {
        BoardFluxRead read;
        EXPECT_EQ(board_decode_read_stream(stream, one_ghz, read), refusal)
            << testing::PrintToString(stream);
    }
    BoardFluxRead read;
    EXPECT_EQ(board_decode_read_stream({0x10, 0x00}, 0, read), board_stream_garbled);
}

TEST(BoardRevolutions, CutsTheReadAtEachIndexPulse) {
    BoardFluxRead read;
    read.intervals_ns = {100, 50, 60, 70, 40};
    read.index_ns = {120, 250, 300};
    // Transitions at 100, 150, 210, 280, 320.
    const FluxTrack track = board_revolutions(read);
    ASSERT_EQ(track.revolutions.size(), 2u);
    EXPECT_EQ(track.revolutions[0].index_ns, 130u);
    EXPECT_EQ(track.revolutions[0].intervals_ns, (std::vector<uint32_t>{50, 60}));
    EXPECT_EQ(track.revolutions[1].index_ns, 50u);
    EXPECT_EQ(track.revolutions[1].intervals_ns, (std::vector<uint32_t>{70}));
    read.index_ns = {120};
    EXPECT_TRUE(board_revolutions(read).revolutions.empty());
}

TEST(BoardWriteStream, EncodesEachRangeAndEndsWithTheSacrificialTail) {
    const Bytes stream =
        board_encode_write_stream({1, 249, 250, 504, 505, 1524, 1525, 2000}, one_ghz);
    const Bytes expected = {
        0x01, 0xF9,                                     // one byte each
        0xFA, 0x01, 0xFA, 0xFF, 0xFB, 0x01, 0xFE, 0xFF, // two bytes each
        0xFF, 0x02, 0xF9, 0x13, 0x01, 0x01, 0xF9,       // a space of 1276, then 249
        0xFF, 0x02, 0xAF, 0x1B, 0x01, 0x01, 0xF9,       // a space of 1751, then 249
        0xFF, 0x02, 0x4F, 0x17, 0x0D, 0x01, 0xF9,       // the 100 us tail: 99751 + 249
        0x00};
    EXPECT_EQ(stream, expected);
}

TEST(BoardWriteStream, RoundsFromTheStartAndSplitsSpacesPast28Bits) {
    // At 72 MHz: 2 us is 144 ticks, 4 us 288 (two bytes: FA 27); 1389 ns is 100.008 ticks, and
    // four of them are still 400 ticks from the start, 100 each.
    const Bytes cells =
        board_encode_write_stream({2000, 4000, 1389, 1389, 1389, 1389}, board_72mhz);
    const Bytes head(cells.begin(), cells.begin() + 7);
    EXPECT_EQ(head, (Bytes{0x90, 0xFA, 0x27, 100, 100, 100, 100}));
    // Two transitions in one tick are one.
    const Bytes merged = board_encode_write_stream({100, 0, 100}, one_ghz);
    EXPECT_EQ(Bytes(merged.begin(), merged.begin() + 2), (Bytes{100, 100}));
    // 2^28 + 300 ticks: the largest space, a space of 52 (69 01 01 01), then 249.
    const Bytes long_gap = board_encode_write_stream({(1u << 28) + 300}, one_ghz);
    const Bytes first(long_gap.begin(), long_gap.begin() + 13);
    EXPECT_EQ(first, (Bytes{0xFF, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x69, 0x01, 0x01, 0x01,
                            0xF9}));
}

// The fuzz target starts from streams the decoder takes, past its first checks.
TEST(BoardReadStream, FuzzSeedsAreStreamsTheDecoderTakes) {
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(QUILLET_FUZZ_SEEDS) / "board_stream")) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes stream{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        BoardFluxRead read;
        EXPECT_EQ(board_decode_read_stream(stream, board_72mhz, read), 0);
        EXPECT_FALSE(read.index_ns.empty());
        ++seeds;
    }
    EXPECT_GE(seeds, 1);
}

} // namespace
