// Raw sector images and block devices: every sector MFM with ID C = cylinder, H = head,
// R = 1..S, N = 2, in logical order from offset 0, the geometry told by the size.

#include "machine/raw_layout.h"

namespace {

struct SizeGeometry {
    uint64_t bytes;
    int cylinders;
    int heads;
    int sectors;
};

// clang-format off
constexpr SizeGeometry raw_geometries[] = {
    {737280,  80, 2, 9},  // 2DD, 9 sectors
    {655360,  80, 2, 8},  // 2DD, 8 sectors
    {368640,  80, 1, 9},  // 1DD, 9 sectors
    {327680,  80, 1, 8},  // 1DD, 8 sectors
    {1474560, 80, 2, 18}, // 2HD
};
// clang-format on

constexpr uint64_t two_hd_bytes = 1474560;
constexpr uint8_t raw_size_code = 2; // N of a 512-byte sector

} // namespace

int raw_geometry_choose(uint64_t size, const RawGeometry& geometry, bool device, Disk& disk,
                        std::string& error) {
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
        disk.cylinders = geometry.cylinders;
        disk.heads = geometry.heads;
        disk.sectors_per_track = geometry.sectors;
        disk.two_hd = expected == two_hd_bytes;
        return 0;
    }
    for (const SizeGeometry& known : raw_geometries) {
        if (known.bytes == size) {
            disk.cylinders = known.cylinders;
            disk.heads = known.heads;
            disk.sectors_per_track = known.sectors;
            disk.two_hd = size == two_hd_bytes;
            return 0;
        }
    }
    error = "holds " + std::to_string(size) +
            " bytes, a size of no known geometry (give geometry = [cylinders, heads, sectors])";
    return -1;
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
