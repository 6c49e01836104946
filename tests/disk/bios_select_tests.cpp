// Transfers through the disk BIOS the options chose, against the recording stand-in: the
// status of each BIOS as the copy commands act on it, which BIOS each operation reaches, and
// what identifying the disk sets and prints.

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#include "disk/bios_select.h"
#include "disk/error_map.h"
#include "disk/pc98_bios.h"
#include "disk/pcat_bios.h"
#include "host/far_memory.h"
#include "settings/settings.h"
#include "tests/fakes/recording_services.h"

namespace {

// ---- Status mapping ----

struct StatusCase {
    const char* title;
    bool pc98; // else PC/AT
    bool writing;
    uint16_t result;
    TransferStatus expected;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.title; }

class StatusMapping : public testing::TestWithParam<StatusCase> {};

TEST_P(StatusMapping, SortsTheBiosStatus) {
    const StatusCase& c = GetParam();
    TransferStatus status = c.pc98 ? pc98_transfer_status(c.result, c.writing)
                                   : at_transfer_status(c.result, c.writing);
    EXPECT_EQ(status, c.expected);
}

constexpr bool PC98 = true;
constexpr bool PCAT = false;
constexpr bool READ = false;
constexpr bool WRITE = true;

INSTANTIATE_TEST_SUITE_P(
    Pc98Read, StatusMapping,
    testing::Values(StatusCase{"success", PC98, READ, 0x0000, XFER_OK},
                    StatusCase{"60h not ready", PC98, READ, 0xFF60, XFER_NOT_READY},
                    StatusCase{"70h not writable", PC98, READ, 0xFF70, XFER_NOT_READY},
                    StatusCase{"61h", PC98, READ, 0xFF61, XFER_ERROR},
                    StatusCase{"68h", PC98, READ, 0xFF68, XFER_ERROR},
                    StatusCase{"80h", PC98, READ, 0xFF80, XFER_ERROR},
                    StatusCase{"90h", PC98, READ, 0xFF90, XFER_ERROR},
                    StatusCase{"A0h", PC98, READ, 0xFFA0, XFER_ERROR},
                    StatusCase{"B0h", PC98, READ, 0xFFB0, XFER_ERROR},
                    StatusCase{"C0h", PC98, READ, 0xFFC0, XFER_ERROR},
                    StatusCase{"FF00h status 00h", PC98, READ, 0xFF00, XFER_ERROR}));

INSTANTIATE_TEST_SUITE_P(Pc98Write, StatusMapping,
                         testing::Values(StatusCase{"success", PC98, WRITE, 0x0000, XFER_OK},
                                         StatusCase{"FF00h status 00h", PC98, WRITE, 0xFF00,
                                                    XFER_NOT_READY},
                                         StatusCase{"10h", PC98, WRITE, 0xFF10, XFER_NOT_READY},
                                         StatusCase{"40h", PC98, WRITE, 0xFF40, XFER_NOT_READY},
                                         StatusCase{"60h", PC98, WRITE, 0xFF60, XFER_NOT_READY},
                                         StatusCase{"70h", PC98, WRITE, 0xFF70, XFER_NOT_READY},
                                         StatusCase{"7Fh", PC98, WRITE, 0xFF7F, XFER_NOT_READY},
                                         StatusCase{"80h", PC98, WRITE, 0xFF80, XFER_ERROR},
                                         StatusCase{"90h", PC98, WRITE, 0xFF90, XFER_ERROR},
                                         StatusCase{"A0h", PC98, WRITE, 0xFFA0, XFER_ERROR},
                                         StatusCase{"C0h", PC98, WRITE, 0xFFC0, XFER_ERROR},
                                         StatusCase{"FFh", PC98, WRITE, 0xFFFF, XFER_ERROR}));

INSTANTIATE_TEST_SUITE_P(
    PcAt, StatusMapping,
    testing::Values(StatusCase{"read success", PCAT, READ, 0x00, XFER_OK},
                    StatusCase{"write success", PCAT, WRITE, 0x00, XFER_OK},
                    StatusCase{"read 80h time-out", PCAT, READ, 0x80, XFER_NOT_READY},
                    StatusCase{"write 80h time-out", PCAT, WRITE, 0x80, XFER_NOT_READY},
                    StatusCase{"read AAh not ready", PCAT, READ, 0xAA, XFER_NOT_READY},
                    StatusCase{"write AAh not ready", PCAT, WRITE, 0xAA, XFER_NOT_READY},
                    StatusCase{"read 03h protected", PCAT, READ, 0x03, XFER_ERROR},
                    StatusCase{"write 03h protected", PCAT, WRITE, 0x03, XFER_NOT_READY},
                    StatusCase{"read 02h", PCAT, READ, 0x02, XFER_ERROR},
                    StatusCase{"write 02h", PCAT, WRITE, 0x02, XFER_ERROR},
                    StatusCase{"read 04h", PCAT, READ, 0x04, XFER_ERROR},
                    StatusCase{"write 04h", PCAT, WRITE, 0x04, XFER_ERROR},
                    StatusCase{"read 10h", PCAT, READ, 0x10, XFER_ERROR},
                    StatusCase{"write 10h", PCAT, WRITE, 0x10, XFER_ERROR},
                    StatusCase{"read 40h", PCAT, READ, 0x40, XFER_ERROR},
                    StatusCase{"write 40h", PCAT, WRITE, 0x40, XFER_ERROR}));

// ---- Dispatch ----

uint8_t track[8192];
uint8_t map[error_map_bytes];
constexpr uint8_t filler = 0x5A;

class Dispatch : public testing::Test {
  protected:
    void SetUp() override {
        reset_fake_services();
        settings_reset();
        std::fill(std::begin(track), std::end(track), filler);
        std::fill(std::begin(map), std::end(map), 0);
        error_map = map;
        pc98_daua = 0x12;
        pc98_media = PC98MEDIA_2DD9;
        track_length = 4608;
    }
    void TearDown() override { error_map = nullptr; }
    bool track_untouched() {
        return std::all_of(std::begin(track), std::end(track),
                           [](uint8_t b) { return b == filler; });
    }
};

// DOS, and any value that names no BIOS, moves nothing and reports every track as moved.
TEST_F(Dispatch, NoBiosMakesNoCallAndReportsSuccess) {
    for (int16_t bios : {int16_t{DISKBIOS_DOS}, int16_t{3}, int16_t{-1}}) {
        settings.disk_bios = bios;
        fake_bios.when_empty = bios_data(std::vector<uint8_t>(8192, 0x11), 0xC0);
        EXPECT_EQ(read_track(0, 0, far_address(track), 0), XFER_OK) << bios;
        EXPECT_EQ(write_track(79, 1, far_address(track), 1), XFER_OK) << bios;
        recover_read_track(0, 0, track, 0);
        recover_write_track(0, 0, track, 0);
        EXPECT_TRUE(service_calls.empty()) << bios;
        EXPECT_TRUE(track_untouched()) << bios;
        EXPECT_TRUE(std::all_of(std::begin(map), std::end(map), [](uint8_t b) { return b == 0; }));
    }
}

TEST_F(Dispatch, Pc98TracksGoThroughInt1bOnTheSensedUnit) {
    settings.disk_bios = DISKBIOS_PC98;
    fake_bios.pc98 = {bios_success(), bios_failure(0x60), bios_failure(0x60), bios_failure(0x90)};
    EXPECT_EQ(read_track(3, 1, far_address(track), 1), XFER_OK);
    EXPECT_EQ(read_track(3, 1, far_address(track), 1), XFER_NOT_READY);
    EXPECT_EQ(write_track(3, 1, far_address(track), 1), XFER_NOT_READY);
    EXPECT_EQ(write_track(3, 1, far_address(track), 1), XFER_ERROR);
    std::vector<ServiceCall> calls = calls_named("int 1b");
    ASSERT_EQ(calls.size(), 4u);
    ASSERT_EQ(service_calls.size(), 4u);
    const uint8_t commands[] = {0x76, 0x76, 0x75, 0x75};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(high_byte(calls[i].in.ax), commands[i]);
        EXPECT_EQ(low_byte(calls[i].in.ax), 0x12) << "the drive argument is not the unit";
        EXPECT_EQ(low_byte(calls[i].in.cx), 3);
        EXPECT_EQ(high_byte(calls[i].in.dx), 1);
    }
}

TEST_F(Dispatch, PcAtTracksGoThroughInt13hOnTheDriveArgument) {
    settings.disk_bios = DISKBIOS_PCAT;
    fake_bios.at = {bios_success(), bios_failure(0x03), bios_failure(0x03), bios_failure(0x80)};
    EXPECT_EQ(read_track(5, 0, far_address(track), 1), XFER_OK);
    EXPECT_EQ(read_track(5, 0, far_address(track), 1), XFER_ERROR);
    EXPECT_EQ(write_track(5, 0, far_address(track), 1), XFER_NOT_READY);
    EXPECT_EQ(write_track(5, 0, far_address(track), 1), XFER_NOT_READY);
    std::vector<ServiceCall> calls = calls_named("int 13");
    ASSERT_EQ(calls.size(), 4u);
    ASSERT_EQ(service_calls.size(), 4u);
    const uint8_t functions[] = {0x02, 0x02, 0x03, 0x03};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(high_byte(calls[i].in.ax), functions[i]);
        EXPECT_EQ(low_byte(calls[i].in.dx), 1);
    }
}

// The track is read again one sector at a time through the same BIOS, and the failed sector is
// marked.
TEST_F(Dispatch, ReadRecoveryGoesThroughTheChosenBios) {
    settings.disk_bios = DISKBIOS_PC98;
    fake_bios.pc98 = {bios_success(), bios_failure(0xC0)};
    testing::internal::CaptureStderr();
    recover_read_track(0, 0, track, 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Read Error in sector 1.\n");
    EXPECT_EQ(calls_named("int 1b").size(), 9u);
    EXPECT_EQ(service_calls.size(), 9u);
    EXPECT_EQ(map[1], 8);

    reset_fake_services();
    settings.disk_bios = DISKBIOS_PCAT;
    fake_bios.at = {bios_failure(0x10), bios_failure(0x10), bios_failure(0x10)};
    testing::internal::CaptureStderr();
    recover_read_track(0, 1, track, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Read Error in sector 9.\n");
    std::vector<ServiceCall> calls = calls_named("int 13");
    EXPECT_EQ(calls.size(), 3u + 8u);
    EXPECT_EQ(service_calls.size(), calls.size());
    EXPECT_EQ(low_byte(calls[0].in.dx), 1) << "the drive argument is the BIOS drive";
    EXPECT_EQ(map[9], 4);
}

// After a failed track write the sectors are written one by one; the error map is a reading
// matter and stays as it was.
TEST_F(Dispatch, WriteRecoveryAfterAFailedTrackWrite) {
    for (int16_t bios : {int16_t{DISKBIOS_PC98}, int16_t{DISKBIOS_PCAT}}) {
        reset_fake_services();
        settings.disk_bios = bios;
        fake_bios.pc98 = {bios_failure(0xA0)};
        fake_bios.at = {bios_failure(0x10)};
        fake_bios.when_empty = bios_failure(0x10);
        ASSERT_EQ(write_track(2, 0, far_address(track), 0), XFER_ERROR);
        testing::internal::CaptureStderr();
        recover_write_track(2, 0, track, 0);
        std::string errors = testing::internal::GetCapturedStderr();
        std::string expected;
        for (int n = 36; n < 45; ++n) {
            expected += "Write Error in sector " + std::to_string(n) + ".\n";
        }
        EXPECT_EQ(errors, expected) << bios;
        EXPECT_TRUE(track_untouched()) << bios;
        EXPECT_TRUE(std::all_of(std::begin(map), std::end(map), [](uint8_t b) { return b == 0; }));
        const char* wanted = bios == DISKBIOS_PC98 ? "int 1b" : "int 13";
        size_t per_sector = bios == DISKBIOS_PC98 ? 1 : 3;
        EXPECT_EQ(calls_named(wanted).size(), 1 + 9 * per_sector) << bios;
        EXPECT_EQ(service_calls.size(), 1 + 9 * per_sector) << bios;
    }
}

// One sector goes into its own slot of the track buffer through the chosen BIOS; with DOS
// nothing is read and the drive counts as not ready.
TEST_F(Dispatch, SectorReadsGoThroughTheChosenBiosIntoTheSectorSlot) {
    struct Case {
        int16_t bios;
        std::vector<BiosAnswer> answers;
        TransferStatus expected;
        size_t calls;
    };
    std::vector<uint8_t> sector(512, 0x33);
    for (const Case& c : {
             Case{DISKBIOS_PC98, {bios_data(sector)}, XFER_OK, 1},
             Case{DISKBIOS_PC98, {bios_failure(0x60)}, XFER_NOT_READY, 1},
             Case{DISKBIOS_PC98, {bios_failure(0xB0)}, XFER_ERROR, 1},
             Case{DISKBIOS_PCAT, {bios_failure(0x10), bios_data(sector)}, XFER_OK, 2},
             Case{DISKBIOS_PCAT,
                  {bios_failure(0x80), bios_failure(0x80), bios_failure(0x80)},
                  XFER_NOT_READY,
                  3},
             Case{DISKBIOS_PCAT,
                  {bios_failure(0x10), bios_failure(0x10), bios_failure(0x10)},
                  XFER_ERROR,
                  3},
             Case{DISKBIOS_DOS, {}, XFER_NOT_READY, 0},
         }) {
        reset_fake_services();
        std::fill(std::begin(track), std::end(track), filler);
        settings.disk_bios = c.bios;
        for (const BiosAnswer& answer : c.answers) {
            (c.bios == DISKBIOS_PC98 ? fake_bios.pc98 : fake_bios.at).push_back(answer);
        }
        EXPECT_EQ(read_sector_in_slot(2, 1, 4, track, 1), c.expected) << c.bios;
        EXPECT_EQ(service_calls.size(), c.calls) << c.bios;
        FarAddress slot = far_address(track + 3 * 512);
        for (const ServiceCall& call : service_calls) {
            EXPECT_EQ(call.in.es, slot.segment) << c.bios;
            if (c.bios == DISKBIOS_PC98) {
                EXPECT_EQ(call.in.ax, make_word(0x76, 0x12)) << "READ DATA on the sensed unit";
                EXPECT_EQ(call.in.cx, make_word(2, 2));
                EXPECT_EQ(call.in.dx, make_word(1, 4));
                EXPECT_EQ(call.in.bp, slot.offset);
            } else {
                EXPECT_EQ(call.in.ax, make_word(0x02, 1));
                EXPECT_EQ(call.in.cx, make_word(2, 4));
                EXPECT_EQ(call.in.dx, make_word(1, 1)) << "head 1 on the drive argument";
                EXPECT_EQ(call.in.bx, slot.offset);
            }
        }
        bool read = c.expected == XFER_OK;
        for (int s = 1; s <= 9; ++s) {
            bool holds_sector = std::all_of(track + (s - 1) * 512, track + s * 512,
                                            [](uint8_t b) { return b == 0x33; });
            bool untouched = std::all_of(track + (s - 1) * 512, track + s * 512,
                                         [](uint8_t b) { return b == filler; });
            EXPECT_TRUE(s == 4 && read ? holds_sector : untouched) << c.bios << " slot " << s;
        }
    }
}

// Through the PC/AT BIOS, a 2DD disk found sets the geometry of the command and gets its medium
// line and the BIOS's line; a drive that is not ready and a 2HD disk set and print nothing.
TEST_F(Dispatch, PcAtIdentificationSetsTheGeometryOfA2ddDiskOnly) {
    struct Case {
        const char* title;
        std::vector<BiosAnswer> probes; // sectors 9, then 8 or 10
        SensedDisk expected;
        uint16_t track_bytes;
        uint16_t sectors;
        const char* lines;
    };
    std::vector<uint8_t> sector(512, 0x44);
    BiosAnswer missing = bios_failure(0x04);
    BiosAnswer time_out = bios_failure(0x80);
    for (const Case& c : {
             Case{"9 sectors",
                  {bios_data(sector), missing, missing, missing},
                  SENSED_MSX,
                  4608,
                  9,
                  "2DD 9 sector formated.\nUsing PC/AT DISK-BIOS.\n"},
             Case{"8 sectors",
                  {missing, missing, missing, bios_data(sector)},
                  SENSED_MSX,
                  4096,
                  8,
                  "2DD 8 sector formated.\nUsing PC/AT DISK-BIOS.\n"},
             Case{"2HD", {bios_data(sector), bios_data(sector)}, SENSED_2HD, 1, 1, ""},
             Case{"not ready", {time_out, time_out, time_out}, SENSED_NOT_READY, 1, 1, ""},
         }) {
        reset_fake_services();
        settings.disk_bios = DISKBIOS_PCAT;
        track_length = 1;
        at_sectors_per_track = 1;
        fake_bios.at.assign(c.probes.begin(), c.probes.end());
        testing::internal::CaptureStderr();
        const MsxFormat* format = nullptr;
        EXPECT_EQ(identify_disk(0, &format), c.expected) << c.title;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.lines) << c.title;
        EXPECT_EQ(track_length, c.track_bytes) << c.title;
        EXPECT_EQ(at_sectors_per_track, c.sectors) << c.title;
        EXPECT_TRUE(fake_bios.at.empty()) << c.title;

        // The next disk is sensed the same way, with no line and the geometry kept.
        reset_fake_services();
        fake_bios.at.assign(c.probes.begin(), c.probes.end());
        testing::internal::CaptureStderr();
        EXPECT_EQ(sense_next_disk(0, &format), c.expected) << c.title;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.title;
        EXPECT_EQ(track_length, c.track_bytes) << c.title;
    }
    at_sectors_per_track = 9;
}

} // namespace
