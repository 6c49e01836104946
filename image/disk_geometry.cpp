#include "image/disk_geometry.h"

#include <cstdio>

namespace {

// The letters of a kind of disk after its heads: by cylinders and sectors a track, as disk
// makers label them; nullptr for a geometry they have no name for.
const char* kind_letters(int cylinders, int sectors_per_track) {
    if (sectors_per_track >= 1 && sectors_per_track <= 10) {
        return cylinders == 40 ? "D" : cylinders == 80 ? "DD" : nullptr;
    }
    if (cylinders != 80) {
        return nullptr;
    }
    if (sectors_per_track == 15 || sectors_per_track == 18) {
        return "HD";
    }
    return sectors_per_track == 36 ? "ED" : nullptr;
}

} // namespace

DiskGeometry format_geometry(const MsxFormat& format) {
    return {total_sectors(format), format.heads, format.sectors_per_track, sector_bytes};
}

bool same_geometry(const DiskGeometry& first, const DiskGeometry& second) {
    return first.sectors == second.sectors && first.heads == second.heads &&
           first.sectors_per_track == second.sectors_per_track &&
           first.sector_bytes == second.sector_bytes;
}

void geometry_name(const DiskGeometry& geometry, char* text, size_t size) {
    if (geometry.sectors <= 0) {
        std::snprintf(text, size, "a disk of no sectors");
        return;
    }
    long track_sectors = static_cast<long>(geometry.heads) * geometry.sectors_per_track;
    bool named_sides = geometry.heads == 1 || geometry.heads == 2;
    if (geometry.sector_bytes == sector_bytes && named_sides && track_sectors > 0 &&
        geometry.sectors % track_sectors == 0) {
        long cylinders = geometry.sectors / track_sectors;
        const char* letters = kind_letters(static_cast<int>(cylinders), geometry.sectors_per_track);
        if (letters != nullptr) {
            std::snprintf(text, size, "%d%s %d sector", geometry.heads, letters,
                          geometry.sectors_per_track);
            return;
        }
    }
    std::snprintf(text, size, "a disk of %ld sectors of %d bytes, %d a track, %d head%s",
                  geometry.sectors, geometry.sector_bytes, geometry.sectors_per_track,
                  geometry.heads, geometry.heads == 1 ? "" : "s");
}
