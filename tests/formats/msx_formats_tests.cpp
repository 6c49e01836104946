// The MSX floppy formats as the MSX system reads them: the media byte names the format, the
// boot sector's parameter block only where the byte names none, and the two sizes that two
// formats share. The expected geometries are those of MSX-DOS's media byte table.

#include "formats/msx_formats.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

struct Expected {
    uint8_t media;
    int cylinders, heads, sectors;
    long bytes;
    const char* name;
};

// clang-format off
constexpr Expected table[] = {
    { 0xF8, 80, 1, 9, 368640, "1DD 9 sector" },
    { 0xF9, 80, 2, 9, 737280, "2DD 9 sector" },
    { 0xFA, 80, 1, 8, 327680, "1DD 8 sector" },
    { 0xFB, 80, 2, 8, 655360, "2DD 8 sector" },
    { 0xFC, 40, 1, 9, 184320, "1D 9 sector"  },
    { 0xFD, 40, 2, 9, 368640, "2D 9 sector"  },
    { 0xFE, 40, 1, 8, 163840, "1D 8 sector"  },
    { 0xFF, 40, 2, 8, 327680, "2D 8 sector"  },
};
// clang-format on

// A boot sector with a parameter block of the geometry and media byte given.
std::array<uint8_t, 512> boot_with_block(long sectors, int per_track, int heads, uint8_t media) {
    std::array<uint8_t, 512> boot{};
    boot[0x0B] = 0x00;
    boot[0x0C] = 0x02;
    boot[0x13] = static_cast<uint8_t>(sectors);
    boot[0x14] = static_cast<uint8_t>(sectors >> 8);
    boot[0x15] = media;
    boot[0x18] = static_cast<uint8_t>(per_track);
    boot[0x1A] = static_cast<uint8_t>(heads);
    return boot;
}

TEST(MsxFormats, EachMediaByteNamesItsGeometry) {
    for (const Expected& expected : table) {
        const MsxFormat* format = msx_format_of_media(expected.media);
        ASSERT_NE(format, nullptr) << int(expected.media);
        EXPECT_EQ(format->cylinders, expected.cylinders);
        EXPECT_EQ(format->heads, expected.heads);
        EXPECT_EQ(format->sectors_per_track, expected.sectors);
        EXPECT_EQ(msx_format_bytes(*format), expected.bytes);
        EXPECT_STREQ(format->name, expected.name);
        EXPECT_EQ(msx_format_of_geometry(expected.cylinders, expected.heads, expected.sectors),
                  format);
    }
    EXPECT_EQ(msx_format_of_media(0xF0), nullptr); // a 1.44 MB disk's byte
    EXPECT_EQ(msx_format_of_geometry(80, 2, 18), nullptr);
}

TEST(MsxFormats, TheFatsMediaByteWinsOverTheParameterBlock) {
    // A block saying 2D 9 (40 x 2 x 9) on a disk whose FAT says F8 (1DD 9): the FAT decides.
    const auto boot = boot_with_block(720, 9, 2, 0xFD);
    EXPECT_EQ(msx_format_of_boot(boot.data(), 0xF8), msx_format_of_media(0xF8));
    EXPECT_EQ(msx_format_of_boot(boot.data(), 0xFD), msx_format_of_media(0xFD));
}

TEST(MsxFormats, TheParameterBlockWhereTheFatNamesNone) {
    EXPECT_EQ(msx_format_of_boot(boot_with_block(720, 9, 1, 0xF8).data(), 0x00),
              msx_format_of_media(0xF8));
    EXPECT_EQ(msx_format_of_boot(boot_with_block(720, 9, 2, 0xFD).data(), 0x00),
              msx_format_of_media(0xFD));
    // The block's media byte disagreeing with its geometry: the byte wins.
    EXPECT_EQ(msx_format_of_boot(boot_with_block(720, 9, 1, 0xFD).data(), 0x00),
              msx_format_of_media(0xFD));
    // A block of no MSX format, and a game's boot code: none.
    EXPECT_EQ(msx_format_of_boot(boot_with_block(2880, 18, 2, 0xF0).data(), 0x00), nullptr);
    std::array<uint8_t, 512> code{};
    std::memset(code.data(), 0xC9, code.size());
    EXPECT_EQ(msx_format_of_boot(code.data(), 0xC9), nullptr);
}

TEST(MsxFormats, TwoFormatsShareEachAmbiguousSize) {
    const MsxFormat* found[2] = {};
    ASSERT_EQ(msx_formats_of_size(368640, found), 2);
    EXPECT_STREQ(found[0]->name, "1DD 9 sector");
    EXPECT_STREQ(found[1]->name, "2D 9 sector");
    ASSERT_EQ(msx_formats_of_size(327680, found), 2);
    EXPECT_STREQ(found[0]->name, "1DD 8 sector");
    EXPECT_STREQ(found[1]->name, "2D 8 sector");
    ASSERT_EQ(msx_formats_of_size(737280, found), 1);
    EXPECT_STREQ(found[0]->name, "2DD 9 sector");
    EXPECT_EQ(msx_formats_of_size(1474560, found), 0);
}

} // namespace
