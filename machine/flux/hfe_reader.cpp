// HFE bitstreams, as the HxC Floppy Emulator project publishes the format ("HFE file format",
// hxc2001.com, for version 1 and its version 3 extension).
//
// Read: the header (its mark HXCPICFE or HXCHFEV3, tracks, sides, encoding, bit rate, the
// track list's block), the track list (offset in 512-byte blocks and length in bytes of each
// track), and each track's blocks of 512 bytes, 256 for side 0 then 256 for side 1, every byte's
// cells least significant bit first. Version 3 adds codes where a byte's cells would read
// F0h-F4h (cells no MFM data can give): no-op, index, bit rate (its value byte follows), skipped
// bits (a count n then a byte whose first n cells are left out) and random bits (the code stands
// for eight weak cells).
// Tolerated, as real writers produce them: a format revision of 1 as well as 0 (read alike, as
// Greaseweazle's reader does), and a version 3 bit rate code cut off by the end of its track
// (HxC's own tools write them; nothing follows it to be read at that rate).
// Ignored: the rotation speed, the interface mode, write permissions, the step setting, the
// alternate encodings of track 0, the index position a version 3 index code gives (sectors are
// ordered from the track's first cell), and bit rate changes within a track (cells are cells).
// Refused: another mark, a format revision above 1, zero tracks, sides other than 1 or 2, FM
// encodings, a bit rate of 0, a track list or track data that points past the end of the file,
// an empty track, an unknown version 3 code or a skipped-bits code cut off at the end of its
// track.

#include "machine/flux/hfe_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "host/files.h"
#include "host/little_endian.h"
#include "machine/flux/capture_header.h"

namespace {

constexpr size_t block_bytes = 512;
constexpr size_t side_bytes_per_block = 256;
constexpr size_t header_bytes = 26;
constexpr uint8_t encoding_iso_fm = 2;
constexpr uint8_t encoding_emu_fm = 3;
constexpr uint8_t highest_revision = 1; // 1 is read as 0, as Greaseweazle reads it

constexpr uint8_t code_nop = 0xF0;
constexpr uint8_t code_index = 0xF1;
constexpr uint8_t code_bit_rate = 0xF2;
constexpr uint8_t code_skip_bits = 0xF3;
constexpr uint8_t code_random = 0xF4;
constexpr int cells_per_byte = 8;

constexpr std::array<uint8_t, 256> reversed_bits = [] {
    std::array<uint8_t, 256> table{};
    for (int value = 0; value < 256; ++value) {
        int reversed = 0;
        for (int bit = 0; bit < 8; ++bit) {
            reversed |= (value >> bit & 1) << (7 - bit);
        }
        table[value] = static_cast<uint8_t>(reversed);
    }
    return table;
}();

void append_cells(BitcellTrack& track, uint8_t cells, int count) {
    for (int i = 0; i < count; ++i) {
        const size_t at = track.cell_count + i;
        if (at / 8 >= track.cells.size()) {
            track.cells.push_back(0);
        }
        if (cells & (0x80 >> i)) {
            track.cells[at / 8] |= static_cast<uint8_t>(0x80 >> at % 8);
        }
    }
    track.cell_count += count;
}

// A side's bytes, first cell first in each, into cells, with version 3's codes carried out.
// Empty, or what is wrong.
std::string cells_of_side(const std::vector<uint8_t>& side, bool version3, BitcellTrack& track) {
    for (size_t i = 0; i < side.size(); ++i) {
        const uint8_t cells = reversed_bits[side[i]];
        if (!version3 || (cells & 0xF0) != 0xF0) {
            append_cells(track, cells, cells_per_byte);
            continue;
        }
        switch (cells) {
        case code_nop:
        case code_index:
            break;
        case code_bit_rate:
            ++i; // its value byte, which HxC's tools may leave off at the track's end
            break;
        case code_skip_bits: {
            if (i + 2 >= side.size()) {
                return "a skipped-bits code cut off at its end";
            }
            const int skipped = reversed_bits[side[i + 1]];
            if (skipped > 7) {
                return "a skipped-bits code of " + std::to_string(skipped) + " bits";
            }
            append_cells(track, static_cast<uint8_t>(reversed_bits[side[i + 2]] << skipped),
                         cells_per_byte - skipped);
            i += 2;
            break;
        }
        case code_random:
            track.weak.push_back(WeakRange{track.cell_count, cells_per_byte});
            append_cells(track, 0, cells_per_byte);
            break;
        default:
            return "an unknown code " + std::to_string(cells);
        }
    }
    return {};
}

// The byte past the last one a track's side 1 reads: its last block may be partial.
uint64_t track_end(const HfeTrackPlace& place) {
    const uint64_t per_side = place.length / 2;
    const uint64_t full_blocks = per_side / side_bytes_per_block;
    const uint64_t rest = per_side % side_bytes_per_block;
    if (rest == 0) {
        return place.offset + full_blocks * block_bytes;
    }
    return place.offset + full_blocks * block_bytes + side_bytes_per_block + rest;
}

// Where the track list begins: its block in the header.
uint64_t track_list_offset(const uint8_t* header) {
    return uint64_t{le16(header + 18)} * block_bytes;
}

// The header's fields, in the order they are checked.
constexpr CaptureHeaderCheck header_checks[] = {
    {[](const uint8_t* header, uint64_t) { return header[8] > highest_revision; },
     [](const uint8_t* header) {
         return "is of HFE format revision " + std::to_string(header[8]) + ", not read";
     }},
    {[](const uint8_t* header, uint64_t) { return header[9] == 0; },
     [](const uint8_t*) -> std::string { return "holds zero tracks"; }},
    {[](const uint8_t* header, uint64_t) { return header[10] < 1 || header[10] > 2; },
     [](const uint8_t* header) { return "has " + std::to_string(header[10]) + " sides"; }},
    {[](const uint8_t* header, uint64_t) {
         return header[11] == encoding_iso_fm || header[11] == encoding_emu_fm;
     },
     [](const uint8_t*) -> std::string { return "is FM encoded; only MFM is read"; }},
    {[](const uint8_t* header, uint64_t) { return le16(header + 12) == 0; },
     [](const uint8_t*) -> std::string { return "has a bit rate of 0"; }},
    {[](const uint8_t* header, uint64_t size) {
         return track_list_offset(header) + 4 * uint64_t{header[9]} > size;
     },
     [](const uint8_t*) -> std::string {
         return "has a track list that runs past the end of the file";
     }},
};

} // namespace

bool hfe_recognised(const uint8_t* first_bytes, size_t count) {
    return count >= 8 && (std::memcmp(first_bytes, "HXCPICFE", 8) == 0 ||
                          std::memcmp(first_bytes, "HXCHFEV3", 8) == 0);
}

int hfe_open(const char* path, HfeCapture& capture, std::string& reason) {
    return hfe_take(path, -1, capture, reason);
}

int hfe_take(const char* path, int handle, HfeCapture& capture, std::string& reason) {
    capture = HfeCapture{};
    uint8_t header[header_bytes];
    CaptureFile file;
    if (capture_header_read(path, handle, {"HFE", header_bytes, hfe_recognised}, header_checks,
                            file, header, reason) != 0) {
        return -1;
    }
    capture.handle = file.handle;
    capture.size = file.size;
    const uint64_t list = track_list_offset(header);
    capture.version3 = header[7] == '3';
    capture.sides = header[10];
    capture.bit_rate = uint32_t{le16(header + 12)} * 1000;
    std::vector<uint8_t> entries(4 * size_t{header[9]});
    if (!file_read_all_at(capture.handle, entries.data(), entries.size(),
                          static_cast<long>(list))) {
        reason = "cannot read its track list";
        hfe_close(capture);
        return -1;
    }
    for (size_t t = 0; t < header[9]; ++t) {
        HfeTrackPlace place{uint32_t{le16(entries.data() + 4 * t)} * uint32_t{block_bytes},
                            le16(entries.data() + 4 * t + 2)};
        if (place.length < 2) {
            reason = "has an empty track " + std::to_string(t);
        } else if (track_end(place) > static_cast<uint64_t>(capture.size)) {
            reason = "has track " + std::to_string(t) + " past the end of the file";
        }
        if (!reason.empty()) {
            hfe_close(capture);
            return -1;
        }
        capture.tracks.push_back(place);
    }
    return 0;
}

int hfe_read_track(const HfeCapture& capture, int cylinder, int head, BitcellTrack& track,
                   std::string& reason) {
    track = BitcellTrack{};
    if (cylinder < 0 || static_cast<size_t>(cylinder) >= capture.tracks.size() || head < 0 ||
        head >= capture.sides) {
        return 1;
    }
    const HfeTrackPlace& place = capture.tracks[cylinder];
    std::vector<uint8_t> blocks(track_end(place) - place.offset);
    if (!file_read_all_at(capture.handle, blocks.data(), blocks.size(), place.offset)) {
        reason = "cannot read track " + std::to_string(cylinder);
        return -1;
    }
    std::vector<uint8_t> side(place.length / 2);
    for (size_t i = 0; i < side.size(); ++i) {
        side[i] = blocks[i / side_bytes_per_block * block_bytes + head * side_bytes_per_block +
                         i % side_bytes_per_block];
    }
    track.bit_rate = capture.bit_rate;
    track.cells.reserve(side.size());
    std::string wrong = cells_of_side(side, capture.version3, track);
    if (!wrong.empty()) {
        reason =
            "has track " + std::to_string(cylinder) + "." + std::to_string(head) + " with " + wrong;
        track = BitcellTrack{};
        return -1;
    }
    return 0;
}

void hfe_close(HfeCapture& capture) {
    if (capture.handle >= 0) {
        file_close(capture.handle);
    }
    capture.handle = -1;
}
