#include "image/boot_sector_format.h"

#include "host/little_endian.h"
#include "image/fat12_layout.h"

namespace {

constexpr int total_sectors_offset = 19;
constexpr int sectors_per_track_offset = 24;
constexpr int heads_offset = 26;
// The most sectors a track the parameter block's geometry may give (the BIOS's limit).
constexpr int most_sectors_per_track = 63;

} // namespace

int boot_sector_geometry(const uint8_t* start, size_t bytes, DiskGeometry* geometry) {
    if (bytes < static_cast<size_t>(boot_sector_bytes)) {
        return -1;
    }
    long disk_bytes = static_cast<long>(le16(start + total_sectors_offset)) * sector_bytes;
    Fat12Layout layout;
    if (read_fat12_layout(start, disk_bytes, &layout) != 0) {
        return -1;
    }
    int sectors_per_track = le16(start + sectors_per_track_offset);
    int heads = le16(start + heads_offset);
    if (sectors_per_track < 1 || sectors_per_track > most_sectors_per_track || heads < 1 ||
        heads > 2) {
        return -1;
    }
    size_t fat_start = static_cast<size_t>(layout.reserved_sectors) * sector_bytes;
    if (fat_start >= bytes || start[fat_start] != layout.media) {
        return -1;
    }
    *geometry = {layout.total_sectors, heads, sectors_per_track, sector_bytes};
    return 0;
}
