// The flux stream of a flux board, both ways.

#include "machine/board/board_stream.h"

#include "machine/board/board_status.h"

namespace {

uint64_t ns_of(uint64_t ticks, uint32_t sample_hz) {
    return (ticks * 1'000'000'000u + sample_hz / 2) / sample_hz;
}

uint64_t ticks_of(uint64_t ns, uint32_t sample_hz) {
    return (ns * sample_hz + 500'000'000u) / 1'000'000'000u;
}

// A 28-bit value in four bytes of seven bits each, the lowest first, each byte's bit 0 set so
// that none is 0 (the end byte).
void put_value28(std::vector<uint8_t>& stream, uint32_t value) {
    for (int shift = 0; shift < 28; shift += 7) {
        stream.push_back(static_cast<uint8_t>(1 | (value >> shift & 0x7F) << 1));
    }
}

// A time in ticks with a transition at its end.
void put_flux(std::vector<uint8_t>& stream, uint64_t ticks) {
    if (ticks == 0) {
        return; // two transitions in one tick are one
    }
    if (ticks < board_one_byte_limit) {
        stream.push_back(static_cast<uint8_t>(ticks));
        return;
    }
    if (ticks < board_two_byte_limit) {
        const uint64_t above = ticks - board_one_byte_limit;
        stream.push_back(static_cast<uint8_t>(board_stream_two_bytes + above / 255));
        stream.push_back(static_cast<uint8_t>(1 + above % 255));
        return;
    }
    // Longer: spaces without a transition up to the largest one-byte value, then that value.
    uint64_t space = ticks - (board_one_byte_limit - 1);
    while (space > 0) {
        const uint64_t step = space < board_value28_limit ? space : board_value28_limit - 1;
        stream.push_back(board_stream_escape);
        stream.push_back(board_op_space);
        put_value28(stream, static_cast<uint32_t>(step));
        space -= step;
    }
    stream.push_back(static_cast<uint8_t>(board_one_byte_limit - 1));
}

struct StreamCursor {
    const std::vector<uint8_t>& stream;
    size_t at = 0;

    // The next byte before the end byte. false at the end byte or past the stream.
    bool next(uint8_t& byte) {
        if (at >= stream.size() || stream[at] == board_stream_end) {
            return false;
        }
        byte = stream[at++];
        return true;
    }
    bool value28(uint32_t& value) {
        value = 0;
        for (int shift = 0; shift < 28; shift += 7) {
            uint8_t byte = 0;
            if (!next(byte) || (byte & 1) == 0) {
                return false;
            }
            value |= uint32_t{byte} >> 1 << shift;
        }
        return true;
    }
};

} // namespace

int board_decode_read_stream(const std::vector<uint8_t>& stream, uint32_t sample_hz,
                             BoardFluxRead& read) {
    read = {};
    if (sample_hz == 0 || stream.empty() || stream.back() != board_stream_end) {
        return board_stream_garbled;
    }
    StreamCursor cursor{stream};
    uint64_t ticks = 0; // the sample cursor, from the start of the read
    uint64_t last_flux_ns = 0;
    uint8_t byte = 0;
    while (cursor.next(byte)) {
        if (byte == board_stream_escape) {
            uint8_t op = 0;
            uint32_t value = 0;
            if (!cursor.next(op) || !cursor.value28(value)) {
                return board_stream_garbled;
            }
            if (op == board_op_index) {
                read.index_ns.push_back(ns_of(ticks + value, sample_hz));
            } else if (op == board_op_space) {
                ticks += value;
            } else {
                return board_stream_unknown_opcode;
            }
            continue;
        }
        uint64_t value = byte;
        if (byte >= board_stream_two_bytes) {
            uint8_t low = 0;
            if (!cursor.next(low)) {
                return board_stream_garbled;
            }
            value = board_one_byte_limit + uint64_t(byte - board_stream_two_bytes) * 255 + low - 1;
        }
        ticks += value;
        const uint64_t flux_ns = ns_of(ticks, sample_hz);
        if (flux_ns - last_flux_ns > UINT32_MAX) {
            return board_stream_garbled;
        }
        read.intervals_ns.push_back(static_cast<uint32_t>(flux_ns - last_flux_ns));
        last_flux_ns = flux_ns;
    }
    // The loop stops at the end byte, which must be the last one.
    return cursor.at + 1 == stream.size() ? 0 : board_stream_garbled;
}

FluxTrack board_revolutions(const BoardFluxRead& read) {
    FluxTrack track;
    size_t next = 0;
    uint64_t flux_ns = 0; // the time of transition `next`, once added
    auto at_next = [&]() { return flux_ns + read.intervals_ns[next]; };
    while (next < read.intervals_ns.size() && !read.index_ns.empty() &&
           at_next() <= read.index_ns.front()) {
        flux_ns = at_next();
        ++next;
    }
    for (size_t r = 0; r + 1 < read.index_ns.size(); ++r) {
        FluxRevolution revolution;
        revolution.index_ns = read.index_ns[r + 1] - read.index_ns[r];
        while (next < read.intervals_ns.size() && at_next() <= read.index_ns[r + 1]) {
            revolution.intervals_ns.push_back(read.intervals_ns[next]);
            flux_ns = at_next();
            ++next;
        }
        track.revolutions.push_back(std::move(revolution));
    }
    return track;
}

FluxTrack board_read_parts(const BoardFluxRead& read, uint64_t turn_ns) {
    FluxTrack track;
    if (read.index_ns.empty()) {
        return track;
    }
    size_t next = 0;
    uint64_t flux_ns = 0; // the time of transition `next`, once added
    // The flux up to `end_ns` as one part.
    auto part = [&](uint64_t end_ns, uint64_t index_ns, RevolutionSpan span) {
        FluxRevolution revolution;
        revolution.index_ns = index_ns;
        revolution.span = span;
        while (next < read.intervals_ns.size() && flux_ns + read.intervals_ns[next] <= end_ns) {
            revolution.intervals_ns.push_back(read.intervals_ns[next]);
            flux_ns += read.intervals_ns[next];
            ++next;
        }
        track.revolutions.push_back(std::move(revolution));
    };
    part(read.index_ns.front(), turn_ns, RevolutionSpan::to_index);
    for (size_t r = 0; r + 1 < read.index_ns.size(); ++r) {
        part(read.index_ns[r + 1], read.index_ns[r + 1] - read.index_ns[r],
             RevolutionSpan::index_to_index);
    }
    part(UINT64_MAX, turn_ns, RevolutionSpan::from_index);
    return track;
}

std::vector<uint8_t> board_encode_write_stream(const std::vector<uint32_t>& intervals_ns,
                                               uint32_t sample_hz) {
    std::vector<uint8_t> stream;
    stream.reserve(intervals_ns.size() + 16);
    uint64_t ns = 0;
    uint64_t ticks = 0;
    auto add = [&](uint32_t interval_ns) {
        ns += interval_ns;
        const uint64_t now = ticks_of(ns, sample_hz);
        put_flux(stream, now - ticks);
        ticks = now;
    };
    for (uint32_t interval : intervals_ns) {
        add(interval);
    }
    add(board_write_tail_ns);
    stream.push_back(board_stream_end);
    return stream;
}
