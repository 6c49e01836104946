#pragma once
// The virtual disk file: every 512-byte sector of a disk in logical order, with no header, no
// trailer and no gaps; logical sector L lies at byte L x 512, and on a disk with H heads and S
// sectors per track sector s (1 to S) under head h on cylinder c is L = (c x H + h) x S + s - 1,
// the order in which DOS numbers the sectors of a drive. A multi-disk file holds several such
// images one after another. The four formats below are those of a new file (M and N); real
// disks are copied only in the two 2DD formats.
//
// A new file is one boot sector, taken byte for byte from its source, followed by an empty FAT12
// file system: one reserved sector, two FAT copies, a root directory of 7 sectors (112 entries)
// and the data area. Each FAT's first sector holds the media descriptor and FFh FFh; every other
// byte after the boot sector is zero.
//
// A base boot sector file ("default.bsc" unless /B names another) is any file whose first 512
// bytes are a boot sector; only those are read, so a virtual disk file serves as one.

#include <cstdint>

#include "settings/settings.h"

constexpr int sector_bytes = 512;
constexpr int boot_sector_bytes = 512;
constexpr int fat_copies = 2;
constexpr int reserved_sectors = 1;
constexpr int root_directory_sectors = 7;

struct MediaFormat {
    int cylinders;
    int heads;
    int sectors_per_track;
    uint8_t media_descriptor;
    int fat_sectors;  // sectors per FAT copy
    int data_sectors; // sectors from the first data sector to the end of the disk
};

// clang-format off
constexpr MediaFormat media_formats[] = {
    // cyl heads spt  media  FAT  data
    {  80,  2,    9,  0xF9,  3,   1426 }, // MEDIA_2DD9
    {  80,  2,    8,  0xFB,  2,   1268 }, // MEDIA_2DD8
    {  80,  1,    9,  0xF8,  2,   708  }, // MEDIA_1DD9
    {  80,  1,    8,  0xFA,  1,   630  }, // MEDIA_1DD8
};
// clang-format on

// The format of a MediaType; any value other than the four codes counts as MEDIA_2DD9.
const MediaFormat& media_format(int16_t media);

constexpr int total_sectors(const MediaFormat& format) {
    return format.cylinders * format.heads * format.sectors_per_track;
}

constexpr long image_bytes(const MediaFormat& format) {
    return static_cast<long>(total_sectors(format)) * sector_bytes;
}

constexpr int first_data_sector(const MediaFormat& format) {
    return reserved_sectors + fat_copies * format.fat_sectors + root_directory_sectors;
}

// Every format's sectors are exactly its boot sector, FATs, root directory and data area, and
// the two 2DD formats start their data area where the DOS medium check looks for it.
constexpr bool media_formats_consistent() {
    for (const MediaFormat& format : media_formats) {
        if (first_data_sector(format) + format.data_sectors != total_sectors(format)) {
            return false;
        }
    }
    return first_data_sector(media_formats[MEDIA_2DD9]) == 14 &&
           first_data_sector(media_formats[MEDIA_2DD8]) == 12;
}
static_assert(media_formats_consistent());

// Fills one sector with the first sector of a FAT of the format: the media descriptor, the two
// reserved entries (FFh FFh), zeros after them, so every cluster is free.
void make_fat_head_sector(uint8_t* sector, const MediaFormat& format);

// Reads the boot sector at the start of an open base boot sector file or virtual disk file into
// buffer (512 bytes). 0 when all 512 bytes were read; -1 when the file is shorter or unreadable.
int read_boot_sector(int file, uint8_t* buffer);
