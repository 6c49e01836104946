#include "image/image_format.h"

#include <cstring>

void make_fat_head_sector(uint8_t* sector, const MediaFormat& format) {
    std::memset(sector, 0, sector_bytes);
    sector[0] = format.disk->media;
    sector[1] = 0xFF;
    sector[2] = 0xFF;
}

namespace {

constexpr int new_sectors_per_cluster = 2;
constexpr int new_root_entries = 112;

void put_le16(uint8_t* bytes, int value) {
    bytes[0] = static_cast<uint8_t>(value & 0xFF);
    bytes[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

} // namespace

void fit_boot_sector_to_format(uint8_t* boot, const MediaFormat& format) {
    // The FAT's byte is left out: the block alone says what the source claimed.
    const MsxFormat* claimed = msx_format_of_boot(boot, 0x00);
    const MsxFormat& disk = *format.disk;
    if (claimed == nullptr || claimed->media == disk.media) {
        return;
    }
    boot[0x0D] = new_sectors_per_cluster;
    put_le16(boot + 0x0E, reserved_sectors);
    boot[0x10] = fat_copies;
    put_le16(boot + 0x11, new_root_entries);
    put_le16(boot + 0x13, total_sectors(format));
    boot[0x15] = disk.media;
    put_le16(boot + 0x16, format.fat_sectors);
    put_le16(boot + 0x18, disk.sectors_per_track);
    put_le16(boot + 0x1A, disk.heads);
}
