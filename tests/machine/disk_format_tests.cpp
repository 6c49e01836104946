// The MSX floppy formats as disks of the machine, whose drive is an 80-track drive: a raw image
// takes its geometry from its size, and where a size is two formats (368,640 and 327,680 bytes)
// from its first sectors as an MSX reads them (the FAT's first byte, else the boot sector's
// parameter block); a D88 of 40 cylinders is a 40-cylinder disk. Past a disk's last cylinder
// the head finds a blank track, as a real drive does: no address mark, E0h for the DISK-BIOS
// and 02h for INT 13h. The expected geometries are the formats' table of the MSX system (media
// byte, cylinders, heads, sectors), written here as numbers.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "machine/bios/controller.h"
#include "machine/bios/emulated_pcat_bios.h"
#include "machine/core/machine.h"
#include "machine/disks/pc98_statuses.h"
#include "tests/machine/controller_attempts.h"
#include "tests/machine/machine_fixture.h"
#include "tests/support/d88_writer.h"
#include "tests/support/loop_device.h"

namespace {

struct Shape {
    int cylinders;
    int heads;
    int sectors;
};

// A boot sector whose parameter block (the MSX one: 512 bytes a sector at 0Bh, the total
// sectors at 13h, the media byte at 15h, sectors a track at 18h, heads at 1Ah) says a geometry.
std::string parameter_block(const Shape& shape, uint8_t media) {
    std::string boot(512, '\0');
    auto put16 = [&](size_t at, int value) {
        boot[at] = static_cast<char>(value & 0xFF);
        boot[at + 1] = static_cast<char>(value >> 8);
    };
    boot[0] = '\xEB';
    boot[1] = '\xFE';
    boot[2] = '\x90';
    put16(0x0B, 512);
    boot[0x0D] = 2; // sectors a cluster
    put16(0x0E, 1); // reserved sectors
    boot[0x10] = 2; // FATs
    put16(0x11, 112);
    put16(0x13, shape.cylinders * shape.heads * shape.sectors);
    boot[0x15] = static_cast<char>(media);
    put16(0x16, 2);
    put16(0x18, shape.sectors);
    put16(0x1A, shape.heads);
    return boot;
}

// The disk in unit 0 is `shape` holding `image`'s sectors in logical order: its last cylinder's
// last track holds its last sector, no track holds a sector past `sectors`, a single-sided
// disk's head 1 and the cylinder past the last are blank tracks, and DOS numbers its sectors by
// that geometry.
void expect_shape(const Shape& shape, const std::string& image) {
    const Disk* disk = unit_disk(0);
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->cylinders, shape.cylinders);
    EXPECT_EQ(disk->heads, shape.heads);
    EXPECT_EQ(disk->sectors_per_track, shape.sectors);
    const int last = shape.cylinders - 1;
    const int top = shape.heads - 1;
    uint8_t id[4] = {};
    ASSERT_EQ(read_id(last, top, id).pc98, 0);
    EXPECT_EQ(id[0], last);
    EXPECT_EQ(id[1], top);
    Attempt sector = read_sector(last, top, shape.sectors);
    EXPECT_EQ(sector.pc98, 0);
    const size_t at =
        static_cast<size_t>((last * shape.heads + top) * shape.sectors + shape.sectors - 1) * 512;
    EXPECT_EQ(sector.data, image.substr(at, 512)) << "the disk's last sector";
    Attempt beyond_record = read_sector(last, top, shape.sectors + 1);
    EXPECT_EQ(beyond_record.pc98, 0xC0);
    EXPECT_EQ(beyond_record.at, 0x04);
    if (shape.heads == 1) {
        Attempt side = read_id(0, 1, id);
        EXPECT_EQ(side.pc98, 0xE0) << "head 1 of a single-sided disk";
        EXPECT_EQ(side.at, 0x02);
    }
    for (int cylinder : {shape.cylinders, shape.cylinders + 1, 79}) {
        if (cylinder >= 80 || cylinder < shape.cylinders) {
            continue;
        }
        SCOPED_TRACE("cylinder " + std::to_string(cylinder) + ", past the disk");
        Attempt blank = read_id(cylinder, 0, id);
        EXPECT_EQ(blank.pc98, 0xE0);
        EXPECT_EQ(blank.at, 0x02);
        Attempt data = read_sector(cylinder, 0, 1);
        EXPECT_EQ(data.pc98, 0xE0);
        EXPECT_EQ(data.at, 0x02);
        EXPECT_TRUE(data.data.empty());
    }
}

constexpr uint8_t no_media = 0x00; // a first FAT byte that names no format

struct RawCase {
    std::string title;
    Shape shape;          // the geometry the image is written in, and the one expected
    uint8_t fat_first;    // the first byte of sector 1
    bool with_block;      // a parameter block in sector 0
    Shape block_shape;    // what it says
    uint8_t block_media;  // and its media byte
    std::string geometry; // the unit's geometry key, or empty
};

void PrintTo(const RawCase& c, std::ostream* os) { *os << c.title; }

class RawFormat : public MachineTest, public testing::WithParamInterface<RawCase> {};

TEST_P(RawFormat, IsTheDiskOfItsGeometry) {
    const RawCase& c = GetParam();
    std::string image = raw_image(c.shape.cylinders, c.shape.heads, c.shape.sectors);
    if (c.with_block) {
        image.replace(0, 512, parameter_block(c.block_shape, c.block_media));
    }
    image[512] = static_cast<char>(c.fat_first);
    if (c.fat_first != no_media) {
        image[513] = '\xFF';
        image[514] = '\xFF';
    }
    write_file(folder / "disk.dsk", image);
    use("[unit.0]\ndisk = \"disk.dsk\"\n" + c.geometry);
    expect_shape(c.shape, image);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Formats, RawFormat, testing::Values(
    RawCase{"1dd_9", {80, 1, 9}, 0xF8, false, {}, 0, ""},
    RawCase{"2dd_9", {80, 2, 9}, 0xF9, false, {}, 0, ""},
    RawCase{"1dd_8", {80, 1, 8}, 0xFA, false, {}, 0, ""},
    RawCase{"2dd_8", {80, 2, 8}, 0xFB, false, {}, 0, ""},
    RawCase{"1d_9",  {40, 1, 9}, 0xFC, false, {}, 0, ""},
    RawCase{"2d_9",  {40, 2, 9}, 0xFD, false, {}, 0, ""},
    RawCase{"1d_8",  {40, 1, 8}, 0xFE, false, {}, 0, ""},
    RawCase{"2d_8",  {40, 2, 8}, 0xFF, false, {}, 0, ""},
    // 368,640 and 327,680 bytes with first sectors that name no format: the 80-cylinder one.
    RawCase{"368640_naming_none", {80, 1, 9}, no_media, false, {}, 0, ""},
    RawCase{"327680_naming_none", {80, 1, 8}, no_media, false, {}, 0, ""},
    // A game disk's FAT byte names none: the parameter block decides.
    RawCase{"2d_9_by_its_block", {40, 2, 9}, no_media, true, {40, 2, 9}, 0xFD, ""},
    RawCase{"2d_8_by_its_block", {40, 2, 8}, no_media, true, {40, 2, 8}, 0xFF, ""},
    // Where the FAT and the block disagree the FAT's media byte wins, as on the MSX.
    RawCase{"fat_f8_over_a_2d_block", {80, 1, 9}, 0xF8, true, {40, 2, 9}, 0xFD, ""},
    RawCase{"fat_fd_over_a_1dd_block", {40, 2, 9}, 0xFD, true, {80, 1, 9}, 0xF8, ""},
    // The description's geometry stands over what the sectors say.
    RawCase{"geometry_given", {40, 2, 9}, 0xF8, false, {}, 0, "geometry = [40, 2, 9]\n"}),
    [](const testing::TestParamInfo<RawCase>& info) { return info.param.title; });
// clang-format on

using D88Format = MachineTest;

// A 2D D88 (media 00h) of 40 cylinders, in the 80-track drive without step 2: its cylinders at
// the drive's tracks 0 to 39, and blank tracks past them.
TEST_F(D88Format, A40CylinderD88IsA40CylinderDisk) {
    for (const Shape& shape : {Shape{40, 2, 9}, Shape{40, 1, 8}}) {
        SCOPED_TRACE(std::to_string(shape.heads) + " heads, " + std::to_string(shape.sectors) +
                     " sectors");
        const std::string raw = raw_image(shape.cylinders, shape.heads, shape.sectors);
        D88Disk disk = d88_from_raw(raw, shape.cylinders, shape.heads, shape.sectors);
        disk.media_type = D88_MEDIA_2D;
        write_file(folder / "disk.d88", d88_bytes(disk));
        use("[unit.0]\ndisk = \"disk.d88\"\n");
        expect_shape(shape, raw);
        machine_reset();
    }
}

// A block device of a size of two formats is told by its first sectors as an image is: a loop
// device over a 2D 9 disk (media FDh) is 40 x 2 x 9, one over a disk whose sectors name no
// format the 80-cylinder 1DD 9.
using BlockDeviceFormat = MachineTest;

TEST_F(BlockDeviceFormat, ABlockDeviceOfTwoFormatsIsToldByItsFirstSectors) {
    if (std::string why = loop_devices_unavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    for (const Shape& shape : {Shape{40, 2, 9}, Shape{80, 1, 9}}) {
        SCOPED_TRACE(std::to_string(shape.cylinders) + " cylinders");
        std::string image = raw_image(shape.cylinders, shape.heads, shape.sectors);
        if (shape.cylinders == 40) {
            image[512] = '\xFD';
        }
        write_file(folder / "device.img", image);
        LoopDevice loop;
        ASSERT_TRUE(loop_attach(loop, folder / "device.img"));
        use("[unit.0]\ndisk = \"" + loop.path + "\"\n");
        expect_shape(shape, image);
        machine_reset();
    }
}

} // namespace
