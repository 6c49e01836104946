// The DMK disk image, as its public description (David Keil's, kept by openMSX as
// doc/DMK-Format-Details.txt) and openMSX's use of it give it. All numbers are little-endian.
// Header of 16 bytes: write protect (00h, or FFh), the number of tracks, the track length (table
// included), flags (10h single-sided, 40h single density, 80h ignore density), 11 zero bytes.
// Track t of side s follows at 16 + (t * sides + s) * length. Each track starts with 64 pointers
// to the FEh byte of its ID fields, counted from the track's first byte, bit 15 set for MFM
// (bit 14 undefined, masked off), ascending, ended by the first 0000h; its raw bytes follow:
// gaps, syncs, marks, fields and their CRCs as a controller reads them. An FM byte is stored twice
// unless flag 40h or 80h says otherwise.
//
// Ignored: a pointer whose byte is not FEh (a controller finds no ID there); bit 14 of a pointer.
// Refused: a header whose track length is out of range (128 or less, 4000h or more) or whose
// tracks the file does not hold; bytes C to F set (a TRS-80 emulator's file for real disks); a
// pointer into the table or whose ID field runs past the track; pointers that do not ascend.

#include "formats/dmk.h"

#include <cctype>
#include <cstring>

#include "formats/floppy_track.h"
#include "host/little_endian.h"

namespace {

constexpr uint16_t pointer_mfm = 0x8000;
constexpr uint16_t pointer_offset_mask = 0x3FFF;
constexpr size_t largest_track_bytes = 0x4000; // below it, as openMSX takes the length
constexpr uint8_t known_flags = dmk_single_sided | dmk_single_density | dmk_ignore_density;

// A WD179x looks for the data mark for 43 bytes past an MFM ID field's CRC and 30 past an FM one.
constexpr size_t mfm_data_mark_within = 43;
constexpr size_t fm_data_mark_within = 30;
// The CRC of the three A1 sync bytes, where every MFM field's CRC starts from.
constexpr uint8_t syncs[track_sync_count] = {track_sync_byte, track_sync_byte, track_sync_byte};

// Where a track's fields should end, so that a drive can write it back within one turn: 6,250
// bytes at 300 rpm, less 4 % for a drive that turns fast and the slack a writer keeps.
constexpr size_t turn_room_bytes = 6000;

std::string hex(uint64_t value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), digits[value & 15]);
        value >>= 4;
    } while (value != 0);
    return text + "h";
}

bool all_zero(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

// The bytes of a field as a controller reads them: every byte, or every second one of an FM
// field stored twice.
struct FieldReader {
    const uint8_t* track = nullptr;
    size_t end = 0;  // the track's length
    size_t step = 1; // 2 for FM stored twice

    // True when the count bytes from `at` lie inside the track.
    bool has(size_t at, size_t count) const {
        return count == 0 || (at < end && (count - 1) * step < end - at);
    }
    uint8_t at(size_t at, size_t index) const { return track[at + index * step]; }
};

// The field's mark and contents' CRC: an MFM field's starts after its three syncs.
uint16_t field_crc(const FieldReader& reader, size_t mark_at, size_t count, bool fm) {
    uint16_t crc = fm ? 0xFFFF : track_field_crc(syncs, track_sync_count);
    for (size_t i = 0; i < count; ++i) {
        uint8_t byte = reader.at(mark_at, i);
        crc = track_field_crc(&byte, 1, crc);
    }
    return crc;
}

bool is_data_mark(uint8_t byte) { return byte >= 0xF8 && byte <= 0xFB; }

// Finds the data field after the ID whose CRC ends at `after`, and reads it into sector.
void read_data_field(const FieldReader& reader, size_t after, DmkSector& sector) {
    size_t within = sector.fm ? fm_data_mark_within : mfm_data_mark_within;
    size_t mark_at = 0;
    for (size_t i = 0; i < within && reader.has(after, i + 1); ++i) {
        size_t at = after + i * reader.step;
        if (!is_data_mark(reader.track[at])) {
            continue;
        }
        if (sector.fm) {
            mark_at = at;
            break;
        }
        // An MFM mark follows its three syncs.
        if (i >= track_sync_count && reader.track[at - 1] == track_sync_byte &&
            reader.track[at - 2] == track_sync_byte && reader.track[at - 3] == track_sync_byte) {
            mark_at = at;
            break;
        }
    }
    if (mark_at == 0) {
        sector.no_data_mark = true;
        return;
    }
    uint8_t mark = reader.track[mark_at];
    sector.deleted = mark == 0xF8 || mark == 0xF9;
    size_t size = size_t{128} << (sector.id[3] & 7);
    sector.data_at = mark_at + reader.step;
    sector.data.assign(size, 0);
    size_t held = 0;
    while (held < size && reader.has(sector.data_at, held + 1)) {
        sector.data[held] = reader.at(sector.data_at, held);
        ++held;
    }
    // The CRC covers the mark and the data; a field cut by the track's end has none.
    if (held < size || !reader.has(sector.data_at, size + 2)) {
        sector.data_crc_error = true;
        return;
    }
    uint16_t crc = field_crc(reader, mark_at, size + 1, sector.fm);
    uint16_t held_crc = static_cast<uint16_t>(reader.at(sector.data_at, size) << 8 |
                                              reader.at(sector.data_at, size + 1));
    sector.data_crc_error = crc != held_crc;
}

struct TrackWriter {
    std::vector<uint8_t>& track;
    size_t at = dmk_table_bytes;
    int ids = 0;

    void bytes(uint8_t value, size_t count) {
        std::memset(track.data() + at, value, count);
        at += count;
    }
    void byte(uint8_t value) { track[at++] = value; }
    // Three syncs, the mark, the contents and the CRC (spoilt where asked).
    void field(uint8_t mark, const uint8_t* contents, size_t count, bool bad_crc) {
        bytes(track_sync_byte, track_sync_count);
        size_t mark_at = at;
        byte(mark);
        if (count > 0) {
            std::memcpy(track.data() + at, contents, count); // an empty field has no contents
        }
        at += count;
        uint16_t crc = track_field_crc(track.data() + mark_at, count + 1,
                                       track_field_crc(syncs, track_sync_count));
        if (bad_crc) {
            crc = static_cast<uint16_t>(~crc);
        }
        byte(static_cast<uint8_t>(crc >> 8));
        byte(static_cast<uint8_t>(crc));
    }
    void pointer() {
        uint16_t value = static_cast<uint16_t>(at | pointer_mfm);
        track[2 * static_cast<size_t>(ids)] = static_cast<uint8_t>(value);
        track[2 * static_cast<size_t>(ids) + 1] = static_cast<uint8_t>(value >> 8);
        ++ids;
    }
};

// The bytes the sectors take with gaps of gap3 after each data field but the last.
size_t laid_bytes(const std::vector<DmkSectorLaid>& sectors, size_t gap3) {
    size_t total =
        track_gap4a_bytes + track_sync_gap_bytes + track_sync_count + 1 + track_gap1_bytes;
    for (size_t s = 0; s < sectors.size(); ++s) {
        total += track_sync_gap_bytes + track_sync_count + 1 + 4 + 2;
        if (!sectors[s].no_data_mark) {
            total += track_gap2_bytes + track_sync_gap_bytes + track_sync_count + 1 +
                     sectors[s].data.size() + 2;
        }
        if (s + 1 < sectors.size()) {
            total += gap3;
        }
    }
    return total;
}

} // namespace

bool dmk_name_says(const std::string& path) {
    if (path.size() < 4) {
        return false;
    }
    std::string end = path.substr(path.size() - 4);
    for (char& c : end) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return end == ".dmk";
}

bool dmk_header_says(const uint8_t* bytes, size_t size) {
    return size >= dmk_header_bytes && (bytes[0] == 0x00 || bytes[0] == 0xFF) && bytes[1] != 0 &&
           le16(bytes + 2) != 0 && (bytes[4] & ~known_flags) == 0 &&
           all_zero(bytes + 5, dmk_header_bytes - 5);
}

int dmk_read_header(const uint8_t* bytes, uint64_t file_bytes, DmkHeader& header,
                    std::string& error) {
    if (file_bytes < dmk_header_bytes || !dmk_header_says(bytes, dmk_header_bytes)) {
        error = "its first 16 bytes are not a DMK header";
        return -1;
    }
    header.write_protected = bytes[0] == 0xFF;
    header.tracks = bytes[1];
    header.track_bytes = le16(bytes + 2);
    header.flags = bytes[4];
    header.sides = header.flags & dmk_single_sided ? 1 : 2;
    if (header.track_bytes <= dmk_table_bytes || header.track_bytes >= largest_track_bytes) {
        error = "its track length " + hex(header.track_bytes) +
                " is out of range (above 80h, below 4000h)";
        return -1;
    }
    uint64_t needed = dmk_header_bytes + static_cast<uint64_t>(header.tracks) *
                                             static_cast<uint64_t>(header.sides) *
                                             header.track_bytes;
    if (needed > file_bytes) {
        error = "it claims " + std::to_string(header.tracks) + " tracks of " +
                std::to_string(header.sides) + " sides (" + std::to_string(needed) +
                " bytes), more than its " + std::to_string(file_bytes) + " bytes hold";
        return -1;
    }
    return 0;
}

uint64_t dmk_track_offset(const DmkHeader& header, int cylinder, int side) {
    uint64_t slot = static_cast<uint64_t>(cylinder) * static_cast<uint64_t>(header.sides) +
                    static_cast<uint64_t>(side);
    return dmk_header_bytes + slot * header.track_bytes;
}

int dmk_read_track(const DmkHeader& header, const uint8_t* track, std::vector<DmkSector>& sectors,
                   std::string& error) {
    sectors.clear();
    size_t previous = 0;
    bool ended = false;
    for (int i = 0; i < dmk_most_ids; ++i) {
        uint16_t pointer = le16(track + 2 * static_cast<size_t>(i));
        if (pointer == 0) {
            ended = true;
            continue;
        }
        size_t offset = pointer & pointer_offset_mask;
        std::string which = "pointer " + std::to_string(i) + " (" + hex(pointer) + ")";
        if (ended) {
            error = which + " follows the 0 that ends the table";
            return -1;
        }
        if (offset < dmk_table_bytes) {
            error = which + " points into the table";
            return -1;
        }
        if (offset <= previous) {
            error = which + " does not ascend";
            return -1;
        }
        previous = offset;
        DmkSector sector;
        sector.fm = (pointer & pointer_mfm) == 0;
        FieldReader reader{track, header.track_bytes, 1};
        if (sector.fm && (header.flags & (dmk_single_density | dmk_ignore_density)) == 0) {
            reader.step = 2;
        }
        // The mark, C, H, R, N and the CRC.
        if (!reader.has(offset, 7)) {
            error =
                which + "'s ID field runs past the track's " + hex(header.track_bytes) + " bytes";
            return -1;
        }
        if (track[offset] != track_id_mark) {
            continue;
        }
        for (size_t k = 0; k < 4; ++k) {
            sector.id[k] = reader.at(offset, 1 + k);
        }
        sector.id_at = offset;
        uint16_t held_crc = static_cast<uint16_t>(reader.at(offset, 5) << 8 | reader.at(offset, 6));
        sector.id_crc_error = field_crc(reader, offset, 5, sector.fm) != held_crc;
        // A controller takes no data field for an ID it cannot read.
        if (!sector.id_crc_error) {
            read_data_field(reader, offset + 7 * reader.step, sector);
        }
        sectors.push_back(std::move(sector));
    }
    return 0;
}

int dmk_lay_track(const std::vector<DmkSectorLaid>& sectors, size_t track_bytes,
                  std::vector<uint8_t>& track) {
    track.assign(track_bytes, 0);
    size_t room = track_bytes > dmk_table_bytes ? track_bytes - dmk_table_bytes : 0;
    size_t gap3 = track_gap3_bytes;
    const size_t wanted = room < turn_room_bytes ? room : turn_room_bytes;
    while (gap3 > track_gap3_least_bytes && laid_bytes(sectors, gap3) > wanted) {
        --gap3;
    }
    if (sectors.size() > static_cast<size_t>(dmk_most_ids) || laid_bytes(sectors, gap3) > room) {
        return -1;
    }
    TrackWriter writer{track};
    writer.bytes(track_gap_byte, track_gap4a_bytes);
    writer.bytes(0x00, track_sync_gap_bytes);
    writer.bytes(track_index_sync_byte, track_sync_count);
    writer.byte(track_index_mark);
    writer.bytes(track_gap_byte, track_gap1_bytes);
    for (size_t s = 0; s < sectors.size(); ++s) {
        const DmkSectorLaid& sector = sectors[s];
        writer.bytes(0x00, track_sync_gap_bytes);
        writer.at += track_sync_count;
        writer.pointer();
        writer.at -= track_sync_count;
        writer.field(track_id_mark, sector.id, 4, sector.id_crc_error);
        if (!sector.no_data_mark) {
            writer.bytes(track_gap_byte, track_gap2_bytes);
            writer.bytes(0x00, track_sync_gap_bytes);
            writer.field(sector.deleted ? track_deleted_data_mark : track_data_mark,
                         sector.data.data(), sector.data.size(), sector.data_crc_error);
        }
        if (s + 1 < sectors.size()) {
            writer.bytes(track_gap_byte, gap3);
        }
    }
    writer.bytes(track_gap_byte, track_bytes - writer.at);
    return 0;
}

size_t dmk_written_bytes(const DmkHeader& header, const uint8_t* track,
                         const std::vector<DmkSector>& sectors, std::vector<uint8_t>& bytes,
                         std::vector<bool>& sync) {
    size_t length = header.track_bytes - dmk_table_bytes;
    bytes.assign(track + dmk_table_bytes, track + header.track_bytes);
    sync.assign(length, false);
    // The syncs of `value` before the mark at `at` (an offset into the track).
    auto mark_syncs = [&](size_t at, uint8_t value) {
        for (size_t k = 1; k <= track_sync_count && at >= dmk_table_bytes + k; ++k) {
            if (track[at - k] == value) {
                sync[at - k - dmk_table_bytes] = true;
            }
        }
    };
    size_t fields_end = dmk_table_bytes;
    for (const DmkSector& sector : sectors) {
        if (sector.fm) {
            continue;
        }
        mark_syncs(sector.id_at, track_sync_byte);
        fields_end = sector.id_at + 7;
        if (sector.data_at != 0) {
            mark_syncs(sector.data_at - 1, track_sync_byte);
            fields_end = sector.data_at + sector.data.size() + 2;
        }
    }
    size_t first_id = sectors.empty() ? header.track_bytes : sectors.front().id_at;
    for (size_t at = dmk_table_bytes + track_sync_count; at < first_id; ++at) {
        if (track[at] == track_index_mark && track[at - 1] == track_index_sync_byte &&
            track[at - 2] == track_index_sync_byte && track[at - 3] == track_index_sync_byte) {
            mark_syncs(at, track_index_sync_byte);
            break;
        }
    }
    return fields_end > header.track_bytes ? length : fields_end - dmk_table_bytes;
}

void dmk_make_header(int tracks, bool write_protected, size_t track_bytes, uint8_t* header) {
    std::memset(header, 0, dmk_header_bytes);
    header[0] = write_protected ? 0xFF : 0x00;
    header[1] = static_cast<uint8_t>(tracks);
    header[2] = static_cast<uint8_t>(track_bytes);
    header[3] = static_cast<uint8_t>(track_bytes >> 8);
}
