// DOS logical sector access against the recording stand-in: which DOS calls are made, with
// which registers and packets, and how the medium is classified.

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#include "disk/dos_sectors.h"
#include "host/far_memory.h"
#include "tests/fakes/recording_services.h"

namespace {

// A disk of 1440 sectors where every byte of sector L holds a value derived from L, so a
// transfer that reaches the wrong sectors shows.
std::vector<uint8_t> numbered_disk() {
    std::vector<uint8_t> disk(1440 * 512);
    for (size_t i = 0; i < disk.size(); ++i) {
        size_t sector = i / 512;
        disk[i] = static_cast<uint8_t>(sector * 7 + sector / 256 + i % 512);
    }
    return disk;
}

std::vector<uint8_t> sectors_of(const std::vector<uint8_t>& disk, size_t start, size_t count) {
    return {disk.begin() + static_cast<long>(start * 512),
            disk.begin() + static_cast<long>((start + count) * 512)};
}

uint8_t buffer[8 * 512];

class DosSectors : public testing::Test {
  protected:
    void SetUp() override {
        reset_fake_services();
        fake_dos.disk = numbered_disk();
        std::fill(std::begin(buffer), std::end(buffer), 0);
    }
    void start_dos(uint8_t version) {
        fake_dos.version = version;
        dos_start();
        service_calls.clear();
    }
    std::vector<uint8_t> buffer_bytes(size_t count) { return {buffer, buffer + count * 512}; }
};

struct DriveNumberCase {
    std::string parameter;
    int drive_number;
};

void PrintTo(const DriveNumberCase& c, std::ostream* os) { *os << '"' << c.parameter << '"'; }

class DriveNumber : public testing::TestWithParam<DriveNumberCase> {};

TEST_P(DriveNumber, TakesOnlyTheFirstCharacter) {
    EXPECT_EQ(dos_drive_number(GetParam().parameter.c_str()), GetParam().drive_number);
}

INSTANTIATE_TEST_SUITE_P(Parameters, DriveNumber,
                         testing::Values(DriveNumberCase{"a", 1}, DriveNumberCase{"A:", 1},
                                         DriveNumberCase{"b:", 2}, DriveNumberCase{"B:xyz", 2},
                                         DriveNumberCase{"z", 26}, DriveNumberCase{"Z:", 26},
                                         DriveNumberCase{"1:", 0}, DriveNumberCase{"1", 0},
                                         DriveNumberCase{"*", 0}, DriveNumberCase{"", 0},
                                         // the neighbours of the letters in ASCII
                                         DriveNumberCase{"@", 0}, DriveNumberCase{"[", 0},
                                         DriveNumberCase{"`", 0}, DriveNumberCase{"{", 0},
                                         DriveNumberCase{"\xC1", 0}));

TEST_F(DosSectors, StartTakesTheMajorVersionFromFunction30h) {
    fake_dos.version = 3;
    dos_start();
    EXPECT_EQ(dos_major_version, 3);
    ASSERT_EQ(service_calls.size(), 1u);
    EXPECT_EQ(service_calls[0].what, "int 21");
    EXPECT_EQ(high_byte(service_calls[0].in.ax), 0x30);
}

// Under DOS 4 and later every transfer is a packet: CX = FFFFh, DS:BX the packet, whose
// fields carry the whole start sector, the count and the buffer's address.
TEST_F(DosSectors, PacketFormFromVersion4On) {
    for (uint8_t version : {4, 5, 6}) {
        start_dos(version);
        ASSERT_EQ(dos_read_sectors(buffer, 2, 8, 0x000103A8), -1); // beyond the fake disk
        ASSERT_EQ(dos_read_sectors(buffer, 2, 8, 1432), 0);
        ASSERT_EQ(service_calls.size(), 2u);
        FarAddress address = far_address(buffer);
        const std::vector<uint8_t> high_start = {0xA8,
                                                 0x03,
                                                 0x01,
                                                 0x00,
                                                 0x08,
                                                 0x00,
                                                 low_byte(address.offset),
                                                 high_byte(address.offset),
                                                 low_byte(address.segment),
                                                 high_byte(address.segment)};
        const std::vector<uint8_t> last_block = {0x98,
                                                 0x05,
                                                 0x00,
                                                 0x00,
                                                 0x08,
                                                 0x00,
                                                 low_byte(address.offset),
                                                 high_byte(address.offset),
                                                 low_byte(address.segment),
                                                 high_byte(address.segment)};
        EXPECT_EQ(service_calls[0].packet, high_start) << "version " << int(version);
        EXPECT_EQ(service_calls[1].packet, last_block) << "version " << int(version);
        for (const ServiceCall& call : service_calls) {
            EXPECT_EQ(call.what, "int 25");
            EXPECT_EQ(call.in.ax, 0x0001); // drive B, 0-based
            EXPECT_EQ(call.in.cx, 0xFFFF);
        }
        EXPECT_EQ(buffer_bytes(8), sectors_of(fake_dos.disk, 1432, 8));
    }
}

TEST_F(DosSectors, RegisterFormBeforeVersion4) {
    start_dos(3);
    ASSERT_EQ(dos_read_sectors(buffer, 1, 8, 0x0230), 0);
    ASSERT_EQ(service_calls.size(), 1u);
    const ServiceCall& call = service_calls[0];
    FarAddress address = far_address(buffer);
    EXPECT_EQ(call.what, "int 25");
    EXPECT_EQ(call.in.ax, 0x0000);
    EXPECT_EQ(call.in.cx, 8);
    EXPECT_EQ(call.in.dx, 0x0230);
    EXPECT_EQ(call.in.ds, address.segment);
    EXPECT_EQ(call.in.bx, address.offset);
    EXPECT_TRUE(call.packet.empty());
    EXPECT_EQ(buffer_bytes(8), sectors_of(fake_dos.disk, 0x230, 8));
}

TEST_F(DosSectors, WritesGoThroughInt26hToTheNamedSectors) {
    for (uint8_t version : {3, 6}) {
        start_dos(version);
        std::fill(std::begin(buffer), std::end(buffer), version);
        ASSERT_EQ(dos_write_sectors(buffer, 26, 2, 100), 0);
        ASSERT_EQ(service_calls.size(), 1u);
        EXPECT_EQ(service_calls[0].what, "int 26");
        EXPECT_EQ(service_calls[0].in.ax, 25);
        EXPECT_EQ(sectors_of(fake_dos.disk, 100, 2), buffer_bytes(2));
        EXPECT_EQ(sectors_of(fake_dos.disk, 102, 1), sectors_of(numbered_disk(), 102, 1));
    }
}

// Below DOS 4, CX = FFFFh would announce a packet, and DX holds only 16 bits of the start
// sector: such a transfer fails before DOS is asked anything, the current drive included.
TEST_F(DosSectors, RegisterFormRefusesWhatItCannotCarry) {
    start_dos(3);
    EXPECT_EQ(dos_read_sectors(buffer, 0, 0xFFFF, 0), -1);
    EXPECT_EQ(dos_write_sectors(buffer, 1, 0xFFFF, 0), -1);
    EXPECT_EQ(dos_read_sectors(buffer, 1, 1, 0x10000), -1);
    EXPECT_EQ(dos_write_sectors(buffer, 0, 1, 0x10000), -1);
    EXPECT_TRUE(service_calls.empty());
    EXPECT_EQ(dos_read_sectors(buffer, 1, 0xFFFE, 0), -1); // passed on; DOS refuses it
    EXPECT_EQ(service_calls.size(), 1u);
}

TEST_F(DosSectors, DriveZeroIsTheCurrentDrive) {
    for (uint8_t version : {3, 6}) {
        start_dos(version);
        fake_dos.current_drive = 2; // C
        ASSERT_EQ(dos_read_sectors(buffer, 0, 1, 0), 0);
        ASSERT_EQ(service_calls.size(), 2u);
        EXPECT_EQ(service_calls[0].what, "int 21");
        EXPECT_EQ(high_byte(service_calls[0].in.ax), 0x19);
        EXPECT_EQ(service_calls[1].what, "int 25");
        EXPECT_EQ(service_calls[1].in.ax, 2);
    }
}

TEST_F(DosSectors, CarryMeansFailure) {
    for (uint8_t version : {3, 6}) {
        start_dos(version);
        fake_dos.transfers_fail = true;
        EXPECT_EQ(dos_read_sectors(buffer, 1, 8, 0), -1);
        EXPECT_EQ(dos_write_sectors(buffer, 1, 8, 0), -1);
        fake_dos.transfers_fail = false;
        EXPECT_EQ(dos_read_sectors(buffer, 1, 8, 0), 0);
        EXPECT_EQ(dos_write_sectors(buffer, 1, 8, 0), 0);
    }
}

struct MediaCase {
    uint16_t bytes_per_sector;
    uint16_t first_data_sector;
    DosMedia media;
};

void PrintTo(const MediaCase& c, std::ostream* os) {
    *os << c.bytes_per_sector << " bytes, data at " << c.first_data_sector;
}

class MediaCheck : public testing::TestWithParam<MediaCase> {};

TEST_P(MediaCheck, ReadsSectorSizeAndFirstDataSector) {
    reset_fake_services();
    fake_dos.dpbs[1] = make_dpb(GetParam().bytes_per_sector, GetParam().first_data_sector);
    EXPECT_EQ(dos_media_check(1), GetParam().media);
    ASSERT_EQ(service_calls.size(), 1u);
    EXPECT_EQ(service_calls[0].in.ax, 0x3200);
    EXPECT_EQ(service_calls[0].in.dx, 1);
}

INSTANTIATE_TEST_SUITE_P(Blocks, MediaCheck,
                         testing::Values(MediaCase{512, 14, DOSMEDIA_2DD9},
                                         MediaCase{512, 12, DOSMEDIA_2DD8},
                                         MediaCase{512, 13, DOSMEDIA_UNSUPPORTED},
                                         MediaCase{512, 0, DOSMEDIA_UNSUPPORTED},
                                         MediaCase{512, 14 + 256, DOSMEDIA_UNSUPPORTED},
                                         MediaCase{1024, 14, DOSMEDIA_UNSUPPORTED},
                                         MediaCase{1024, 12, DOSMEDIA_UNSUPPORTED},
                                         MediaCase{512 + 256, 14, DOSMEDIA_UNSUPPORTED},
                                         MediaCase{256, 14, DOSMEDIA_UNSUPPORTED}));

TEST(MediaCheckDrives, UnknownDriveIsUnsupported) {
    reset_fake_services();
    fake_dos.dpbs[1] = make_dpb(512, 14);
    EXPECT_EQ(dos_get_dpb(2), nullptr);
    EXPECT_EQ(dos_media_check(2), DOSMEDIA_UNSUPPORTED);
    EXPECT_EQ(dos_media_check(1), DOSMEDIA_2DD9);
}

// Drive 0 goes to DOS as 0: function 32h itself takes 0 for the current drive.
TEST(MediaCheckDrives, CurrentDriveIsAskedAsZero) {
    reset_fake_services();
    fake_dos.current_drive = 1;
    fake_dos.dpbs[2] = make_dpb(512, 12);
    EXPECT_EQ(dos_media_check(0), DOSMEDIA_2DD8);
    ASSERT_EQ(service_calls.size(), 1u);
    EXPECT_EQ(service_calls[0].in.dx, 0);
}

} // namespace
