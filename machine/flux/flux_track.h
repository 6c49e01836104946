#pragma once
// The records the readers of flux captures give and the MFM decoder takes: a track's
// revolutions as the times between its magnetic transitions, or (from a bitstream capture) as
// the bitcells a drive's data separator would have made of them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The most transitions a reader gives for one revolution: five turns of a 2DD track at half
// speed (the slowest motor the clock recovery follows), a transition every two cells (MFM's
// densest): 5 x 400 ms / 4 us. A real revolution holds about 50,000. A capture that claims more
// is damaged, and refusing it bounds the memory a track's read takes, whatever a file claims.
constexpr uint32_t flux_most_per_revolution = 500'000;

// The most revolutions a reader gives of one track. The decoder holds the cells of all of a
// track's revolutions at once (a damaged revolution's up to a few turns' worth), so that this,
// with the bound above, keeps a track's read within a few MiB whatever a capture holds; real
// captures hold 2 to 10 revolutions a track, a few 50.
constexpr int flux_most_revolutions = 64;

// How much of a turn a revolution holds: from an index pulse to the next; or, of a read that
// started wherever the disk stood, its flux before its first index pulse, or after its last.
enum class RevolutionSpan : uint8_t { index_to_index, to_index, from_index };

// One revolution, from an index pulse to the next: the intervals between transitions.
struct FluxRevolution {
    std::vector<uint32_t> intervals_ns;
    // The time from this revolution's index pulse to the next one; for a part of a turn, the
    // drive's turn as measured, which sizes its cells.
    uint64_t index_ns = 0;
    RevolutionSpan span = RevolutionSpan::index_to_index;
};

// A track as captured: its revolutions in the order the disk turned, one after the other.
struct FluxTrack {
    std::vector<FluxRevolution> revolutions;
};

// Takes a track's revolutions one at a time, in the order the disk turned, so that a reader
// need not hold them all.
using RevolutionTaker = std::function<void(const FluxRevolution&)>;

// Cells whose value changes from one read to the next (weak bits).
struct WeakRange {
    size_t first_cell = 0;
    size_t cell_count = 0;
};

// A track as bitcells, once round from its first cell: cell i is bit 7 - i % 8 of cells[i / 8]
// (the first cell in the most significant bit), 1 where a transition is.
struct BitcellTrack {
    std::vector<uint8_t> cells;
    size_t cell_count = 0;
    uint32_t bit_rate = 0; // data bits a second, two cells to a bit
    std::vector<WeakRange> weak;
};

// The read of a sector across every revolution of its track.
enum class FluxSectorStatus {
    sound,        // a copy with a sound ID and sound data, or (rebuilt_from) the majority of
                  // the copies' bytes, whose CRC is right
    crc_error,    // no copy was sound; the data is the byte-wise majority of the copies
    no_data_mark, // its ID is there, no data field follows it
};

struct FluxSector {
    uint8_t cylinder = 0;
    uint8_t head = 0;
    uint8_t record = 0;
    uint8_t size_code = 0;
    FluxSectorStatus status = FluxSectorStatus::sound;
    bool deleted = false;  // its data mark is F8
    int copies_agreed = 0; // the copies with a data field whose data is the sector's data
    std::vector<uint8_t> data;
    int rebuilt_from = 0; // sound from the majority of this many revolutions' copies, none sound
};
