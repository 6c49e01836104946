// PC-98 drive identification against the recording stand-in: the DA/UA from the system's drive
// table (through INT DCh or the work area), the READ IDs over device classes and densities, the
// sector-9 probe, and what pc98_check_drive says and leaves for the transfers.

#include <deque>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#include "disk/pc98_drive.h"
#include "host/far_memory.h"
#include "tests/fakes/recording_services.h"

namespace {

constexpr uint8_t not_ready = 0x60;
constexpr uint8_t no_mark = 0xE0; // asked in a density the track is not recorded in

// The system's drive table through the DOS extension, holding one drive's DA/UA.
void extension_table_with(uint8_t drive, uint8_t daua) {
    fake_pc98_system.extension = true;
    fake_pc98_system.drive_table[0x1B + 2 * drive] = daua;
}

// The system's drive table in the work area at 0060h:006Ch, holding one drive's DA/UA.
void work_area_table_with(uint8_t drive, uint8_t daua) {
    fake_pc98_system.memory[0x0600 + 0x006C + drive] = daua;
}

// A medium that fails every READ ID before the one at the given place in the order (counted from
// 0), which finds the ID of sector 1 with the given length code.
std::deque<BiosAnswer> medium_answering_at(int place, uint8_t length_code,
                                           uint8_t failure = not_ready) {
    std::deque<BiosAnswer> answers(static_cast<size_t>(place), bios_failure(failure));
    answers.push_back(bios_id(0, 0, 1, length_code));
    return answers;
}

// The 16 bytes a sector-9 probe reads.
BiosAnswer probe_reads(uint8_t byte0, uint8_t byte1) {
    std::vector<uint8_t> bytes(16, 0x00);
    bytes[0] = byte0;
    bytes[1] = byte1;
    return bios_data(bytes);
}

std::string exactly(const std::string& text) {
    std::string pattern = "^";
    for (char c : text) {
        if (std::string(".[]()*+?{}|^$\\").find(c) != std::string::npos) {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern + "$";
}

// The DA/UA (AL) and command byte (AH) of each INT 1Bh call so far.
std::vector<uint16_t> int1b_commands() {
    std::vector<uint16_t> commands;
    for (const ServiceCall& call : calls_named("int 1b")) {
        commands.push_back(call.in.ax);
    }
    return commands;
}

class Pc98Drive : public testing::Test {
  protected:
    void SetUp() override {
        reset_fake_services();
        pc98_daua = 0;
        pc98_media = PC98MEDIA_NONE;
        track_length = 0;
    }
};

// ---- The system's drive table ----

TEST_F(Pc98Drive, ExtensionTableGivesByte1BhPlusTwiceTheDrive) {
    extension_table_with(1, 0x91);
    fake_pc98_system.drive_table[0x1C] = 0x55; // the odd byte between two drives
    fake_pc98_system.memory[0x066D] = 0x72;    // the work area is not asked
    EXPECT_EQ(pc98_drive_daua(1), 0x91);
    ASSERT_EQ(service_calls.size(), 2u);
    EXPECT_EQ(service_calls[0].what, "int dc");
    EXPECT_EQ(service_calls[0].in.ax, 0);
    EXPECT_EQ(low_byte(service_calls[0].in.cx), 0x12);
    EXPECT_EQ(service_calls[1].what, "int dc");
    EXPECT_EQ(service_calls[1].in.ax, 0);
    EXPECT_EQ(low_byte(service_calls[1].in.cx), 0x13);
    EXPECT_NE(far_pointer(service_calls[1].in.ds, service_calls[1].in.dx), nullptr);
}

TEST_F(Pc98Drive, WorkAreaWithoutTheExtension) {
    work_area_table_with(2, 0x92);
    work_area_table_with(1, 0x71);
    EXPECT_EQ(pc98_drive_daua(2), 0x92);
    ASSERT_EQ(service_calls.size(), 2u);
    EXPECT_EQ(service_calls[0].what, "int dc");
    EXPECT_EQ(low_byte(service_calls[0].in.cx), 0x12);
    EXPECT_EQ(service_calls[0].out.ax, 0);
    EXPECT_EQ(service_calls[1].what, "peek");
    EXPECT_EQ(service_calls[1].peek_segment, 0x0060);
    EXPECT_EQ(service_calls[1].peek_offset, 0x006E);
}

TEST_F(Pc98Drive, LastLetterOfTheExtensionTable) {
    extension_table_with(25, 0x13);
    EXPECT_EQ(pc98_drive_daua(25), 0x13);
}

// ---- READ ID over classes and densities ----

struct OrderCase {
    const char* title;
    uint16_t hint;
    uint16_t density;
    uint16_t unit;
    std::vector<uint16_t> commands; // AH:AL of the six READ IDs
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.title; }

class ReadIdOrder : public Pc98Drive, public testing::WithParamInterface<OrderCase> {};

TEST_P(ReadIdOrder, TriesAllSixWhenNoneAnswers) {
    const OrderCase& c = GetParam();
    fake_bios.when_empty = bios_failure(no_mark);
    uint16_t daua = c.hint;
    uint16_t density = c.density;
    uint16_t length_code = 0xBEEF;
    EXPECT_EQ(pc98_probe_id(c.unit, 7, 1, &daua, &density, &length_code), 0xFFE0);
    EXPECT_EQ(int1b_commands(), c.commands);
    for (const ServiceCall& call : service_calls) {
        EXPECT_EQ(low_byte(call.in.cx), 7);
        EXPECT_EQ(high_byte(call.in.dx), 1);
    }
    // The last one made: class 7xh in the second density.
    EXPECT_EQ(daua, 0x70 + c.unit);
    EXPECT_EQ(density, c.density != 0 ? 0 : 0x40);
    EXPECT_EQ(length_code, 0xBEEF);
}

INSTANTIATE_TEST_SUITE_P(
    Hints, ReadIdOrder,
    testing::Values(
        OrderCase{
            "9xh hint, MFM first", 0x90, 0x40, 0, {0x7A90, 0x3A90, 0x7A10, 0x3A10, 0x7A70, 0x3A70}},
        OrderCase{"1xh hint, FM first, unit from the argument",
                  0x1F,
                  0x00,
                  2,
                  {0x3A12, 0x7A12, 0x3A92, 0x7A92, 0x3A72, 0x7A72}},
        OrderCase{"7xh hint counts as 9xh",
                  0x71,
                  0x40,
                  1,
                  {0x7A91, 0x3A91, 0x7A11, 0x3A11, 0x7A71, 0x3A71}},
        OrderCase{"no class, any nonzero preference is MFM",
                  0x00,
                  0x01,
                  3,
                  {0x7A93, 0x3A93, 0x7A13, 0x3A13, 0x7A73, 0x3A73}}));

TEST_F(Pc98Drive, ProbeStopsAtTheFirstAnswer) {
    fake_bios.pc98 = medium_answering_at(3, 2);
    uint16_t daua = 0x90;
    uint16_t density = 0x40;
    uint16_t length_code = 0;
    EXPECT_EQ(pc98_probe_id(1, 0, 0, &daua, &density, &length_code), 0);
    EXPECT_EQ(int1b_commands(), (std::vector<uint16_t>{0x7A91, 0x3A91, 0x7A11, 0x3A11}));
    EXPECT_EQ(daua, 0x11);
    EXPECT_EQ(density, 0);
    EXPECT_EQ(length_code, 2);
}

TEST_F(Pc98Drive, SenseMediaStoresNoDauaWhenNothingAnswers) {
    fake_bios.when_empty = bios_failure(not_ready);
    uint16_t daua = 0xBEEF;
    EXPECT_EQ(pc98_sense_media(0, &daua), PC98MEDIA_NONE);
    EXPECT_EQ(daua, 0xBEEF);
    EXPECT_EQ(service_calls.size(), 6u);
}

// A supported disk answers through 1xh in MFM: it is found by the first READ ID, on cylinder 0,
// head 0, and told by one probe of sector 9 through the DA/UA that answered.
TEST_F(Pc98Drive, SenseMediaAsksOneReadIdAndOneProbeOfA2ddDisk) {
    fake_bios.pc98 = {bios_id(0, 0, 1, 2), probe_reads(0x00, 0x00)};
    uint16_t daua = 0;
    EXPECT_EQ(pc98_sense_media(2, &daua), PC98MEDIA_2DD9);
    EXPECT_EQ(daua, 0x12);
    ASSERT_EQ(service_calls.size(), 2u);
    EXPECT_EQ(service_calls[0].in.ax, 0x7A12);
    EXPECT_EQ(low_byte(service_calls[0].in.cx), 0);
    EXPECT_EQ(high_byte(service_calls[0].in.dx), 0);
    const Registers& probe = service_calls[1].in;
    EXPECT_EQ(probe.ax, 0x4612); // MFM alone: no retry, no seek
    EXPECT_EQ(probe.bx, 16);
    EXPECT_EQ(probe.cx, 0x0200); // N as read, cylinder 0
    EXPECT_EQ(probe.dx, 0x0009); // head 0, sector 9
    EXPECT_NE(far_pointer(probe.es, probe.bp), nullptr);
}

// ---- pc98_check_drive: the media it accepts ----

struct AcceptCase {
    const char* title;
    uint8_t system_daua;
    std::deque<BiosAnswer> answers;
    int16_t media;
    uint16_t daua;
    uint16_t track_length;
    const char* message;
};

void PrintTo(const AcceptCase& c, std::ostream* os) { *os << c.title; }

class Accepts : public Pc98Drive, public testing::WithParamInterface<AcceptCase> {};

std::deque<BiosAnswer> then(std::deque<BiosAnswer> answers, BiosAnswer last) {
    answers.push_back(last);
    return answers;
}

TEST_P(Accepts, LeavesTheUnitMediumAndTrackLength) {
    const AcceptCase& c = GetParam();
    extension_table_with(1, c.system_daua);
    fake_bios.pc98 = c.answers;
    testing::internal::CaptureStderr();
    pc98_check_drive(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(pc98_media, c.media);
    EXPECT_EQ(pc98_daua, c.daua);
    EXPECT_EQ(track_length, c.track_length);
    EXPECT_TRUE(fake_bios.pc98.empty()) << "every scripted answer was asked for";
}

INSTANTIATE_TEST_SUITE_P(
    Media, Accepts,
    testing::Values(
        AcceptCase{"1xh, sector 9 holds data", 0x90,
                   then(medium_answering_at(0, 2), probe_reads(0xEB, 0xFE)), PC98MEDIA_2DD9, 0x10,
                   4608, "2DD 9 sector formated.\n"},
        AcceptCase{"second byte E5h", 0x90,
                   then(medium_answering_at(0, 2), probe_reads(0x00, 0xE5)), PC98MEDIA_2DD8, 0x10,
                   4096, "2DD 8 sector formated.\n"},
        AcceptCase{"both bytes E5h", 0x90, then(medium_answering_at(0, 2), probe_reads(0xE5, 0xE5)),
                   PC98MEDIA_2DD8, 0x10, 4096, "2DD 8 sector formated.\n"},
        AcceptCase{"first byte E5h only", 0x90,
                   then(medium_answering_at(0, 2), probe_reads(0xE5, 0x00)), PC98MEDIA_2DD9, 0x10,
                   4608, "2DD 9 sector formated.\n"},
        AcceptCase{"no sector 9", 0x90, then(medium_answering_at(0, 2), bios_failure(0xC0)),
                   PC98MEDIA_2DD8, 0x10, 4096, "2DD 8 sector formated.\n"},
        AcceptCase{"unit 3", 0x93, then(medium_answering_at(0, 2), probe_reads(0, 0)),
                   PC98MEDIA_2DD9, 0x13, 4608, "2DD 9 sector formated.\n"},
        AcceptCase{"91h answering only through 71h", 0x91,
                   then(medium_answering_at(4, 2), probe_reads(0, 0)), PC98MEDIA_2DD9, 0x71, 4608,
                   "2DD 9 sector formated.\n"},
        AcceptCase{"7xh in the table", 0x72, then(medium_answering_at(0, 2), bios_failure(0xC0)),
                   PC98MEDIA_2DD8, 0x12, 4096, "2DD 8 sector formated.\n"}));

TEST_F(Pc98Drive, TheProbeGoesThroughTheAnsweringDaua) {
    extension_table_with(0, 0x90);
    fake_bios.pc98 = then(medium_answering_at(4, 2), bios_failure(0xC0));
    testing::internal::CaptureStderr();
    pc98_check_drive(0);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(service_calls.size(), 2u + 6u);
    EXPECT_EQ(service_calls.back().in.ax, 0x4670);
}

TEST_F(Pc98Drive, WorkAreaTableWithUnit3) {
    work_area_table_with(2, 0x13);
    fake_bios.pc98 = then(medium_answering_at(0, 2), probe_reads(0, 0));
    testing::internal::CaptureStderr();
    pc98_check_drive(2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "2DD 9 sector formated.\n");
    EXPECT_EQ(pc98_daua, 0x13);
    EXPECT_EQ(calls_named("peek").size(), 1u);
    EXPECT_EQ(calls_named("peek")[0].peek_offset, 0x006E);
}

// ---- pc98_check_drive: refusals ----

struct RefuseCase {
    const char* title;
    uint8_t drive;
    uint8_t system_daua;
    std::deque<BiosAnswer> answers;
    BiosAnswer otherwise;
    const char* message;
};

void PrintTo(const RefuseCase& c, std::ostream* os) { *os << c.title; }

class Refuses : public Pc98Drive, public testing::WithParamInterface<RefuseCase> {};

TEST_P(Refuses, WithOneMessageAndStatus1) {
    const RefuseCase& c = GetParam();
    extension_table_with(c.drive < 26 ? c.drive : 0, c.system_daua);
    fake_bios.pc98 = c.answers;
    fake_bios.when_empty = c.otherwise;
    EXPECT_EXIT(pc98_check_drive(c.drive), testing::ExitedWithCode(1), exactly(c.message));
}

constexpr char not_floppy[] = "Not floppy disk drive.\n";
constexpr char bad_unit[] = "Bad unit number.\n";
constexpr char unsupported[] = "Error or non supported media.\n";

INSTANTIATE_TEST_SUITE_P(
    Drives, Refuses,
    testing::Values(RefuseCase{"table byte 80h", 1, 0x80, {}, bios_success(), not_floppy},
                    RefuseCase{"table byte 00h", 1, 0x00, {}, bios_success(), not_floppy},
                    RefuseCase{"table byte 20h", 1, 0x20, {}, bios_success(), not_floppy},
                    RefuseCase{"a drive index past Z", 40, 0x90, {}, bios_success(), not_floppy},
                    RefuseCase{"table byte 94h", 1, 0x94, {}, bios_success(), bad_unit},
                    RefuseCase{"table byte 1Fh", 1, 0x1F, {}, bios_success(), bad_unit}));

INSTANTIATE_TEST_SUITE_P(
    Media, Refuses,
    testing::Values(RefuseCase{"9xh MFM 1024-byte sectors", 0, 0x90, medium_answering_at(2, 3),
                               bios_success(), "2HD isn't supported.\n"},
                    RefuseCase{"9xh MFM 512-byte sectors", 0, 0x90, medium_answering_at(2, 2),
                               bios_success(), unsupported},
                    RefuseCase{"1xh MFM 1024-byte sectors", 0, 0x90, medium_answering_at(0, 3),
                               bios_success(), unsupported},
                    RefuseCase{"7xh MFM 256-byte sectors", 0, 0x90, medium_answering_at(4, 1),
                               bios_success(), unsupported},
                    RefuseCase{"answers only in FM", 0, 0x90, medium_answering_at(1, 2, no_mark),
                               bios_success(), unsupported},
                    RefuseCase{"9xh FM 1024-byte sectors", 0, 0x90,
                               medium_answering_at(3, 3, no_mark), bios_success(), unsupported},
                    RefuseCase{
                        "no answer at all", 0, 0x90, {}, bios_failure(not_ready), unsupported},
                    RefuseCase{"sector 9 with a data CRC error", 0, 0x90,
                               then(medium_answering_at(0, 2), bios_failure(0xB0)), bios_success(),
                               unsupported},
                    RefuseCase{"sector 9 not ready", 0, 0x90,
                               then(medium_answering_at(0, 2), bios_failure(0x60)), bios_success(),
                               unsupported}));

} // namespace
