#pragma once
// The floppy formats an MSX formats and reads: 3.5- or 5.25-inch, 512-byte sectors, 80 or 40
// cylinders, one or two heads, 9 or 8 sectors a track, each named by the media byte that the
// first byte of its FAT carries. MSX-DOS 1 takes a disk's geometry from that byte alone; the
// boot sector's parameter block is read only where the byte names no format. The one home of
// these numbers for the program and the machine alike.

#include <cstddef>
#include <cstdint>

struct MsxFormat {
    uint8_t media; // the FAT's first byte
    int cylinders;
    int heads;
    int sectors_per_track;
    const char* name; // "2DD 9 sector", as the messages name the format
};

// clang-format off
constexpr MsxFormat msx_formats[] = {
    { 0xF8, 80, 1, 9, "1DD 9 sector" },
    { 0xF9, 80, 2, 9, "2DD 9 sector" },
    { 0xFA, 80, 1, 8, "1DD 8 sector" },
    { 0xFB, 80, 2, 8, "2DD 8 sector" },
    { 0xFC, 40, 1, 9, "1D 9 sector"  },
    { 0xFD, 40, 2, 9, "2D 9 sector"  },
    { 0xFE, 40, 1, 8, "1D 8 sector"  },
    { 0xFF, 40, 2, 8, "2D 8 sector"  },
};
// clang-format on

constexpr int msx_sector_bytes = 512;

constexpr long msx_format_sectors(const MsxFormat& format) {
    return static_cast<long>(format.cylinders) * format.heads * format.sectors_per_track;
}

constexpr long msx_format_bytes(const MsxFormat& format) {
    return msx_format_sectors(format) * msx_sector_bytes;
}

// The format a media byte names (F8h to FFh), or nullptr.
const MsxFormat* msx_format_of_media(uint8_t media);

// The format of a geometry, or nullptr when it is none of them.
const MsxFormat* msx_format_of_geometry(int cylinders, int heads, int sectors_per_track);

// The format a disk's first sectors name as an MSX reads them: the first FAT's first byte when
// it is a media byte; else a boot sector parameter block (512-byte sectors; sectors a track,
// heads and total sectors of one format) whose own media byte names that format or none. boot
// is the boot sector (512 bytes); fat_first_byte the byte at the start of sector 1. nullptr
// when they name none (a game disk with boot code in place of a parameter block).
const MsxFormat* msx_format_of_boot(const uint8_t boot[msx_sector_bytes], uint8_t fat_first_byte);

// The formats a raw image of `bytes` bytes may hold: at most two (368,640 bytes is 1DD 9 or
// 2D 9; 327,680 is 1DD 8 or 2D 8), the 80-cylinder one first. The number written to found.
int msx_formats_of_size(uint64_t bytes, const MsxFormat* found[2]);
