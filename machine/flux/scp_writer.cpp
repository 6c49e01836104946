// SuperCard Pro captures written as the board's maker documents the file format in its public
// description of SCP image files (scp_image_specs.txt at cbmstuff.com).
//
// Written: "SCP", the version of the description followed (2.5), the disk type "other maker,
// 720 KiB", the revolutions of every track, the first and last track kept, the flags (flux
// from the index, a 96 tpi drive, made by a third party), flux words of 16 bits, the heads
// kept (0 both, 1 side 0, 2 side 1), the resolution of 25 ns, the checksum of every byte from
// 10h to the end; the table of 168 track offsets; each track's "TRK" header with an index
// time, a flux count and a data offset for each revolution, then its flux, big-endian words
// of 25 ns where a word of 0 adds 65,536 to the next. No timestamp and no footer.
// A read of fewer revolutions than the file's (a board that saw fewer index pulses) has empty
// ones after its own, as older writers made them; one of more keeps its first. A track read
// again after another track was written is written anew at the end, the table naming its
// last read; the earlier block stays in the file unnamed.

#include "machine/flux/scp_writer.h"

#include <cerrno>
#include <cstring>

#include "host/files.h"

namespace {

constexpr size_t header_bytes = 0x10;
constexpr uint32_t table_end = header_bytes + 4 * scp_track_slots;
constexpr size_t revolution_entry_bytes = 12;
constexpr uint8_t version_followed = 0x25;
constexpr uint8_t disk_other_720k = 0x80 | 0x04;
constexpr uint8_t flag_index_cued = 0x01;
constexpr uint8_t flag_96_tpi = 0x02;
constexpr uint8_t flag_third_party = 0x80;
constexpr uint32_t tick_ns = 25;

void put_le32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void put_word(std::vector<uint8_t>& bytes, uint32_t word) {
    bytes.push_back(static_cast<uint8_t>(word >> 8));
    bytes.push_back(static_cast<uint8_t>(word));
}

uint32_t ticks_of(uint64_t ns) { return static_cast<uint32_t>((ns + tick_ns / 2) / tick_ns); }

// The block of a track: its header and the flux of each revolution. Times are rounded to the
// tick from the start of the read, so that rounding adds up to no drift; a transition never
// falls on the one before it (a word of 0 means more).
std::vector<uint8_t> track_block(const FluxTrack& read, int slot, int revolutions) {
    const size_t entries_end = 4 + revolution_entry_bytes * static_cast<size_t>(revolutions);
    std::vector<uint8_t> block(entries_end, 0);
    std::memcpy(block.data(), "TRK", 3);
    block[3] = static_cast<uint8_t>(slot);
    uint64_t at_ns = 0;
    uint64_t at_ticks = 0;
    for (int r = 0; r < revolutions; ++r) {
        const size_t entry = 4 + revolution_entry_bytes * static_cast<size_t>(r);
        put_le32(block, entry + 8, static_cast<uint32_t>(block.size()));
        if (static_cast<size_t>(r) >= read.revolutions.size()) {
            continue; // an empty revolution: no index time, no flux
        }
        const FluxRevolution& revolution = read.revolutions[static_cast<size_t>(r)];
        const size_t first_word = block.size();
        for (uint32_t interval : revolution.intervals_ns) {
            at_ns += interval;
            uint64_t ticks = ticks_of(at_ns) > at_ticks ? ticks_of(at_ns) - at_ticks : 1;
            at_ticks += ticks;
            for (; ticks >= 65536; ticks -= 65536) {
                put_word(block, 0);
            }
            if (ticks == 0) {
                // A whole multiple of 65,536 ticks: its last tick goes to the next transition.
                block.resize(block.size() - 2);
                put_word(block, 65535);
                at_ticks -= 1;
                continue;
            }
            put_word(block, static_cast<uint32_t>(ticks));
        }
        put_le32(block, entry, ticks_of(revolution.index_ns));
        put_le32(block, entry + 4, static_cast<uint32_t>((block.size() - first_word) / 2));
    }
    return block;
}

uint32_t sum_of(const uint8_t* bytes, size_t count) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        sum += bytes[i];
    }
    return sum;
}

// The header and table for what has been written. 0, or -1.
int write_header(ScpWriter& writer) {
    std::vector<uint8_t> head(table_end, 0);
    int first = -1;
    int last = -1;
    bool side[2] = {false, false};
    for (int slot = 0; slot < scp_track_slots; ++slot) {
        if (writer.offsets[slot] != 0) {
            first = first < 0 ? slot : first;
            last = slot;
            side[slot % 2] = true;
            put_le32(head, header_bytes + 4 * static_cast<size_t>(slot), writer.offsets[slot]);
        }
    }
    std::memcpy(head.data(), "SCP", 3);
    head[3] = version_followed;
    head[4] = disk_other_720k;
    head[5] = static_cast<uint8_t>(writer.revolutions);
    head[6] = static_cast<uint8_t>(first < 0 ? 0 : first);
    head[7] = static_cast<uint8_t>(last < 0 ? 0 : last);
    head[8] = flag_index_cued | flag_96_tpi | flag_third_party;
    head[9] = 0; // 16-bit flux words
    head[10] = side[0] == side[1] ? 0 : side[0] ? 1 : 2;
    head[11] = 0; // 25 ns
    put_le32(head, 12, writer.sum + sum_of(head.data() + header_bytes, table_end - header_bytes));
    return file_write_at(writer.handle, head.data(), head.size(), 0) ==
                   static_cast<long>(head.size())
               ? 0
               : -1;
}

// Writes the held read's block at the end and the header after it; remembers a failure.
void write_held(ScpWriter& writer) {
    if (writer.held_slot < 0 || writer.failed) {
        return;
    }
    const std::vector<uint8_t> block =
        track_block(writer.held, writer.held_slot, writer.revolutions);
    if (file_write_at(writer.handle, block.data(), block.size(), writer.end) !=
        static_cast<long>(block.size())) {
        writer.failed = true;
        writer.error = errno;
        return;
    }
    writer.offsets[writer.held_slot] = writer.end;
    writer.end += static_cast<uint32_t>(block.size());
    writer.sum += sum_of(block.data(), block.size());
    writer.held_slot = -1;
    writer.held = FluxTrack{};
    if (write_header(writer) != 0) {
        writer.failed = true;
        writer.error = errno;
    }
}

} // namespace

int scp_writer_open(ScpWriter& writer, const char* name, int revolutions) {
    writer = ScpWriter{};
    writer.revolutions = revolutions;
    writer.end = table_end;
    writer.handle = file_create(name);
    return writer.handle < 0 ? -1 : 0;
}

void scp_writer_keep(ScpWriter& writer, int cylinder, int head, const FluxTrack& read) {
    const int slot = 2 * cylinder + head;
    if (writer.handle < 0 || slot < 0 || slot >= scp_track_slots) {
        return;
    }
    if (slot != writer.held_slot) {
        write_held(writer);
    }
    writer.held_slot = slot;
    writer.held = read;
}

int scp_writer_finish(ScpWriter& writer, std::string& reason) {
    if (writer.handle < 0) {
        return 0;
    }
    write_held(writer);
    if (!writer.failed && writer.end == table_end && write_header(writer) != 0) {
        writer.failed = true; // no track kept: the file is a capture of none
        writer.error = errno;
    }
    const int error = writer.error;
    const bool closed = file_close_synced(writer.handle) == 0;
    const int close_error = errno;
    writer.handle = -1;
    if (writer.failed || !closed) {
        reason = std::strerror(writer.failed ? error : close_error);
        return -1;
    }
    return 0;
}
