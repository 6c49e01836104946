// SuperCard Pro captures, read as the board's maker documents the file format in its public
// description of SCP image files (scp_image_specs.txt at cbmstuff.com).
//
// Read: the header (revolutions, first and last track, the flags, the width of the flux words,
// the heads field, the resolution of 25 ns x (n + 1)), the table of track offsets from byte
// 10h (track = 2 x cylinder + head; a single-sided capture leaves the other head's slots out
// and any it fills in are ignored), each track's header with an index time, a flux count and a
// data offset per revolution, and the flux words, big-endian, where a word of 0 adds 65,536 to
// the next. Index times count in the same units as the flux.
// Ignored: the disk type, the version, the 48/96 tpi and 300/360 rpm flags (the index times say
// the speed), the footer, and the checksum: loading reads the headers only, and the CRC of
// every field decoded guards the data better than a sum over the whole file would.
// Refused: another mark, zero revolutions, flux words other than 16 bits wide, the extended mode
// of tape and hard disk captures, a first track after the last or past the table, and a table,
// track header or flux that points past the end of the file, a track header without its TRK
// mark or with another track's number, a revolution without flux.

#include "machine/flux/scp_reader.h"

#include <cstring>

#include "host/files.h"
#include "host/little_endian.h"
#include "machine/flux/capture_header.h"

namespace {

constexpr size_t header_bytes = 0x10;
constexpr size_t table_offset = 0x10;
constexpr size_t revolution_entry_bytes = 12;
constexpr size_t track_header_bytes = 4;
constexpr uint8_t flag_extended = 0x40;
constexpr int heads_side0_only = 1;
constexpr int heads_side1_only = 2;
constexpr uint32_t flux_overflow = 65536;

std::string track_name(int slot) {
    return "track " + std::to_string(slot / 2) + "." + std::to_string(slot % 2);
}

// Checks one track's header and its revolutions' flux against the file. Empty, or what is
// wrong, continuing a sentence whose subject is the file.
std::string check_track(const ScpCapture& capture, int slot, uint32_t offset) {
    const size_t entries = revolution_entry_bytes * capture.revolutions;
    if (offset + track_header_bytes + entries > static_cast<uint64_t>(capture.size)) {
        return "is cut short: " + track_name(slot) + "'s header lies past the end of the file";
    }
    std::vector<uint8_t> header(track_header_bytes + entries);
    if (!file_read_all_at(capture.handle, header.data(), header.size(), offset)) {
        return "cannot read " + track_name(slot) + "'s header";
    }
    if (std::memcmp(header.data(), "TRK", 3) != 0 || header[3] != slot) {
        return "has a damaged header for " + track_name(slot) + " (no TRK mark of its number)";
    }
    for (int revolution = 0; revolution < capture.revolutions; ++revolution) {
        const uint8_t* entry =
            header.data() + track_header_bytes + revolution_entry_bytes * revolution;
        const uint64_t count = le32(entry + 4);
        const uint64_t data = offset + uint64_t{le32(entry + 8)};
        if (count == 0) {
            return "holds no flux in revolution " + std::to_string(revolution + 1) + " of " +
                   track_name(slot);
        }
        if (data + 2 * count > static_cast<uint64_t>(capture.size)) {
            return "is cut short: " + track_name(slot) + "'s flux runs past the end of the file";
        }
    }
    return {};
}

// The header's fields, in the order they are checked.
constexpr CaptureHeaderCheck header_checks[] = {
    {[](const uint8_t* header, uint64_t) { return header[5] == 0; },
     [](const uint8_t*) -> std::string { return "holds zero revolutions"; }},
    {[](const uint8_t* header, uint64_t) { return (header[8] & flag_extended) != 0; },
     [](const uint8_t*) -> std::string {
         return "is a tape or hard disk capture (extended mode), not a floppy's";
     }},
    {[](const uint8_t* header, uint64_t) { return header[9] != 0 && header[9] != 16; },
     [](const uint8_t* header) {
         return "has flux words of " + std::to_string(header[9]) + " bits; only 16 are read";
     }},
    {[](const uint8_t* header, uint64_t) {
         return header[6] > header[7] || header[7] >= scp_track_slots;
     },
     [](const uint8_t* header) {
         return "has a track range (" + std::to_string(header[6]) + " to " +
                std::to_string(header[7]) + ") that the track table cannot hold";
     }},
    {[](const uint8_t* header, uint64_t size) {
         return table_offset + 4 * (uint64_t{header[7]} + 1) > size;
     },
     [](const uint8_t*) -> std::string {
         return "has a track table that runs past the end of the file";
     }},
};

} // namespace

bool scp_recognised(const uint8_t* first_bytes, size_t count) {
    return count >= 3 && std::memcmp(first_bytes, "SCP", 3) == 0;
}

int scp_open(const char* path, ScpCapture& capture, std::string& reason) {
    return scp_take(path, -1, capture, reason);
}

int scp_take(const char* path, int handle, ScpCapture& capture, std::string& reason) {
    capture = ScpCapture{};
    uint8_t header[header_bytes];
    CaptureFile file;
    if (capture_header_read(path, handle, {"SCP", header_bytes, scp_recognised}, header_checks,
                            file, header, reason) != 0) {
        return -1;
    }
    capture.handle = file.handle;
    capture.size = file.size;
    capture.revolutions = header[5];
    capture.tick_ns = 25 * (uint32_t{header[11]} + 1);
    const int first = header[6];
    const int last = header[7];
    const int heads = header[10];
    std::vector<uint8_t> table(4 * (last + 1));
    if (!file_read_all_at(capture.handle, table.data(), table.size(), table_offset)) {
        reason = "cannot read its track table";
        scp_close(capture);
        return -1;
    }
    capture.track_offsets.assign(scp_track_slots, 0);
    for (int slot = first; slot <= last; ++slot) {
        const uint32_t offset = le32(table.data() + 4 * slot);
        const bool other_side = (heads == heads_side0_only && slot % 2 == 1) ||
                                (heads == heads_side1_only && slot % 2 == 0);
        if (offset == 0 || other_side) {
            continue;
        }
        std::string wrong = check_track(capture, slot, offset);
        if (!wrong.empty()) {
            reason = wrong;
            scp_close(capture);
            return -1;
        }
        capture.track_offsets[slot] = offset;
    }
    return 0;
}

int scp_track_revolutions(const ScpCapture& capture, int cylinder, int head,
                          const RevolutionTaker& take, std::string& reason) {
    const int slot = 2 * cylinder + head;
    if (cylinder < 0 || head < 0 || head > 1 || slot >= scp_track_slots ||
        capture.track_offsets.empty() || capture.track_offsets[slot] == 0) {
        return 1;
    }
    const uint32_t offset = capture.track_offsets[slot];
    std::vector<uint8_t> header(track_header_bytes + revolution_entry_bytes * capture.revolutions);
    if (!file_read_all_at(capture.handle, header.data(), header.size(), offset)) {
        reason = "cannot read " + track_name(slot);
        return -1;
    }
    std::vector<uint8_t> words;
    FluxRevolution read;
    for (int revolution = 0; revolution < capture.revolutions; ++revolution) {
        const uint8_t* entry =
            header.data() + track_header_bytes + revolution_entry_bytes * revolution;
        const uint32_t count = le32(entry + 4);
        words.resize(2 * size_t{count});
        if (!file_read_all_at(capture.handle, words.data(), words.size(),
                              offset + long{le32(entry + 8)})) {
            reason = "cannot read " + track_name(slot) + "'s flux";
            return -1;
        }
        read.index_ns = uint64_t{le32(entry)} * capture.tick_ns;
        read.intervals_ns.clear();
        read.intervals_ns.reserve(count);
        uint64_t carried = 0;
        for (size_t i = 0; i < words.size(); i += 2) {
            const uint32_t word = uint32_t{words[i]} << 8 | words[i + 1];
            if (word == 0) {
                carried += flux_overflow;
                continue;
            }
            const uint64_t ns = (carried + word) * capture.tick_ns;
            read.intervals_ns.push_back(static_cast<uint32_t>(std::min<uint64_t>(ns, UINT32_MAX)));
            carried = 0;
        }
        take(read);
    }
    return 0;
}

int scp_read_track(const ScpCapture& capture, int cylinder, int head, FluxTrack& track,
                   std::string& reason) {
    track = FluxTrack{};
    return scp_track_revolutions(
        capture, cylinder, head,
        [&](const FluxRevolution& revolution) { track.revolutions.push_back(revolution); }, reason);
}

void scp_close(ScpCapture& capture) {
    if (capture.handle >= 0) {
        file_close(capture.handle);
    }
    capture.handle = -1;
}
