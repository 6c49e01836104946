// The D88 disk image, the form PC-98 emulators keep floppy disks in, as its public description
// gives it. All numbers are little-endian. Header: name (17 bytes), 9 reserved bytes,
// write-protect flag at 1Ah, media type at 1Bh (00h 2D, 10h 2DD, 20h 2HD), the disk's size at
// 1Ch (header included), then the offsets of 164 tracks (or 160 in older files, whose first
// track starts at 2A0h), 0 for a track that is absent. Track t is cylinder t / 2, head t % 2.
// Each sector: C, H, R, N, the number of sectors in its track (16 bits), density (40h FM, else
// MFM), deleted mark (10h), status (a DISK-BIOS status), 5 reserved bytes, the size of its data
// (16 bits), the data. A multi-disk file is disks one after another, each as long as its header
// says.
//
// Ignored: the disk's name and the reserved bytes; the sector count of every sector but the
// first of its track; density bits other than 40h; the media type except to tell a 2HD disk.
// Tracks that share or overlap their bytes are taken as they are. Anything that points outside
// the disk (a track offset, a sector header, a sector's data) refuses the image.

#include "formats/d88.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>

#include "host/little_endian.h"

namespace {

constexpr size_t d88_old_head_bytes = 0x2A0; // the fixed header and 160 track offsets
constexpr size_t d88_old_track_entries = 160;
constexpr size_t d88_track_entries = 164;
constexpr uint8_t d88_density_fm = 0x40;
constexpr uint8_t d88_deleted_mark = 0x10;
constexpr uint8_t d88_status_good = 0x00;
constexpr uint8_t d88_status_deleted = 0x10;
// More sectors than any track holds, even with copy protection; a count above it is a
// damaged header, and refusing it bounds the memory a hostile file can make us use.
constexpr unsigned max_sectors_per_track = 255;

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llXh", static_cast<unsigned long long>(value));
    return text;
}

uint32_t track_offset(const uint8_t* head, size_t track) {
    return le32(head + d88_fixed_header_bytes + 4 * track);
}

// Reads the sectors of track t starting at offset. 0, or -1 with error.
int read_track(const D88Source& source, uint64_t disk_size, int t, uint64_t offset,
               std::vector<D88SectorEntry>& track, std::string& error) {
    unsigned count = 0;
    for (unsigned i = 0; i == 0 || i < count; ++i) {
        if (offset + d88_sector_header_bytes > disk_size) {
            error = "track " + std::to_string(t) + ": the header of sector " + std::to_string(i) +
                    " at " + hex(offset) + " runs past the end of the disk (" + hex(disk_size) +
                    ")";
            return -1;
        }
        uint8_t header[d88_sector_header_bytes];
        if (source.read(source.state, offset, header, sizeof header) != 0) {
            error = "track " + std::to_string(t) + ": the header of sector " + std::to_string(i) +
                    " at " + hex(offset) + " cannot be read";
            return -1;
        }
        if (i == 0) {
            count = le16(header + 4);
            if (count == 0) {
                return 0;
            }
            if (count > max_sectors_per_track) {
                error = "track " + std::to_string(t) + " claims " + std::to_string(count) +
                        " sectors, more than a track holds (" +
                        std::to_string(max_sectors_per_track) + ")";
                return -1;
            }
            // One allocation for the track, not one at each doubling.
            track.reserve(count);
        }
        uint16_t stored = le16(header + 14);
        uint64_t data = offset + d88_sector_header_bytes;
        if (data + stored > disk_size) {
            error = "track " + std::to_string(t) + ": the data of sector " + std::to_string(i) +
                    " (" + std::to_string(stored) + " bytes at " + hex(data) +
                    ") runs past the end of the disk (" + hex(disk_size) + ")";
            return -1;
        }
        D88SectorEntry& sector = track.emplace_back();
        std::memcpy(sector.header, header, sizeof header);
        std::memcpy(sector.id, header, 4);
        sector.fm = (header[6] & d88_density_fm) != 0;
        sector.deleted = header[7] == d88_deleted_mark;
        sector.status = header[8];
        sector.header_offset = offset;
        sector.data_offset = data;
        sector.stored_bytes = stored;
        offset = data + stored;
    }
    return 0;
}

void take_logical_layout(D88Layout& layout) {
    std::map<size_t, int> tracks_with;
    int last_cylinder = -1;
    bool head_one = false;
    for (size_t t = 0; t < layout.tracks.size(); ++t) {
        size_t count = layout.tracks[t].size();
        if (count == 0) {
            continue;
        }
        ++tracks_with[count];
        last_cylinder = static_cast<int>(t / 2);
        head_one = head_one || t % 2 == 1;
    }
    int best = 0;
    size_t best_count = 0;
    for (const auto& [count, tracks] : tracks_with) {
        if (tracks >= best) {
            best = tracks;
            best_count = count;
        }
    }
    layout.cylinders = last_cylinder + 1;
    layout.heads = head_one ? 2 : 1;
    layout.sectors_per_track = static_cast<int>(best_count);
}

} // namespace

bool d88_name_says(const std::string& path) {
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) {
        return false;
    }
    std::string extension;
    for (size_t i = dot + 1; i < path.size(); ++i) {
        extension += static_cast<char>(std::tolower(static_cast<unsigned char>(path[i])));
    }
    return extension == "d88" || extension == "d77" || extension == "88d" || extension == "d98";
}

bool d88_header_says(const uint8_t* bytes, size_t size) {
    if (size < d88_old_head_bytes) {
        return false;
    }
    uint8_t media = bytes[0x1B];
    if (media != 0x00 && media != 0x10 && media != 0x20 && media != 0x30 && media != 0x40) {
        return false;
    }
    if (le32(bytes + d88_disk_size_at) < d88_old_head_bytes) {
        return false;
    }
    for (size_t i = 0; i < d88_old_track_entries; ++i) {
        uint32_t offset = track_offset(bytes, i);
        if (offset != 0) {
            return offset == d88_old_head_bytes || offset == d88_head_bytes;
        }
    }
    return le32(bytes + d88_disk_size_at) == d88_head_bytes ||
           le32(bytes + d88_disk_size_at) == d88_old_head_bytes;
}

int d88_parse(const D88Source& source, D88Layout& layout, std::string& error) {
    layout = D88Layout{};
    uint64_t size = source.bytes;
    if (size < d88_fixed_header_bytes) {
        error = "the file holds " + std::to_string(size) + " bytes, less than a D88 header";
        return -1;
    }
    uint8_t head[d88_head_bytes] = {};
    size_t head_read = size < d88_head_bytes ? static_cast<size_t>(size) : d88_head_bytes;
    if (source.read(source.state, 0, head, head_read) != 0) {
        error = "its header cannot be read";
        return -1;
    }
    uint64_t disk_size = le32(head + d88_disk_size_at);
    if (disk_size > size) {
        error = "the header gives a disk of " + std::to_string(disk_size) +
                " bytes, but the file holds " + std::to_string(size);
        return -1;
    }
    if (disk_size < d88_old_head_bytes) {
        error = "the header gives a disk of " + std::to_string(disk_size) +
                " bytes, less than its own header";
        return -1;
    }
    // Older files hold 160 track offsets: their first track starts at 2A0h. A disk with no
    // track at all is told by its size, which is then the header alone.
    size_t entries = disk_size == d88_old_head_bytes ? d88_old_track_entries : d88_track_entries;
    for (size_t i = 0; i < d88_old_track_entries; ++i) {
        uint32_t offset = track_offset(head, i);
        if (offset != 0) {
            entries = offset == d88_old_head_bytes ? d88_old_track_entries : d88_track_entries;
            break;
        }
    }
    size_t header_size = d88_fixed_header_bytes + 4 * entries;
    if (header_size > disk_size) {
        error = "the header gives a disk of " + std::to_string(disk_size) +
                " bytes, less than its own header";
        return -1;
    }
    layout.write_protected = head[0x1A] != 0;
    layout.two_hd = head[d88_media_at] == d88_media_2hd;
    layout.disk_bytes = disk_size;
    layout.tracks.assign(entries, {});
    for (size_t t = 0; t < entries; ++t) {
        uint32_t offset = track_offset(head, t);
        if (offset == 0) {
            continue;
        }
        if (offset < header_size || offset >= disk_size) {
            error = "the offset of track " + std::to_string(t) + " (" + hex(offset) +
                    ") points outside the disk's tracks (" + hex(header_size) + " to " +
                    hex(disk_size) + ")";
            return -1;
        }
        if (read_track(source, disk_size, static_cast<int>(t), offset, layout.tracks[t], error) !=
            0) {
            return -1;
        }
    }
    take_logical_layout(layout);
    return 0;
}

const D88SectorEntry* d88_find_mfm_sector(const D88Layout& layout, int cylinder, int head,
                                          const uint8_t id[4]) {
    size_t t = static_cast<size_t>(cylinder) * 2 + static_cast<size_t>(head);
    if (cylinder < 0 || head < 0 || head > 1 || t >= layout.tracks.size()) {
        return nullptr;
    }
    for (const D88SectorEntry& sector : layout.tracks[t]) {
        if (!sector.fm && std::memcmp(sector.id, id, 4) == 0) {
            return &sector;
        }
    }
    return nullptr;
}

bool d88_status_reads_good(uint8_t status) {
    return status == d88_status_good || status == d88_status_deleted;
}
