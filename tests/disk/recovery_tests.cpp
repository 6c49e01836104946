// Sector-by-sector recovery against the recording stand-in: one call (PC-98) or up to three
// (PC/AT) per sector through the sector's own slot, the disk sector numbers in the error lines,
// the "_ErrSec_" mark and the error codes in the track buffer and the error map.

#include <algorithm>
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#include "disk/error_map.h"
#include "disk/pc98_bios.h"
#include "disk/recovery.h"
#include "host/far_memory.h"
#include "tests/fakes/recording_services.h"

namespace {

// ---- Error codes ----

struct CodeCase {
    uint8_t status;
    uint8_t code;
};

void PrintTo(const CodeCase& c, std::ostream* os) {
    *os << "status " << std::hex << int(c.status) << "h";
}

class AtErrorCode : public testing::TestWithParam<CodeCase> {};

TEST_P(AtErrorCode, ByStatus) { EXPECT_EQ(at_error_code(GetParam().status), GetParam().code); }

INSTANTIATE_TEST_SUITE_P(Statuses, AtErrorCode,
                         testing::Values(CodeCase{0x00, 0}, CodeCase{0x03, 1}, CodeCase{0x80, 2},
                                         CodeCase{0xAA, 2}, CodeCase{0x10, 4}, CodeCase{0x40, 6},
                                         CodeCase{0x04, 8}, CodeCase{0x01, 10}, CodeCase{0x06, 10},
                                         CodeCase{0x07, 10}, CodeCase{0xCC, 11}, CodeCase{0x02, 12},
                                         CodeCase{0x08, 12}, CodeCase{0x09, 12}, CodeCase{0x20, 12},
                                         CodeCase{0xFF, 12}));

class Pc98ErrorCode : public testing::TestWithParam<CodeCase> {};

// Only the high nibble counts: the status and the same nibble with the low bits set agree.
TEST_P(Pc98ErrorCode, ByHighNibble) {
    EXPECT_EQ(pc98_error_code(GetParam().status), GetParam().code);
    EXPECT_EQ(pc98_error_code(GetParam().status | 0x0F), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Statuses, Pc98ErrorCode,
                         testing::Values(CodeCase{0x00, 0}, CodeCase{0x10, 12}, CodeCase{0x20, 12},
                                         CodeCase{0x30, 12}, CodeCase{0x40, 6}, CodeCase{0x50, 12},
                                         CodeCase{0x60, 2}, CodeCase{0x70, 1}, CodeCase{0x80, 12},
                                         CodeCase{0x90, 2}, CodeCase{0xA0, 4}, CodeCase{0xB0, 4},
                                         CodeCase{0xC0, 8}, CodeCase{0xD0, 8}, CodeCase{0xE0, 8},
                                         CodeCase{0xF0, 12}));

// ---- Recovery ----

uint8_t track[8192];

// What a track buffer holds before a recovery: every byte of slot s is 0xA0 + s, so a sector
// moved into the wrong slot, or a mark in the wrong place, shows.
uint8_t slot_filler(int sector) { return static_cast<uint8_t>(0xA0 + sector); }

// The 512 bytes of sector s as the scripted disk holds them.
std::vector<uint8_t> sector_data(int sector) {
    return std::vector<uint8_t>(512, static_cast<uint8_t>(0x10 * sector + 1));
}

std::vector<uint8_t> slot(int sector) {
    const uint8_t* first = track + (sector - 1) * 512;
    return {first, first + 512};
}

// What a sector that delivered nothing leaves in its slot: the no-data pattern over 512 bytes.
std::vector<uint8_t> no_data() {
    std::vector<uint8_t> bytes(512);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>("_NoData_"[i % 8]);
    }
    return bytes;
}

// A slot marked unreadable: "_ErrSec_", the code, then the bytes it held after the failure.
std::vector<uint8_t> marked(uint8_t code, const std::vector<uint8_t>& held) {
    std::vector<uint8_t> bytes = held;
    std::memcpy(bytes.data(), "_ErrSec_", 8);
    bytes[8] = code;
    return bytes;
}

class Recovery : public testing::Test {
  protected:
    void SetUp() override {
        reset_fake_services();
        map.assign(error_map_bytes, 0);
        error_map = map.data();
        for (int s = 1; s <= 16; ++s) {
            std::memset(track + (s - 1) * 512, slot_filler(s), 512);
        }
        pc98_daua = 0x12;
        pc98_media = PC98MEDIA_2DD9;
        track_length = 4608;
    }
    void TearDown() override { error_map = nullptr; }
    // Every sector of a track reads back its own data.
    void readable_sectors(std::deque<BiosAnswer>& queue, int first, int last) {
        for (int s = first; s <= last; ++s) {
            queue.push_back(bios_data(sector_data(s)));
        }
    }
    std::vector<int> map_entries() {
        std::vector<int> entries;
        for (size_t n = 0; n < map.size(); ++n) {
            if (map[n] != 0) {
                entries.push_back(static_cast<int>(n));
            }
        }
        return entries;
    }
    std::vector<uint8_t> map;
};

// The registers of every single-sector INT 13h call: one sector of the given cylinder, head and
// drive, through the slot of its sector.
void expect_at_sector_call(const ServiceCall& call, uint8_t function, int cylinder, int head,
                           int sector, int drive) {
    FarAddress base = far_address(track);
    EXPECT_EQ(call.what, "int 13");
    EXPECT_EQ(call.in.ax, make_word(function, 1));
    EXPECT_EQ(call.in.cx, make_word(static_cast<uint8_t>(cylinder), static_cast<uint8_t>(sector)));
    EXPECT_EQ(call.in.dx, make_word(static_cast<uint8_t>(head), static_cast<uint8_t>(drive)));
    EXPECT_EQ(call.in.es, base.segment);
    EXPECT_EQ(call.in.bx, base.offset + (sector - 1) * 512);
}

void expect_pc98_sector_call(const ServiceCall& call, uint8_t command, int cylinder, int head,
                             int sector) {
    FarAddress base = far_address(track);
    EXPECT_EQ(call.what, "int 1b");
    EXPECT_EQ(call.in.ax, make_word(command, 0x12));
    EXPECT_EQ(call.in.bx, 512);
    EXPECT_EQ(call.in.cx, make_word(2, static_cast<uint8_t>(cylinder)));
    EXPECT_EQ(call.in.dx, make_word(static_cast<uint8_t>(head), static_cast<uint8_t>(sector)));
    EXPECT_EQ(call.in.es, base.segment);
    EXPECT_EQ(call.in.bp, base.offset + (sector - 1) * 512);
}

// PC/AT: sector 1 of cylinder 0, head 0 fails three times with a CRC error that moves damaged
// data; the others read.
TEST_F(Recovery, AtUnreadableFirstSectorIsDiskSector0) {
    std::vector<uint8_t> damaged(512, 0x77);
    fake_bios.at = {bios_data(damaged, 0x10), bios_data(damaged, 0x10), bios_data(damaged, 0x10)};
    readable_sectors(fake_bios.at, 2, 9);
    testing::internal::CaptureStderr();
    at_recover_read_track(0, 0, track, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Read Error in sector 0.\n");
    EXPECT_EQ(map_entries(), std::vector<int>{0});
    EXPECT_EQ(map[0], 4);
    EXPECT_EQ(slot(1), marked(4, damaged)) << "bytes 9 to 511 keep the damaged data";
    for (int s = 2; s <= 9; ++s) {
        EXPECT_EQ(slot(s), sector_data(s)) << "sector " << s;
    }
    EXPECT_EQ(slot(10), std::vector<uint8_t>(512, slot_filler(10))) << "past the track";

    ASSERT_EQ(service_calls.size(), 3u + 8u);
    for (int attempt = 0; attempt < 3; ++attempt) {
        expect_at_sector_call(service_calls[attempt], 0x02, 0, 0, 1, 1);
    }
    for (int s = 2; s <= 9; ++s) {
        expect_at_sector_call(service_calls[s + 1], 0x02, 0, 0, s, 1);
    }
}

TEST_F(Recovery, AtLastSectorOfTheDiskIs1439) {
    readable_sectors(fake_bios.at, 1, 8);
    fake_bios.at.insert(fake_bios.at.end(), 3, bios_failure(0x04));
    testing::internal::CaptureStderr();
    at_recover_read_track(79, 1, track, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Read Error in sector 1439.\n");
    EXPECT_EQ(map_entries(), std::vector<int>{1439});
    EXPECT_EQ(map[1439], 8);
    EXPECT_EQ(slot(9), marked(8, no_data()))
        << "a missing sector moves nothing: the slot holds the no-data pattern, not what the "
           "buffer held before";
    expect_at_sector_call(service_calls.back(), 0x02, 79, 1, 9, 0);
}

// A sector that reads on the third attempt is simply read.
TEST_F(Recovery, AtThirdAttemptSucceeds) {
    fake_bios.at = {bios_failure(0x10), bios_failure(0x10), bios_data(sector_data(5))};
    fake_bios.when_empty = bios_success();
    testing::internal::CaptureStderr();
    at_recover_read_track(3, 0, track, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(map_entries().empty());
    EXPECT_EQ(slot(1), sector_data(5));
    EXPECT_EQ(service_calls.size(), 3u + 8u);
}

TEST_F(Recovery, AtCodeIsTheLastAttemptsStatus) {
    fake_bios.at = {bios_failure(0x04), bios_failure(0x10), bios_failure(0x02)};
    testing::internal::CaptureStderr();
    at_recover_read_track(1, 1, track, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Read Error in sector 27.\n");
    EXPECT_EQ(map[27], 12);
    EXPECT_EQ(slot(1)[8], 12);
}

// Several bad sectors in one track: each gets its own line, in sector order, and its own mark.
TEST_F(Recovery, AtEveryBadSectorIsReported) {
    for (int s = 1; s <= 9; ++s) {
        if (s == 2 || s == 7) {
            fake_bios.at.insert(fake_bios.at.end(), 3, bios_failure(s == 2 ? 0x04 : 0x40));
        } else {
            fake_bios.at.push_back(bios_data(sector_data(s)));
        }
    }
    testing::internal::CaptureStderr();
    at_recover_read_track(2, 0, track, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Read Error in sector 37.\nRead Error in sector 42.\n");
    EXPECT_EQ(map_entries(), (std::vector<int>{37, 42}));
    EXPECT_EQ(map[37], 8);
    EXPECT_EQ(map[42], 6);
    EXPECT_EQ(slot(2)[8], 8);
    EXPECT_EQ(slot(7)[8], 6);
    EXPECT_EQ(slot(8), sector_data(8));
}

TEST_F(Recovery, AtWriteRetriesThenReports) {
    fake_bios.at = {bios_failure(0x04), bios_success()}; // sector 1 on the second attempt
    fake_bios.at.insert(fake_bios.at.end(), 3, bios_failure(0x03)); // sector 2 never
    std::vector<uint8_t> before(track, track + sizeof track);
    testing::internal::CaptureStderr();
    EXPECT_EQ(at_recover_write_track(40, 1, track, 1), track_sector(2));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Write Error in sector 730.\n");
    EXPECT_EQ(std::vector<uint8_t>(track, track + sizeof track), before);
    EXPECT_TRUE(map_entries().empty());
    ASSERT_EQ(service_calls.size(), 2u + 3u + 7u);
    int index = 0;
    for (int s = 1; s <= 9; ++s) {
        int attempts = s == 1 ? 2 : s == 2 ? 3 : 1;
        for (int a = 0; a < attempts; ++a, ++index) {
            expect_at_sector_call(service_calls[index], 0x03, 40, 1, s, 1);
            EXPECT_EQ(service_calls[index].written, slot(s));
        }
    }
}

// PC-98: one READ DATA per sector, with the BIOS's retry bit; the code comes from the status's
// high nibble.
struct Pc98StatusCase {
    uint8_t status;
    uint8_t code;
};

void PrintTo(const Pc98StatusCase& c, std::ostream* os) {
    *os << "status " << std::hex << int(c.status) << "h";
}

class Pc98ReadRecovery : public Recovery, public testing::WithParamInterface<Pc98StatusCase> {};

TEST_P(Pc98ReadRecovery, MarksTheSectorWithTheCode) {
    readable_sectors(fake_bios.pc98, 1, 3);
    fake_bios.pc98.push_back(bios_failure(GetParam().status));
    readable_sectors(fake_bios.pc98, 5, 9);
    testing::internal::CaptureStderr();
    pc98_recover_read_track(10, 1, track);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Read Error in sector 192.\n");
    // A failure with status 00h is still a failure: reported and marked, with code 0.
    EXPECT_EQ(map_entries(), GetParam().code != 0 ? std::vector<int>{192} : std::vector<int>{});
    EXPECT_EQ(map[192], GetParam().code);
    EXPECT_EQ(slot(4), marked(GetParam().code, no_data()));
    EXPECT_EQ(slot(5), sector_data(5));
    EXPECT_EQ(track_length, 4608);
    ASSERT_EQ(service_calls.size(), 9u);
    for (int s = 1; s <= 9; ++s) {
        expect_pc98_sector_call(service_calls[s - 1], 0x76, 10, 1, s);
    }
}

INSTANTIATE_TEST_SUITE_P(Statuses, Pc98ReadRecovery,
                         testing::Values(Pc98StatusCase{0xC0, 8}, Pc98StatusCase{0xB0, 4},
                                         Pc98StatusCase{0x70, 1}, Pc98StatusCase{0x60, 2},
                                         Pc98StatusCase{0x90, 2}, Pc98StatusCase{0x40, 6},
                                         Pc98StatusCase{0x50, 12}, Pc98StatusCase{0x00, 0}));

// A CRC error delivers the sector's damaged data: it stays after the mark, on both BIOSes; the
// no-data pattern is only what a read that moved nothing leaves.
TEST_F(Recovery, DamagedDataOfACrcErrorStays) {
    std::vector<uint8_t> damaged(512, 0x5A);
    fake_bios.at.insert(fake_bios.at.end(), 3, bios_data(damaged, 0x10));
    readable_sectors(fake_bios.at, 2, 9);
    testing::internal::CaptureStderr();
    at_recover_read_track(0, 0, track, 0);
    fake_bios.pc98 = {bios_data(damaged, 0xB0)};
    readable_sectors(fake_bios.pc98, 2, 9);
    std::vector<uint8_t> first_at = slot(1);
    pc98_recover_read_track(0, 1, track);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(first_at, marked(4, damaged));
    EXPECT_EQ(slot(1), marked(4, damaged));
}

TEST_F(Recovery, Pc98EightSectorNumbering) {
    pc98_media = PC98MEDIA_2DD8;
    track_length = 4096;
    fake_bios.when_empty = bios_failure(0xE0);
    testing::internal::CaptureStderr();
    pc98_recover_read_track(1, 0, track);
    std::string first_track = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first_track.substr(0, first_track.find('\n') + 1), "Read Error in sector 16.\n");
    EXPECT_EQ(service_calls.size(), 8u);
    EXPECT_EQ(map_entries().front(), 16);
    EXPECT_EQ(map_entries().back(), 23);
    EXPECT_EQ(slot(9), std::vector<uint8_t>(512, slot_filler(9))) << "no ninth sector";

    testing::internal::CaptureStderr();
    pc98_recover_read_track(79, 1, track);
    std::string last_track = testing::internal::GetCapturedStderr();
    EXPECT_EQ(last_track.substr(last_track.rfind("Read")), "Read Error in sector 1279.\n");
    EXPECT_EQ(map_entries().back(), 1279);
    EXPECT_EQ(map[1279], 8);
    EXPECT_EQ(track_length, 4096);
}

TEST_F(Recovery, TrackThatRecoversFullyPrintsNothing) {
    readable_sectors(fake_bios.pc98, 1, 9);
    testing::internal::CaptureStderr();
    pc98_recover_read_track(0, 0, track);
    readable_sectors(fake_bios.at, 1, 9);
    at_recover_read_track(0, 0, track, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(map_entries().empty());
    for (int s = 1; s <= 9; ++s) {
        EXPECT_EQ(slot(s), sector_data(s));
    }
}

TEST_F(Recovery, Pc98WriteReportsEachFailedSector) {
    pc98_media = PC98MEDIA_2DD8;
    track_length = 4096;
    fake_bios.pc98 = {bios_success(), bios_failure(0x70), bios_success(), bios_failure(0xC0)};
    std::vector<uint8_t> before(track, track + sizeof track);
    testing::internal::CaptureStderr();
    EXPECT_EQ(pc98_recover_write_track(2, 1, track), track_sector(2) | track_sector(4));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Write Error in sector 41.\nWrite Error in sector 43.\n");
    EXPECT_EQ(std::vector<uint8_t>(track, track + sizeof track), before);
    EXPECT_TRUE(map_entries().empty());
    EXPECT_EQ(track_length, 4096);
    ASSERT_EQ(service_calls.size(), 8u) << "one call a sector, no retry of its own";
    for (int s = 1; s <= 8; ++s) {
        expect_pc98_sector_call(service_calls[s - 1], 0x75, 2, 1, s);
        EXPECT_EQ(service_calls[s - 1].written, slot(s));
    }
}

// Outside the V command there is no error map; a read recovery still marks the buffer.
TEST_F(Recovery, WithoutAnErrorMapTheBufferIsStillMarked) {
    error_map = nullptr;
    fake_bios.when_empty = bios_failure(0xB0);
    testing::internal::CaptureStderr();
    pc98_recover_read_track(0, 0, track);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(slot(9)[8], 4);
    EXPECT_TRUE(map_entries().empty());
}

// A cylinder beyond the disk would name sectors past the error map's end: they are reported but
// not stored.
TEST_F(Recovery, SectorsPastTheMapAreNotStored) {
    fake_bios.when_empty = bios_failure(0x04);
    testing::internal::CaptureStderr();
    at_recover_read_track(80, 0, track, 0);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.substr(0, errors.find('\n') + 1), "Read Error in sector 1440.\n");
    EXPECT_TRUE(map_entries().empty());
    EXPECT_EQ(slot(1)[8], 8);
}

} // namespace
