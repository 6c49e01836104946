// The geometry a disk's boot sector names: only a parameter block that agrees with itself and
// with the first byte of its FAT names one, whatever geometry that is; a field that makes the
// block senseless, and it names none.

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "image/boot_sector_format.h"
#include "tests/support/blackbox_machine.h"

namespace {

// The first 8 sectors of a formatted disk of 9 or 8 sectors a track.
std::string disk_start(int sectors_per_track) {
    return patterned_disk(sectors_per_track, 1).substr(0, 8 * 512);
}

// The geometry named, as (sectors, heads, sectors a track), or nothing.
struct Named {
    long sectors;
    int heads;
    int sectors_per_track;
    bool operator==(const Named&) const = default;
};

std::optional<Named> named(const std::string& start, size_t bytes = 8 * 512) {
    DiskGeometry geometry;
    if (boot_sector_geometry(reinterpret_cast<const uint8_t*>(start.data()), bytes, &geometry) !=
        0) {
        return std::nullopt;
    }
    EXPECT_EQ(geometry.sector_bytes, 512);
    return Named{geometry.sectors, geometry.heads, geometry.sectors_per_track};
}

TEST(BootSectorFormat, SoundBlocksNameTheirGeometry) {
    EXPECT_EQ(named(disk_start(9)), (Named{1440, 2, 9}));
    EXPECT_EQ(named(disk_start(8)), (Named{1280, 2, 8}));
}

struct Change {
    const char* title;
    size_t at;
    std::vector<uint8_t> bytes;
    std::optional<Named> names; // what the changed block names
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.title; }

class BootSectorFieldChanged : public testing::TestWithParam<Change> {};

// One field of a sound 9-sector block changed: the block names another geometry where it still
// makes sense, and none where it does not.
TEST_P(BootSectorFieldChanged, NamesWhatTheBlockSays) {
    const Change& c = GetParam();
    std::string start = disk_start(9);
    start.replace(c.at, c.bytes.size(), std::string(c.bytes.begin(), c.bytes.end()));
    EXPECT_EQ(named(start), c.names);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, BootSectorFieldChanged,
    testing::Values(Change{"bytes_per_sector_1024", 11, {0x00, 0x04}, std::nullopt},
                    Change{"sectors_per_cluster_3", 13, {3}, std::nullopt},
                    Change{"no_reserved_sector", 14, {0, 0}, std::nullopt},
                    Change{"three_fats", 16, {3}, std::nullopt},
                    Change{"no_root_entries", 17, {0, 0}, std::nullopt},
                    // 1280 sectors of 9 a track: not a whole number of cylinders, but a FAT12
                    // file system that makes sense for its size.
                    Change{"total_of_the_8_sector_format", 19, {0x00, 0x05}, Named{1280, 2, 9}},
                    // 2880 sectors: the FAT of 3 sectors cannot cover its clusters.
                    Change{"total_of_a_2hd_disk", 19, {0x40, 0x0B}, std::nullopt},
                    Change{"media_of_the_8_sector_format", 21, {0xFB}, std::nullopt},
                    Change{"media_f8", 21, {0xF8}, std::nullopt},
                    Change{"fat_too_small", 22, {1, 0}, std::nullopt},
                    Change{"eight_sectors_a_track", 24, {8, 0}, Named{1440, 2, 8}},
                    Change{"eighteen_sectors_a_track", 24, {18, 0}, Named{1440, 2, 18}},
                    Change{"one_head", 26, {1, 0}, Named{1440, 1, 9}},
                    Change{"no_sectors_a_track", 24, {0, 0}, std::nullopt},
                    Change{"sixty_four_sectors_a_track", 24, {64, 0}, std::nullopt},
                    Change{"three_heads", 26, {3, 0}, std::nullopt},
                    Change{"no_heads", 26, {0, 0}, std::nullopt},
                    // The FAT, which an MSX reads the format from, disagrees with the block.
                    Change{"fat_media_fb", 512, {0xFB}, std::nullopt},
                    Change{"fat_media_zero", 512, {0x00}, std::nullopt},
                    // A game disk: boot code where the block would be.
                    Change{"code_over_the_block", 11, std::vector<uint8_t>(19, 0xC9),
                           std::nullopt}));

// The first FAT must begin within the bytes given; fewer than a boot sector name nothing.
TEST(BootSectorFormat, FatOutsideTheBytesGivenOrTooFewBytes) {
    std::string start = disk_start(9);
    EXPECT_EQ(named(start, 512), std::nullopt);
    EXPECT_EQ(named(start, 513), (Named{1440, 2, 9}));
    EXPECT_EQ(named(start, 511), std::nullopt);
    start[14] = 9; // nine reserved sectors: the FAT begins at byte 4608
    EXPECT_EQ(named(start), std::nullopt);
}

} // namespace
