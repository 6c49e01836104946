// Raw sector images and block devices: every sector MFM with ID C = cylinder, H = head,
// R = 1..S, N = 2, in logical order from offset 0, the geometry told by the size: the MSX
// formats' (formats/msx_formats.h), where a size is two of them the one the first sectors name
// as an MSX reads them, and the 2HD disk's.

#include "machine/disks/raw_layout.h"

#include "formats/msx_formats.h"

namespace {

constexpr uint64_t two_hd_bytes = 1474560; // 80 x 2 x 18: a 2HD disk, no MSX format
constexpr uint8_t raw_size_code = 2;       // N of a 512-byte sector

void take_geometry(Disk& disk, int cylinders, int heads, int sectors) {
    disk.cylinders = cylinders;
    disk.heads = heads;
    disk.sectors_per_track = sectors;
    disk.two_hd =
        static_cast<uint64_t>(cylinders) * heads * sectors * raw_sector_bytes == two_hd_bytes;
}

// The MSX format of an image of `size` bytes: its only one, or of the two a size may be, the
// one its first sectors name, else the 80-cylinder one. nullptr for a size of no MSX format.
const MsxFormat* msx_format_of_image(uint64_t size, const uint8_t* first_sectors) {
    const MsxFormat* candidates[2] = {};
    int count = msx_formats_of_size(size, candidates);
    if (count == 0) {
        return nullptr;
    }
    if (count == 2 && first_sectors != nullptr) {
        const MsxFormat* named = msx_format_of_boot(first_sectors, first_sectors[msx_sector_bytes]);
        if (named == candidates[1]) {
            return named;
        }
    }
    return candidates[0];
}

} // namespace

int raw_geometry_choose(uint64_t size, const RawGeometry& geometry, bool device,
                        const uint8_t* first_sectors, Disk& disk, std::string& error) {
    if (geometry.cylinders != 0) {
        uint64_t expected =
            static_cast<uint64_t>(geometry.cylinders) * geometry.heads * geometry.sectors * 512;
        // A device may hold more than the disk (a partition, a stick holding a disk image).
        bool fits = device ? expected <= size : expected == size;
        if (!fits) {
            error = "holds " + std::to_string(size) + " bytes, but the geometry [" +
                    std::to_string(geometry.cylinders) + ", " + std::to_string(geometry.heads) +
                    ", " + std::to_string(geometry.sectors) + "] needs " +
                    std::to_string(expected) + (device ? " or more" : "");
            return -1;
        }
        take_geometry(disk, geometry.cylinders, geometry.heads, geometry.sectors);
        return 0;
    }
    if (const MsxFormat* format = msx_format_of_image(size, first_sectors)) {
        take_geometry(disk, format->cylinders, format->heads, format->sectors_per_track);
        return 0;
    }
    if (size == two_hd_bytes) {
        take_geometry(disk, 80, 2, 18);
        return 0;
    }
    error = "holds " + std::to_string(size) +
            " bytes, a size of no known geometry (give geometry = [cylinders, heads, sectors])";
    return -1;
}

const char* raw_format_name(const Disk& disk) {
    const MsxFormat* format =
        msx_format_of_geometry(disk.cylinders, disk.heads, disk.sectors_per_track);
    return format != nullptr ? format->name : nullptr;
}

bool raw_track_held(const Disk& disk, int cylinder, int head) {
    return cylinder >= 0 && cylinder < disk.cylinders && head >= 0 && head < disk.heads;
}

uint64_t raw_sector_offset(const Disk& disk, int cylinder, int head, int record) {
    uint64_t track = static_cast<uint64_t>(cylinder) * static_cast<uint64_t>(disk.heads) +
                     static_cast<uint64_t>(head);
    return (track * static_cast<uint64_t>(disk.sectors_per_track) +
            static_cast<uint64_t>(record - 1)) *
           raw_sector_bytes;
}

void raw_track_ids(const Disk& disk, int cylinder, int head, TrackRecord& track) {
    track.sectors.assign(static_cast<size_t>(disk.sectors_per_track), SectorRecord{});
    for (int r = 1; r <= disk.sectors_per_track; ++r) {
        SectorRecord& sector = track.sectors[static_cast<size_t>(r - 1)];
        sector.id[0] = static_cast<uint8_t>(cylinder);
        sector.id[1] = static_cast<uint8_t>(head);
        sector.id[2] = static_cast<uint8_t>(r);
        sector.id[3] = raw_size_code;
    }
}

long long raw_run_offset(const Disk& disk, const RunPart parts[], int count, Density density,
                         size_t bytes) {
    if (count < 1 || density != DENSITY_MFM || bytes != raw_sector_bytes) {
        return -1;
    }
    uint64_t first = 0;
    uint64_t next = 0;
    for (int i = 0; i < count; ++i) {
        const RunPart& part = parts[i];
        const int r = part.first_id[2];
        if (!raw_track_held(disk, part.cylinder, part.head) || part.count < 1 ||
            part.first_id[0] != part.cylinder || part.first_id[1] != part.head ||
            part.first_id[3] != raw_size_code || r < 1 ||
            r + part.count - 1 > disk.sectors_per_track) {
            return -1;
        }
        uint64_t at = raw_sector_offset(disk, part.cylinder, part.head, r);
        if (i == 0) {
            first = at;
        } else if (at != next) {
            return -1;
        }
        next = at + static_cast<uint64_t>(part.count) * raw_sector_bytes;
    }
    return static_cast<long long>(first);
}
