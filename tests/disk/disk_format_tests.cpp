// The geometry's helpers: the order in which the copies move tracks and number sectors, and the
// format a MediaType names.

#include <gtest/gtest.h>

#include "disk/disk_format.h"

namespace {

TEST(DiskFormat, TracksAndSectorsAreNumberedCylinderByCylinderHeadZeroFirst) {
    struct Case {
        int cylinder, head, heads, sectors_per_track, sector;
        int track, number;
    };
    // (cylinder x heads + head) x sectors + sector - 1, as MSX emulators read an image.
    for (const Case& c : {
             Case{0, 0, 2, 9, 1, 0, 0}, Case{0, 1, 2, 9, 1, 1, 9}, Case{1, 0, 2, 9, 1, 2, 18},
             Case{2, 1, 2, 9, 3, 5, 47}, Case{2, 0, 2, 8, 8, 4, 39},
             Case{79, 1, 2, 9, 9, 159, 1439}, Case{79, 1, 2, 8, 8, 159, 1279},
             Case{1, 0, 1, 9, 1, 1, 9},     // single-sided: cylinder 1 follows cylinder 0
             Case{79, 0, 1, 9, 9, 79, 719}, // the last sector of a 1DD 9-sector disk
             Case{39, 1, 2, 8, 8, 79, 639}, // the last of a 2D 8-sector disk
             Case{39, 0, 1, 8, 8, 39, 319}, // the last of a 1D 8-sector disk
         }) {
        EXPECT_EQ(track_index(c.cylinder, c.head, c.heads), c.track) << c.cylinder << "/" << c.head;
        EXPECT_EQ(disk_sector_number(c.cylinder, c.head, c.heads, c.sectors_per_track, c.sector),
                  c.number)
            << c.cylinder << "/" << c.head << "/" << c.sector;
    }
}

TEST(DiskFormat, TheTracksOfEachFormat) {
    EXPECT_EQ(disk_tracks(*msx_format_of_media(0xF9)), 160);
    EXPECT_EQ(disk_tracks(*msx_format_of_media(0xF8)), 80);
    EXPECT_EQ(disk_tracks(*msx_format_of_media(0xFD)), 80);
    EXPECT_EQ(disk_tracks(*msx_format_of_media(0xFE)), 40);
}

TEST(DiskFormat, MediaTypesOutsideTheFourCodesAre2dd9) {
    EXPECT_EQ(&media_format(MEDIA_2DD8), &media_formats[MEDIA_2DD8]);
    EXPECT_EQ(&media_format(MEDIA_1DD8), &media_formats[MEDIA_1DD8]);
    for (int16_t media : {int16_t{-1}, int16_t{4}, int16_t{0x7FFF}}) {
        EXPECT_EQ(&media_format(media), &media_formats[MEDIA_2DD9]) << media;
    }
}

} // namespace
