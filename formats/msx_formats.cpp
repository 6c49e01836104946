// The MSX floppy formats: lookups by media byte, geometry, first sectors and size.

#include "formats/msx_formats.h"

#include <initializer_list>

#include "host/little_endian.h"

// Searches msx_formats row by row and returns pointers into it, so a caller frees nothing. The
// boot lookup trusts the FAT byte first, then checks the parameter block through the other two
// lookups; the size lookup can give two answers.
const MsxFormat* msx_format_of_media(uint8_t media) {
    for (const MsxFormat& format : msx_formats) {
        if (format.media == media) {
            return &format;
        }
    }
    return nullptr;
}

const MsxFormat* msx_format_of_geometry(int cylinders, int heads, int sectors_per_track) {
    for (const MsxFormat& format : msx_formats) {
        if (format.cylinders == cylinders && format.heads == heads &&
            format.sectors_per_track == sectors_per_track) {
            return &format;
        }
    }
    return nullptr;
}

const MsxFormat* msx_format_of_boot(const uint8_t boot[msx_sector_bytes], uint8_t fat_first_byte) {
    if (const MsxFormat* format = msx_format_of_media(fat_first_byte)) {
        return format;
    }
    // The parameter block: bytes per sector at 0Bh, total sectors at 13h, media at 15h,
    // sectors a track at 18h, heads at 1Ah.
    const int sector_bytes = le16(boot + 0x0B);
    const long sectors = le16(boot + 0x13);
    const uint8_t media = boot[0x15];
    const int per_track = le16(boot + 0x18);
    const int heads = le16(boot + 0x1A);
    if (sector_bytes != msx_sector_bytes || heads < 1 || per_track < 1) {
        return nullptr;
    }
    const long cylinders = sectors / (static_cast<long>(heads) * per_track);
    // The division drops a remainder, so multiplying back catches a total that is not whole
    // cylinders: with 2 heads and 9 sectors, 1,441 gives 80, which comes back as 1,440.
    if (cylinders * heads * per_track != sectors) {
        return nullptr;
    }
    const MsxFormat* format = msx_format_of_geometry(static_cast<int>(cylinders), heads, per_track);
    if (format == nullptr) {
        return nullptr;
    }
    const MsxFormat* named = msx_format_of_media(media);
    // Both pointers come from one table, so equal pointers mean the same row; a media byte below
    // F8h names no row and leaves the geometry to decide.
    return named == nullptr || named == format ? format : named;
}

int msx_formats_of_size(uint64_t bytes, const MsxFormat* found[2]) {
    int count = 0;
    // The outer loop sets the order: 368,640 bytes gives F8h, then FDh. Entries of found past the
    // count stay unwritten.
    for (const int cylinders : {80, 40}) {
        for (const MsxFormat& format : msx_formats) {
            if (format.cylinders == cylinders &&
                static_cast<uint64_t>(msx_format_bytes(format)) == bytes && count < 2) {
                found[count++] = &format;
            }
        }
    }
    return count;
}
