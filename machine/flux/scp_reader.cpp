// SuperCard Pro captures, read as the board's maker documents the file format in its public
// description of SCP image files (scp_image_specs.txt at cbmstuff.com).
//
// Read: the header (revolutions, first and last track, the flags, the width of the flux words,
// the heads field, the resolution of 25 ns x (n + 1), the checksum), the table of track offsets
// from byte 10h (track = 2 x cylinder + head), each track's header with an index time, a flux
// count and a data offset per revolution, and the flux words, big-endian, where a word of 0 adds
// 65,536 to the next. Index times count in the same units as the flux.
// Tolerated, as real writers produce them: a revolution of no flux (old FluxEngine versions
// write empty ones; it is left out, the track's others are read); a capture of one side whose
// table numbers its tracks one after the other, a cylinder each (older tools; Greaseweazle's
// legacy_ss option), known by entries of the side the heads field says is not there; a
// capture whose flux does not start at the index (flags bit 0 clear), whose first revolution is
// partial and left out; a checksum that does not match, told once, and one of 0, not checked
// (read/write images carry 0 by the description; ADF-Copy leaves it 0).
// Ignored: the disk type, the version, the 48/96 tpi and 300/360 rpm flags (the index times say
// the speed) and the footer.
// Refused: another mark, zero revolutions, flux words other than 16 bits wide, the extended mode
// of tape and hard disk captures, a first track after the last or past the table, and a table,
// track header or flux that points past the end of the file, a track header without its TRK
// mark or with another track's number, a revolution of more flux than any revolution holds; at a
// track's read, a track whose every revolution is empty and a track header changed since load.

#include "machine/flux/scp_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/files.h"
#include "host/little_endian.h"
#include "machine/flux/capture_header.h"

namespace {

constexpr size_t header_bytes = 0x10;
constexpr size_t table_offset = 0x10;
constexpr size_t revolution_entry_bytes = 12;
constexpr size_t track_header_bytes = 4;
constexpr uint8_t flag_index_cued = 0x01;
constexpr uint8_t flag_read_write = 0x10;
constexpr uint8_t flag_extended = 0x40;
constexpr int heads_side0_only = 1;
constexpr int heads_side1_only = 2;
constexpr uint32_t flux_overflow = 65536;
// Flux words and file bytes are read this many at a time, so that a read holds no more.
constexpr size_t piece_bytes = 64 * 1024;

std::string track_name(size_t slot) {
    return "track " + std::to_string(slot / 2) + "." + std::to_string(slot % 2);
}

// Reads and checks the header of the track in `slot`, stored under `number` at `offset`, and
// its revolutions' flux against the file. Empty, with track's entries filled; or what is wrong,
// continuing a sentence whose subject is the file.
std::string check_track(const ScpCapture& capture, size_t slot, int number, uint32_t offset,
                        ScpTrack& track) {
    const size_t entries = revolution_entry_bytes * static_cast<size_t>(capture.revolutions);
    if (uint64_t{offset} + track_header_bytes + entries > static_cast<uint64_t>(capture.size)) {
        return "is cut short: " + track_name(slot) + "'s header lies past the end of the file";
    }
    std::vector<uint8_t> header(track_header_bytes + entries);
    if (!file_read_all_at(capture.handle, header.data(), header.size(), offset)) {
        return "cannot read " + track_name(slot) + "'s header";
    }
    if (std::memcmp(header.data(), "TRK", 3) != 0 || header[3] != number) {
        return "has a damaged header for " + track_name(slot) + " (no TRK mark of its number)";
    }
    for (int revolution = 0; revolution < capture.revolutions; ++revolution) {
        const uint8_t* entry =
            header.data() + track_header_bytes + revolution_entry_bytes * revolution;
        const uint64_t count = le32(entry + 4);
        const uint64_t data = offset + uint64_t{le32(entry + 8)};
        if (data + 2 * count > static_cast<uint64_t>(capture.size)) {
            return "is cut short: " + track_name(slot) + "'s flux runs past the end of the file";
        }
        if (count > flux_most_per_revolution) {
            return "claims " + std::to_string(count) + " flux words for revolution " +
                   std::to_string(revolution + 1) + " of " + track_name(slot) +
                   ", more than any revolution holds (" + std::to_string(flux_most_per_revolution) +
                   ")";
        }
    }
    track.offset = offset;
    track.number = number;
    track.entries.assign(header.begin() + track_header_bytes, header.end());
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

// Where the track of a table entry goes, 2 x cylinder + head. A capture of one side (heads field
// 1 or 2) leaves the other side's entries empty; older single-sided captures number their
// tracks one after the other instead, a cylinder each, and show it by entries the format gives
// the other side.
size_t slot_of_entry(int entry, int heads, bool consecutive) {
    return consecutive ? static_cast<size_t>(2 * entry + heads - 1) : static_cast<size_t>(entry);
}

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
    capture.index_cued = (header[8] & flag_index_cued) != 0;
    capture.checksum = le32(header + 12);
    capture.checksum_kept = (header[8] & flag_read_write) == 0 && capture.checksum != 0;
    const int first = header[6];
    const int last = header[7];
    const int heads = header[10];
    std::vector<uint8_t> table(4 * static_cast<size_t>(last + 1));
    if (!file_read_all_at(capture.handle, table.data(), table.size(), table_offset)) {
        reason = "cannot read its track table";
        scp_close(capture);
        return -1;
    }
    // A capture of one side whose table holds entries of the other side's numbers counts its
    // tracks one after the other.
    bool consecutive = false;
    for (int entry = first; entry <= last; ++entry) {
        if (le32(table.data() + 4 * entry) != 0) {
            consecutive = consecutive || (heads == heads_side0_only && entry % 2 == 1) ||
                          (heads == heads_side1_only && entry % 2 == 0);
        }
    }
    capture.tracks.assign(slot_of_entry(last, heads, consecutive) + 1, ScpTrack{});
    for (int entry = first; entry <= last; ++entry) {
        const uint32_t offset = le32(table.data() + 4 * entry);
        if (offset == 0) {
            continue;
        }
        const size_t slot = slot_of_entry(entry, heads, consecutive);
        std::string wrong = check_track(capture, slot, entry, offset, capture.tracks[slot]);
        if (!wrong.empty()) {
            reason = wrong;
            scp_close(capture);
            return -1;
        }
    }
    return 0;
}

int scp_track_revolutions(const ScpCapture& capture, int cylinder, int head,
                          const RevolutionTaker& take, std::string& reason) {
    if (cylinder < 0 || head < 0 || head > 1) {
        return 1;
    }
    const size_t slot = 2 * static_cast<size_t>(cylinder) + static_cast<size_t>(head);
    if (slot >= capture.tracks.size() || capture.tracks[slot].offset == 0) {
        return 1;
    }
    const ScpTrack& track = capture.tracks[slot];
    // The header is read again and must be the one checked at load: a file changed since then
    // could claim any count.
    std::vector<uint8_t> header(track_header_bytes + track.entries.size());
    if (!file_read_all_at(capture.handle, header.data(), header.size(), track.offset)) {
        reason = "cannot read " + track_name(slot);
        return -1;
    }
    if (std::memcmp(header.data(), "TRK", 3) != 0 || header[3] != track.number ||
        !std::equal(track.entries.begin(), track.entries.end(),
                    header.begin() + track_header_bytes)) {
        reason = "has changed since it was opened: " + track_name(slot) + "'s header differs";
        return -1;
    }
    // Flux read from anywhere on the track makes a first revolution that began mid-track.
    const int first = !capture.index_cued && capture.revolutions > 1 ? 1 : 0;
    std::vector<uint8_t> words;
    FluxRevolution read;
    int taken = 0;
    for (int revolution = first; revolution < capture.revolutions && taken < flux_most_revolutions;
         ++revolution) {
        const uint8_t* entry = track.entries.data() + revolution_entry_bytes * revolution;
        const uint32_t count = le32(entry + 4);
        if (count == 0) {
            continue; // an empty revolution, as old FluxEngine versions write
        }
        read.index_ns = uint64_t{le32(entry)} * capture.tick_ns;
        read.intervals_ns.clear();
        read.intervals_ns.reserve(count);
        uint64_t carried = 0;
        const uint64_t data = uint64_t{track.offset} + le32(entry + 8);
        for (uint64_t done = 0; done < 2 * uint64_t{count}; done += words.size()) {
            words.resize(std::min<uint64_t>(piece_bytes, 2 * uint64_t{count} - done));
            if (!file_read_all_at(capture.handle, words.data(), words.size(),
                                  static_cast<long>(data + done))) {
                reason = "cannot read " + track_name(slot) + "'s flux";
                return -1;
            }
            for (size_t i = 0; i < words.size(); i += 2) {
                const uint32_t word = uint32_t{words[i]} << 8 | words[i + 1];
                if (word == 0) {
                    carried += flux_overflow;
                    continue;
                }
                const uint64_t ns = (carried + word) * capture.tick_ns;
                read.intervals_ns.push_back(
                    static_cast<uint32_t>(std::min<uint64_t>(ns, UINT32_MAX)));
                carried = 0;
            }
        }
        take(read);
        ++taken;
    }
    if (taken == 0) {
        reason = "holds no flux in any revolution of " + track_name(slot);
        return -1;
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

std::string scp_revolutions_remark(const ScpCapture& capture) {
    if (capture.revolutions <= flux_most_revolutions) {
        return {};
    }
    return "it holds " + std::to_string(capture.revolutions) + " revolutions a track; the first " +
           std::to_string(flux_most_revolutions) + " of each track are read";
}

std::string scp_checksum_remark(const ScpCapture& capture) {
    if (!capture.checksum_kept) {
        return {};
    }
    std::vector<uint8_t> piece(piece_bytes);
    uint32_t sum = 0;
    for (long at = table_offset; at < capture.size;) {
        const long count = file_read_at(capture.handle, piece.data(), piece.size(), at);
        if (count <= 0) {
            return "its checksum cannot be checked (its bytes cannot be read); its tracks are "
                   "read as they are";
        }
        for (long i = 0; i < count; ++i) {
            sum += piece[static_cast<size_t>(i)];
        }
        at += count;
    }
    if (sum == capture.checksum) {
        return {};
    }
    char words[120];
    std::snprintf(words, sizeof words,
                  "its checksum %08Xh is not the sum of its bytes (%08Xh); its tracks are read as "
                  "they are",
                  static_cast<unsigned>(capture.checksum), static_cast<unsigned>(sum));
    return words;
}

void scp_close(ScpCapture& capture) {
    if (capture.handle >= 0) {
        file_close(capture.handle);
    }
    capture.handle = -1;
}
