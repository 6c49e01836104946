// A board's read that starts wherever the disk stands, for a turn and a sector, cut at its
// index pulses: its sectors decode to the same IDs, data and order as two revolutions read from
// the index, wherever the read starts, a field under the index included.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "machine/board/board_stream.h"
#include "machine/flux/track_decoder.h"
#include "tests/board/emulator/board_emulator.h"

namespace {

// The times of a turn's transitions from its index.
std::vector<uint64_t> transition_times(const FluxRevolution& turn) {
    std::vector<uint64_t> times;
    uint64_t at = 0;
    for (uint32_t interval : turn.intervals_ns) {
        at += interval;
        times.push_back(at);
    }
    return times;
}

// A read of `length_ns` that starts `start_ns` after an index pulse of a disk turning `turn`
// over and over.
BoardFluxRead read_from(const FluxRevolution& turn, uint64_t start_ns, uint64_t length_ns) {
    const std::vector<uint64_t> times = transition_times(turn);
    BoardFluxRead read;
    uint64_t last = 0;
    for (uint64_t round = 0; round * turn.index_ns <= start_ns + length_ns; ++round) {
        const uint64_t index = round * turn.index_ns;
        if (index >= start_ns) {
            read.index_ns.push_back(index - start_ns);
        }
        for (uint64_t time : times) {
            const uint64_t at = index + time;
            if (at > start_ns && at - start_ns <= length_ns) {
                read.intervals_ns.push_back(static_cast<uint32_t>(at - start_ns - last));
                last = at - start_ns;
            }
        }
    }
    return read;
}

void expect_same(const std::vector<FluxSector>& got, const std::vector<FluxSector>& cued) {
    ASSERT_EQ(got.size(), cued.size());
    for (size_t i = 0; i < cued.size(); ++i) {
        SCOPED_TRACE("sector " + std::to_string(i));
        EXPECT_EQ(got[i].record, cued[i].record);
        EXPECT_EQ(got[i].cylinder, cued[i].cylinder);
        EXPECT_EQ(got[i].status, cued[i].status);
        EXPECT_EQ(got[i].data, cued[i].data);
    }
}

TEST(BoardShortRead, DecodesAsReadsFromTheIndexWhereverItStarts) {
    std::vector<uint8_t> image(80 * 2 * 9 * 512);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(i * 7 + i / 512);
    }
    for (int record_at_index : {0, 5}) {
        SCOPED_TRACE("index within sector " + std::to_string(record_at_index));
        BoardEmulatorSetup setup;
        setup.image = image;
        setup.record_at_index = record_at_index;
        setup.speed_percent = 1.5;
        BoardEmulator board(setup);
        const FluxRevolution turn = board.turn_of(3, 1);
        const uint64_t t = turn.index_ns;
        const std::vector<FluxSector> cued =
            decode_flux_track(board_revolutions(read_from(turn, t - t / 4, 2 * t + t / 4)));
        ASSERT_EQ(cued.size(), 9u);
        // A turn and a sector of 574 bytes of 32 us, as the board's source asks for.
        const uint64_t length = t + t / 100 + 574 * 32'000;
        for (int step = 0; step < 40; ++step) {
            SCOPED_TRACE("from " + std::to_string(step) + "/40 of the turn");
            const BoardFluxRead read = read_from(turn, t * step / 40 + 1, length);
            expect_same(decode_flux_track(board_read_parts(read, t)), cued);
        }
    }
}

} // namespace
