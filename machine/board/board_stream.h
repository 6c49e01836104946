#pragma once
// The flux stream of a flux board, both ways: what a read of flux sends (the times between
// transitions and the index pulses, in ticks of the board's sample frequency) and what a write of
// flux takes. docs/board.md gives the encoding.

#include <cstdint>
#include <vector>

#include "machine/flux/flux_track.h"

// clang-format off
constexpr uint8_t board_stream_end        = 0;   // the last byte of every stream
constexpr uint8_t board_stream_two_bytes  = 250; // 250..254: the first of a two-byte value
constexpr uint8_t board_stream_escape     = 255; // an opcode and its 28-bit value follow
constexpr uint8_t board_op_index          = 1;   // an index pulse, so many ticks after the cursor
constexpr uint8_t board_op_space          = 2;   // the cursor moves on with no transition
constexpr uint32_t board_one_byte_limit   = 250;  // values below it take one byte
constexpr uint32_t board_two_byte_limit   = 1525; // values below it take at most two
constexpr uint32_t board_value28_limit    = 1u << 28;
// clang-format on

// A read as the stream gives it, in ns from the start of the read.
struct BoardFluxRead {
    std::vector<uint32_t> intervals_ns; // between transitions, the first from the read's start
    std::vector<uint64_t> index_ns;     // when each index pulse came
};

// Decodes a read stream (its end byte last) at sample_hz ticks a second; the times are rounded
// to the ns from the start of the read, so that no rounding adds up. 0, or
// board_stream_unknown_opcode (an opcode reads never give), board_stream_garbled (a value cut
// short, a byte that no encoding gives, no end byte, bytes after it).
int board_decode_read_stream(const std::vector<uint8_t>& stream, uint32_t sample_hz,
                             BoardFluxRead& read);

// The whole revolutions of a read, from each index pulse to the next (none before two pulses).
FluxTrack board_revolutions(const BoardFluxRead& read);

// All of a read that started wherever the disk stood, cut at its index pulses: the flux before
// the first pulse (to_index), the whole revolutions between pulses, the flux after the last
// (from_index); a part of a turn has turn_ns for its index time. Nothing without a pulse.
FluxTrack board_read_parts(const BoardFluxRead& read, uint64_t turn_ns);

// The write stream of flux intervals in ns, for a board at sample_hz: each interval in ticks
// (rounded from the start, so that no rounding adds up), then one sacrificial interval of
// board_write_tail_ns (the board stops as it takes the last one, which is never written whole),
// then the end byte.
std::vector<uint8_t> board_encode_write_stream(const std::vector<uint32_t>& intervals_ns,
                                               uint32_t sample_hz);

constexpr uint32_t board_write_tail_ns = 100'000;
