// The PC-98 DISK-BIOS wrappers against the recording stand-in: the command byte and registers
// each hands to INT 1Bh, the results they make of the BIOS's answer, and the whole-track
// transfers on the sensed unit.

#include <gtest/gtest.h>
#include <ostream>
#include <vector>

#include "disk/pc98_bios.h"
#include "host/far_memory.h"
#include "tests/fakes/recording_services.h"

namespace {

uint8_t track[8192];

class Pc98Bios : public testing::Test {
  protected:
    void SetUp() override {
        reset_fake_services();
        pc98_daua = 0x11;
        pc98_media = PC98MEDIA_2DD9;
        track_length = 0;
    }
    const ServiceCall& only_call() {
        EXPECT_EQ(service_calls.size(), 1u);
        EXPECT_EQ(service_calls.front().what, "int 1b");
        return service_calls.front();
    }
};

// ---- Command bytes ----

enum Wrapper { READ_ID, READ_DATA, WRITE_DATA };

struct CommandCase {
    const char* title;
    Wrapper wrapper;
    uint8_t mode;
    uint8_t command;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.title; }

class CommandByte : public Pc98Bios, public testing::WithParamInterface<CommandCase> {};

TEST_P(CommandByte, IsTheModeNibblePlusTheFunction) {
    const CommandCase& c = GetParam();
    uint16_t cylinder = 0, head = 0, sector = 0, length = 0;
    switch (c.wrapper) {
    case READ_ID:
        pc98_read_id(c.mode, 0x91, 0, 0, &cylinder, &head, &sector, &length);
        break;
    case READ_DATA:
        pc98_read_data(c.mode, 0x91, 512, 0, 0, 1, 2, far_address(track));
        break;
    case WRITE_DATA:
        pc98_write_data(c.mode, 0x91, 512, 0, 0, 1, 2, far_address(track));
        break;
    }
    EXPECT_EQ(high_byte(only_call().in.ax), c.command);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CommandByte,
    testing::Values(CommandCase{"READ ID MFM retry seek", READ_ID, 0x70, 0x7A},
                    CommandCase{"READ ID FM retry seek", READ_ID, 0x30, 0x3A},
                    CommandCase{"READ ID drops multi-track", READ_ID, 0xF0, 0x7A},
                    CommandCase{"READ ID ignores the low nibble", READ_ID, 0x4F, 0x4A},
                    CommandCase{"READ DATA MFM alone", READ_DATA, 0x40, 0x46},
                    CommandCase{"READ DATA MFM retry seek", READ_DATA, 0x70, 0x76},
                    CommandCase{"READ DATA keeps multi-track", READ_DATA, 0xF0, 0xF6},
                    CommandCase{"READ DATA ignores the low nibble", READ_DATA, 0x7F, 0x76},
                    CommandCase{"WRITE DATA MFM retry seek", WRITE_DATA, 0x70, 0x75},
                    CommandCase{"WRITE DATA FM", WRITE_DATA, 0x00, 0x05},
                    CommandCase{"WRITE DATA keeps multi-track", WRITE_DATA, 0xC0, 0xC5}));

// ---- Registers and results ----

TEST_F(Pc98Bios, ReadDataRegisters) {
    FarAddress buffer = far_address(track + 1024);
    pc98_read_data(0x70, 0x72, 0x0123, 0x4F, 1, 7, 3, buffer);
    const Registers& in = only_call().in;
    EXPECT_EQ(in.ax, 0x7672);
    EXPECT_EQ(in.bx, 0x0123);
    EXPECT_EQ(in.cx, 0x034F); // CH = N, CL = C
    EXPECT_EQ(in.dx, 0x0107); // DH = H, DL = R
    EXPECT_EQ(in.es, buffer.segment);
    EXPECT_EQ(in.bp, buffer.offset);
}

TEST_F(Pc98Bios, WriteDataRegisters) {
    FarAddress buffer = far_address(track + 512);
    pc98_write_data(0x70, 0x13, 512, 40, 0, 9, 2, buffer);
    const Registers& in = only_call().in;
    EXPECT_EQ(in.ax, 0x7513);
    EXPECT_EQ(in.bx, 512);
    EXPECT_EQ(in.cx, 0x0228);
    EXPECT_EQ(in.dx, 0x0009);
    EXPECT_EQ(in.es, buffer.segment);
    EXPECT_EQ(in.bp, buffer.offset);
}

struct ResultCase {
    const char* title;
    BiosAnswer answer;
    uint16_t result;
};

void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.title; }

class TransferResult : public Pc98Bios, public testing::WithParamInterface<ResultCase> {};

TEST_P(TransferResult, IsZeroOrFF00hPlusTheStatus) {
    fake_bios.pc98 = {GetParam().answer, GetParam().answer, GetParam().answer};
    EXPECT_EQ(pc98_read_data(0x70, 0x11, 512, 0, 0, 1, 2, far_address(track)), GetParam().result);
    EXPECT_EQ(pc98_write_data(0x70, 0x11, 512, 0, 0, 1, 2, far_address(track)), GetParam().result);
    uint16_t c = 0, h = 0, r = 0, n = 0;
    EXPECT_EQ(pc98_read_id(0x70, 0x11, 0, 0, &c, &h, &r, &n), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Answers, TransferResult,
                         testing::Values(ResultCase{"success", bios_success(), 0x0000},
                                         ResultCase{"C0h", bios_failure(0xC0), 0xFFC0},
                                         ResultCase{"60h", bios_failure(0x60), 0xFF60},
                                         ResultCase{"00h with carry", bios_failure(0x00), 0xFF00},
                                         ResultCase{"carry clear counts, not AH",
                                                    BiosAnswer{0x12, false, {}, {}}, 0x0000}));

TEST_F(Pc98Bios, ReadIdRegistersAndTheIdItFound) {
    fake_bios.pc98 = {bios_id(0x4F, 0x01, 0x09, 0x02)};
    uint16_t c = 0xBEEF, h = 0xBEEF, r = 0xBEEF, n = 0xBEEF;
    ASSERT_EQ(pc98_read_id(0x70, 0x93, 79, 1, &c, &h, &r, &n), 0);
    const Registers& in = only_call().in;
    EXPECT_EQ(in.ax, 0x7A93);
    EXPECT_EQ(low_byte(in.cx), 79);
    EXPECT_EQ(high_byte(in.dx), 1);
    EXPECT_EQ(c, 0x4F);
    EXPECT_EQ(h, 0x01);
    EXPECT_EQ(r, 0x09);
    EXPECT_EQ(n, 0x02);
}

// Every out-parameter is a byte of the ID with high byte 0, whatever else the registers hold.
TEST_F(Pc98Bios, ReadIdStoresBytes) {
    fake_bios.pc98 = {bios_id(0xFF, 0xFE, 0xFD, 0xFC)};
    uint16_t c = 0xBEEF, h = 0xBEEF, r = 0xBEEF, n = 0xBEEF;
    ASSERT_EQ(pc98_read_id(0x70, 0x11, 0, 0, &c, &h, &r, &n), 0);
    EXPECT_EQ(c, 0x00FF);
    EXPECT_EQ(h, 0x00FE);
    EXPECT_EQ(r, 0x00FD);
    EXPECT_EQ(n, 0x00FC);
}

TEST_F(Pc98Bios, FailedReadIdLeavesTheOutParametersAlone) {
    BiosAnswer failure = bios_failure(0xE0);
    failure.id = {1, 1, 1, 1};
    fake_bios.pc98 = {failure};
    uint16_t c = 0xBEEF, h = 0xCAFE, r = 0xF00D, n = 0xD00D;
    EXPECT_EQ(pc98_read_id(0x70, 0x11, 0, 0, &c, &h, &r, &n), 0xFFE0);
    EXPECT_EQ(c, 0xBEEF);
    EXPECT_EQ(h, 0xCAFE);
    EXPECT_EQ(r, 0xF00D);
    EXPECT_EQ(n, 0xD00D);
}

// ---- Whole tracks ----

struct TrackCase {
    const char* title;
    int16_t media;
    bool writing;
    uint16_t bytes;
    uint8_t command;
};

void PrintTo(const TrackCase& c, std::ostream* os) { *os << c.title; }

class TrackTransfer : public Pc98Bios, public testing::WithParamInterface<TrackCase> {};

TEST_P(TrackTransfer, OneCallFromSector1OfTheSensedUnit) {
    const TrackCase& c = GetParam();
    pc98_media = c.media;
    pc98_daua = 0x73;
    FarAddress buffer = far_address(track);
    fake_bios.pc98 = {bios_failure(0xB0), bios_success()};
    uint16_t failed = c.writing ? pc98_write_track(79, 1, buffer) : pc98_read_track(79, 1, buffer);
    EXPECT_EQ(failed, 0xFFB0);
    EXPECT_EQ(track_length, c.bytes) << "set even when the transfer fails";
    track_length = 0;
    uint16_t moved = c.writing ? pc98_write_track(79, 1, buffer) : pc98_read_track(79, 1, buffer);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(track_length, c.bytes);

    ASSERT_EQ(service_calls.size(), 2u) << "no retry of its own";
    for (const ServiceCall& call : service_calls) {
        EXPECT_EQ(call.in.ax, make_word(c.command, 0x73));
        EXPECT_EQ(call.in.bx, c.bytes);
        EXPECT_EQ(call.in.cx, 0x024F); // N = 2, cylinder 79
        EXPECT_EQ(call.in.dx, 0x0101); // head 1, sector 1
        EXPECT_EQ(call.in.es, buffer.segment);
        EXPECT_EQ(call.in.bp, buffer.offset);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Media, TrackTransfer,
    testing::Values(TrackCase{"read 9 sectors", PC98MEDIA_2DD9, false, 4608, 0x76},
                    TrackCase{"read 8 sectors", PC98MEDIA_2DD8, false, 4096, 0x76},
                    TrackCase{"write 9 sectors", PC98MEDIA_2DD9, true, 4608, 0x75},
                    TrackCase{"write 8 sectors", PC98MEDIA_2DD8, true, 4096, 0x75}));

TEST_F(Pc98Bios, TrackReadFillsTheBufferFromTheBios) {
    std::vector<uint8_t> data(4608);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i / 512 + 1);
    }
    fake_bios.pc98 = {bios_data(data)};
    ASSERT_EQ(pc98_read_track(0, 0, far_address(track)), 0);
    EXPECT_EQ(std::vector<uint8_t>(track, track + 4608), data);
}

TEST_F(Pc98Bios, TrackWriteHandsOverTheFirstTrackLengthBytes) {
    pc98_media = PC98MEDIA_2DD8;
    for (size_t i = 0; i < sizeof track; ++i) {
        track[i] = static_cast<uint8_t>(i * 13);
    }
    ASSERT_EQ(pc98_write_track(0, 0, far_address(track)), 0);
    EXPECT_EQ(only_call().written, std::vector<uint8_t>(track, track + 4096));
}

} // namespace
