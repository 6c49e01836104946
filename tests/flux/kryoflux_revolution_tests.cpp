// KryoFlux streams read a revolution at a time: streams written code by code as the stream
// protocol describes them from known flux and index pulses, with the index blocks right after,
// long after or before the flux they name, and overflows at the revolutions' borders, read back
// from memory and from files (one longer than a read's piece); and revolutions converted only
// while the taker wants them, a damage further on still refused.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine/flux/kryoflux_reader.h"
#include "tests/flux/fixtures/capture_writers.h"
#include "tests/flux/flux_fixture.h"

namespace {

// Where a stream's index blocks are written: right after the flux an index lies in, some flux
// after it, or some flux before it.
enum class BlockAt { right_after, after, before };

struct StreamPlan {
    const char* name;
    BlockAt block_at = BlockAt::right_after;
    size_t block_shift = 0;        // the flux between the block and the flux it names
    bool overflow_borders = false; // the flux of each index and the one before it overflowed
    size_t revolution_flux = 20'000;
    int revolutions = 5;
    bool one_byte_only = false;    // every flux a one-byte code (a long stream made quickly)
    bool every_overflowed = false; // every flux past 65,535 clocks: overflows at every byte
};

// A stream's flux (in sample clocks) and index pulses, and its bytes.
struct MadeStream {
    std::vector<uint32_t> flux;
    std::vector<size_t> index_flux; // the flux each index lies in
    std::vector<uint32_t> index_counter;
    std::vector<uint8_t> bytes;
    std::vector<size_t> index_blocks; // where each index block begins in bytes
    size_t end_block = 0;             // where the stream end block begins
};

void put_le(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> 8 * i));
    }
}

void put_block(std::vector<uint8_t>& out, uint8_t type, std::initializer_list<uint32_t> words) {
    out.push_back(0x0D);
    out.push_back(type);
    put_le(out, static_cast<uint32_t>(4 * words.size()), 2);
    for (uint32_t word : words) {
        put_le(out, word, 4);
    }
}

// The flux values: mostly one-byte codes, some two- and three-byte ones, a few overflowed and a
// few below 0Eh (two-byte codes), from a fixed pseudo-random sequence.
std::vector<uint32_t> plan_flux(const StreamPlan& plan) {
    const size_t count = plan.revolution_flux * (plan.revolutions + 1);
    std::vector<uint32_t> flux(count);
    uint32_t seed = 12345;
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245 + 12345;
        const uint32_t random = seed >> 8;
        uint32_t value = 0x40 + random % 0x90;
        if (!plan.one_byte_only) {
            if (i % 37 == 5) {
                value = 0x100 + random % 0x700;
            } else if (i % 101 == 7) {
                value = 0x800 + random % 0xF000;
            } else if (i % 499 == 11) {
                value = 0x10000 * (1 + random % 2) + random % 0x200;
            } else if (i % 211 == 13) {
                value = random % 0x0E;
            }
        }
        flux[i] = plan.every_overflowed ? 0x10000 + value : value;
    }
    return flux;
}

MadeStream make_stream(const StreamPlan& plan) {
    MadeStream made;
    made.flux = plan_flux(plan);
    const size_t half = plan.revolution_flux / 2;
    for (int index = 0; index <= plan.revolutions; ++index) {
        const size_t at = half + index * plan.revolution_flux + index * 7; // not all alike
        made.index_flux.push_back(at);
        made.index_counter.push_back(3 + 11 * index);
        if (plan.overflow_borders) {
            made.flux[at] = 0x10000 + 0x50 + index;
            made.flux[at - 1] = 0x20000 + 0x60;
        }
        // The counter lies within its flux: the index pulse came during it.
        made.index_counter.back() %= made.flux[at] == 0 ? 1 : made.flux[at];
    }
    std::vector<uint8_t>& out = made.bytes;
    const char* text = "name=KryoFlux, sck=500000000.0, ick=62500000.0";
    put_block(out, 0x04, {});
    out[out.size() - 2] = static_cast<uint8_t>(std::strlen(text));
    out.insert(out.end(), text, text + std::strlen(text));
    // Where each flux's codes begin in the stream's positions, known once it is written: a
    // block written before its flux names a position counted ahead.
    std::vector<uint32_t> starts(made.flux.size() + 1);
    uint32_t position = 0;
    for (size_t i = 0; i < made.flux.size(); ++i) {
        starts[i] = position;
        const uint32_t value = made.flux[i];
        const uint32_t low = value & 0xFFFF;
        position += (value >> 16) + (low >= 0x0E && low <= 0xFF ? 1 : low < 0x800 ? 2 : 3);
        position += i % 777 == 3 ? 2 : 0; // a two-byte no-op after it
    }
    starts.back() = position;
    // The flux after which index j's block is written (before_flux: before which).
    const auto block_due = [&](size_t index, size_t flux) {
        const size_t named = made.index_flux[index];
        switch (plan.block_at) {
        case BlockAt::right_after:
            return flux == named;
        case BlockAt::after:
            return flux == named + plan.block_shift;
        case BlockAt::before:
            return flux + 1 == named - plan.block_shift;
        }
        return false;
    };
    size_t next_block = 0;
    position = 0;
    for (size_t i = 0; i < made.flux.size(); ++i) {
        if (i % 1000 == 999) {
            put_block(out, 0x01, {position, 0});
        }
        const uint32_t value = made.flux[i];
        for (uint32_t overflow = 0; overflow < (value >> 16); ++overflow) {
            out.push_back(0x0B);
        }
        const uint32_t low = value & 0xFFFF;
        if (low >= 0x0E && low <= 0xFF) {
            out.push_back(static_cast<uint8_t>(low));
        } else if (low < 0x800) {
            out.push_back(static_cast<uint8_t>(low >> 8));
            out.push_back(static_cast<uint8_t>(low));
        } else {
            out.push_back(0x0C);
            out.push_back(static_cast<uint8_t>(low >> 8));
            out.push_back(static_cast<uint8_t>(low));
        }
        if (i % 777 == 3) {
            out.push_back(0x09);
            out.push_back(0x55);
        }
        position = starts[i + 1];
        while (next_block < made.index_flux.size() && block_due(next_block, i)) {
            // The index names an overflow of its flux when it has one (its time counts in the
            // flux's), else the flux's code.
            const size_t named = made.index_flux[next_block];
            const uint32_t overflows = made.flux[named] >> 16;
            const uint32_t named_position = starts[named] + (overflows > 0 ? overflows - 1 : 0);
            made.index_blocks.push_back(out.size());
            put_block(out, 0x02, {named_position, made.index_counter[next_block], 0});
            ++next_block;
        }
    }
    EXPECT_EQ(next_block, made.index_flux.size()) << "every index block written";
    made.end_block = out.size();
    put_block(out, 0x03, {position, 0});
    out.insert(out.end(), {0x0D, 0x0D, 0x0D, 0x0D}); // the end-of-file block
    return made;
}

// The revolution from index r to the next, as the stream was written: 2 ns a sample clock.
FluxRevolution expected_revolution(const MadeStream& made, size_t r) {
    FluxRevolution revolution;
    uint64_t samples = 0;
    for (size_t i = made.index_flux[r]; i < made.index_flux[r + 1]; ++i) {
        revolution.intervals_ns.push_back(made.flux[i] * 2);
        samples += made.flux[i];
    }
    revolution.index_ns = 2 * (samples + made.index_counter[r + 1] - made.index_counter[r]);
    return revolution;
}

void expect_revolutions(const MadeStream& made, const FluxTrack& track) {
    ASSERT_EQ(track.revolutions.size(), made.index_flux.size() - 1);
    for (size_t r = 0; r < track.revolutions.size(); ++r) {
        SCOPED_TRACE("revolution " + std::to_string(r));
        const FluxRevolution expected = expected_revolution(made, r);
        EXPECT_EQ(track.revolutions[r].index_ns, expected.index_ns);
        EXPECT_TRUE(track.revolutions[r].intervals_ns == expected.intervals_ns);
    }
}

const StreamPlan plans[] = {
    {"BlockRightAfterItsFlux", BlockAt::right_after},
    {"BlockThousandsOfFluxAfter", BlockAt::after, 3000},
    {"BlockBeforeTheFluxItNames", BlockAt::before, 2000},
    {"BlockJustBeforeTheFluxItNames", BlockAt::before, 0},
    {"OverflowAtEachBorder", BlockAt::right_after, 0, true},
    {"OverflowAtEachBorderBlockBefore", BlockAt::before, 1, true},
    {"OverflowAtEachBorderBlockAfter", BlockAt::after, 5000, true},
    {"EveryFluxOverflowedBlockAfter", BlockAt::after, 3000, false, 20'000, 5, false, true},
};

TEST(KryofluxRevolutions, AreTheFluxWrittenBetweenTheIndexesWhereverTheirBlocksLie) {
    const std::filesystem::path folder = fresh_folder("kryoflux_revolutions");
    for (const StreamPlan& plan : plans) {
        SCOPED_TRACE(plan.name);
        const MadeStream made = make_stream(plan);
        const std::string path = (folder / (std::string(plan.name) + "00.0.raw")).string();
        write_bytes(path, made.bytes);
        FluxTrack track;
        std::string reason;
        ASSERT_EQ(kryoflux_parse_stream(made.bytes.data(), made.bytes.size(), track, reason), 0)
            << reason;
        expect_revolutions(made, track);

        KryofluxSet set;
        ASSERT_EQ(kryoflux_open(path.c_str(), set, reason), 0) << reason;
        ASSERT_EQ(kryoflux_read_track(set, 0, 0, track, reason), 0) << reason;
        expect_revolutions(made, track);
    }
}

// A stream longer than the piece of a file read at once (8 MiB), its index blocks well after
// their flux, so that a revolution is found again in a piece read before.
TEST(KryofluxRevolutions, OfAStreamLongerThanAPieceAreFoundAcrossPieces) {
    StreamPlan plan{"Long", BlockAt::after, 40'000};
    plan.revolution_flux = 450'000;
    plan.revolutions = 20;
    plan.one_byte_only = true;
    const MadeStream made = make_stream(plan);
    ASSERT_GT(made.bytes.size(), size_t{9} << 20);
    const std::filesystem::path folder = fresh_folder("kryoflux_long_stream");
    const std::string path = (folder / "long00.0.raw").string();
    write_bytes(path, made.bytes);
    KryofluxSet set;
    std::string reason;
    ASSERT_EQ(kryoflux_open(path.c_str(), set, reason), 0) << reason;
    FluxTrack track;
    ASSERT_EQ(kryoflux_read_track(set, 0, 0, track, reason), 0) << reason;
    expect_revolutions(made, track);
}

TEST(KryofluxRevolutions, AreTakenOnlyWhileWantedAndTheRestStillChecked) {
    const MadeStream made = make_stream({"Wanted", BlockAt::right_after});
    std::vector<FluxRevolution> taken;
    const RevolutionTaker take = [&](const FluxRevolution& revolution) {
        taken.push_back(revolution);
    };
    const auto wanted_two = [&] { return taken.size() < 2; };
    std::string reason;
    ASSERT_EQ(
        kryoflux_each_revolution(made.bytes.data(), made.bytes.size(), take, reason, wanted_two), 0)
        << reason;
    ASSERT_EQ(taken.size(), 2u);
    for (size_t r = 0; r < taken.size(); ++r) {
        EXPECT_TRUE(taken[r].intervals_ns == expected_revolution(made, r).intervals_ns);
    }

    // Damage after the revolutions wanted is still found: a stream end naming a position short
    // of the stream's, and a last index placed before the one ahead of it.
    std::vector<uint8_t> cut = made.bytes;
    cut[made.end_block + 4] ^= 1;
    // The last index block names position 0, before every other index.
    std::vector<uint8_t> disordered = made.bytes;
    std::memset(&disordered[made.index_blocks.back() + 4], 0, 4);
    for (const auto& [bytes, words] :
         {std::pair{cut, "ends early"}, {disordered, "out of order"}}) {
        SCOPED_TRACE(words);
        taken.clear();
        const auto wanted_one = [&] { return taken.empty(); };
        EXPECT_EQ(kryoflux_each_revolution(bytes.data(), bytes.size(), take, reason, wanted_one),
                  -1);
        EXPECT_NE(reason.find(words), std::string::npos) << reason;
        EXPECT_TRUE(taken.empty());
    }
}

} // namespace
