#pragma once
// The disks quillet knows: the eight MSX floppy formats (formats/msx_formats.h), any of which a
// real disk is copied in, and the four of them a new virtual disk file can be made in, with the
// file system each of those holds. A disk's geometry is the format it was found in, never a
// constant: the tracks, their order and the logical sector numbers follow from it.

#include <cstdint>

#include "formats/msx_formats.h"
#include "settings/settings.h"

constexpr int sector_bytes = msx_sector_bytes;
constexpr int boot_sector_bytes = 512;
constexpr int fat_copies = 2;
constexpr int reserved_sectors = 1;
constexpr int root_directory_sectors = 7; // 112 entries of 32 bytes

// The formats by media byte, as msx_formats lists them.
static constexpr const MsxFormat& msx_format_f8 = msx_formats[0];
static constexpr const MsxFormat& msx_format_f9 = msx_formats[1];
static constexpr const MsxFormat& msx_format_fa = msx_formats[2];
static constexpr const MsxFormat& msx_format_fb = msx_formats[3];
static_assert(msx_format_f8.media == 0xF8 && msx_format_f9.media == 0xF9 &&
              msx_format_fa.media == 0xFA && msx_format_fb.media == 0xFB);

// The format of a new virtual disk file and the empty file system it holds.
struct MediaFormat {
    const MsxFormat* disk;
    int fat_sectors;  // sectors per FAT copy
    int data_sectors; // sectors from the first data sector to the end of the disk
};

// clang-format off
constexpr MediaFormat media_formats[] = {
    //  disk           FAT  data
    {  &msx_format_f9,  3,   1426 }, // MEDIA_2DD9
    {  &msx_format_fb,  2,   1268 }, // MEDIA_2DD8
    {  &msx_format_f8,  2,   708  }, // MEDIA_1DD9
    {  &msx_format_fa,  1,   630  }, // MEDIA_1DD8
};
// clang-format on

constexpr int total_sectors(const MsxFormat& format) {
    return static_cast<int>(msx_format_sectors(format));
}

constexpr int total_sectors(const MediaFormat& format) { return total_sectors(*format.disk); }

constexpr long image_bytes(const MsxFormat& format) { return msx_format_bytes(format); }

constexpr int first_data_sector(const MediaFormat& format) {
    return reserved_sectors + fat_copies * format.fat_sectors + root_directory_sectors;
}

// Every new file's sectors are exactly its boot sector, FATs, root directory and data area.
constexpr bool media_formats_consistent() {
    for (const MediaFormat& format : media_formats) {
        if (first_data_sector(format) + format.data_sectors != total_sectors(format)) {
            return false;
        }
    }
    return true;
}
static_assert(media_formats_consistent());

// The bytes of one track of the format.
constexpr int track_bytes(const MsxFormat& format) {
    return format.sectors_per_track * sector_bytes;
}

// The format of a MediaType; any value other than the four codes counts as MEDIA_2DD9.
constexpr const MediaFormat& media_format(int16_t media) {
    return media < MEDIA_2DD9 || media > MEDIA_1DD8 ? media_formats[MEDIA_2DD9]
                                                    : media_formats[media];
}

// The two 2DD formats, which every disk of the older paths was taken for.
static constexpr const MsxFormat& disk_2dd9 = msx_format_f9;
static constexpr const MsxFormat& disk_2dd8 = msx_format_fb;

// The most tracks and sectors a disk of any format has: those of the 2DD 9-sector one.
constexpr int largest_disk_tracks = 80 * 2;
constexpr int largest_disk_sectors = total_sectors(disk_2dd9);
constexpr bool largest_disk_holds_all() {
    for (const MsxFormat& format : msx_formats) {
        if (format.cylinders * format.heads > largest_disk_tracks ||
            total_sectors(format) > largest_disk_sectors) {
            return false;
        }
    }
    return true;
}
static_assert(largest_disk_holds_all());

// The tracks of a disk of the format, numbered cylinder by cylinder, head 0 first: the order in
// which the copy commands move them.
constexpr int disk_tracks(const MsxFormat& format) { return format.cylinders * format.heads; }

// The track (0 to disk_tracks - 1) of a cylinder and head of a disk with `heads` heads.
constexpr int track_index(int cylinder, int head, int heads) { return cylinder * heads + head; }

// The logical number of sector `sector` (1 on) of a cylinder and head of a disk with `heads`
// heads and sectors_per_track sectors a track: the order in which DOS numbers them and the
// virtual disk file holds them.
constexpr int disk_sector_number(int cylinder, int head, int heads, int sectors_per_track,
                                 int sector) {
    return track_index(cylinder, head, heads) * sectors_per_track + (sector - 1);
}
