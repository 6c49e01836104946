// PC-98 drive identification against the recording stand-in: the DA/UA from the system's drive
// table (through INT DCh or the work area), the READ IDs over device classes and densities, the
// sector-9 probe, and what pc98_check_drive says and leaves for the transfers.

#include <deque>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#include "disk/pc98_drive.h"

#include "disk/disk_sensing.h"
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

// What the sensing of the format then reads: sectors 1 and 2 of cylinder 0 (here naming no
// format), then the READ IDs of its looks at the tracks, with the answers given.
std::deque<BiosAnswer>
format_answers(std::deque<BiosAnswer> looks,
               BiosAnswer first_sectors = bios_data(std::vector<uint8_t>(1024))) {
    looks.push_front(first_sectors);
    return looks;
}

// The answers of a 2DD disk's tracks: under head 1, and on cylinder 40.
std::deque<BiosAnswer> two_dd_answers() {
    return format_answers({bios_id(0, 1, 1, 2), bios_id(40, 0, 1, 2)});
}

std::deque<BiosAnswer> joined(std::deque<BiosAnswer> first, const std::deque<BiosAnswer>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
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
    fake_bios.pc98 = joined(c.answers, two_dd_answers());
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
    fake_bios.pc98 = joined(then(medium_answering_at(4, 2), bios_failure(0xC0)), two_dd_answers());
    testing::internal::CaptureStderr();
    pc98_check_drive(0);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(service_calls.size(), 2u + 6u + 3u);
    EXPECT_EQ(service_calls[7].in.ax, 0x4670);
    // The format's reads go through it too: READ DATA, then READ ID (4Ah in MFM with seek).
    EXPECT_EQ(service_calls[8].in.ax, 0x7670);
    EXPECT_EQ(service_calls[9].in.ax, 0x7A70);
    EXPECT_EQ(service_calls[10].in.ax, 0x7A70);
}

TEST_F(Pc98Drive, WorkAreaTableWithUnit3) {
    work_area_table_with(2, 0x13);
    fake_bios.pc98 = joined(then(medium_answering_at(0, 2), probe_reads(0, 0)), two_dd_answers());
    testing::internal::CaptureStderr();
    pc98_check_drive(2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "2DD 9 sector formated.\n");
    EXPECT_EQ(pc98_daua, 0x13);
    EXPECT_EQ(calls_named("peek").size(), 1u);
    EXPECT_EQ(calls_named("peek")[0].peek_offset, 0x006E);
}

// ---- pc98_check_drive: the format ----

// The boot sector of a disk with the parameter block of the format of media byte `media`
// (512-byte sectors, the format's sectors, sectors a track and heads), and that byte.
std::vector<uint8_t> boot_and_fat_of(uint8_t media, int sectors, int per_track, int heads,
                                     uint8_t fat_first_byte) {
    std::vector<uint8_t> bytes(1024, 0);
    bytes[0x0B] = 0x00;
    bytes[0x0C] = 0x02;
    bytes[0x13] = static_cast<uint8_t>(sectors & 0xFF);
    bytes[0x14] = static_cast<uint8_t>(sectors >> 8);
    bytes[0x15] = media;
    bytes[0x18] = static_cast<uint8_t>(per_track);
    bytes[0x1A] = static_cast<uint8_t>(heads);
    bytes[512] = fat_first_byte;
    return bytes;
}

// The format comes from the first sectors where they name one of the sectors a track sensed;
// else from the tracks: no ID under head 1 of cylinders 0 and 1 is one side, none of its own
// cylinder on cylinders 40 and 79 (none, or one of cylinder 20 and 39: a 40-track disk read
// with the 80-track step) is 40 cylinders; one worn track of them does not make a disk smaller.
TEST_F(Pc98Drive, TheFormatFromTheBootSectorOrTheTracks) {
    struct Case {
        const char* title;
        BiosAnswer probe; // the sector-9 probe: 9 or 8 sectors a track
        std::deque<BiosAnswer> format;
        const char* line;
        uint16_t track_length;
        int heads;
    };
    BiosAnswer nine = probe_reads(0, 0);
    BiosAnswer eight = bios_failure(0xC0);
    BiosAnswer no_id = bios_failure(0xE0);
    for (const Case& c : {
             Case{"FAT says F8h",
                  nine,
                  {bios_data(boot_and_fat_of(0, 0, 0, 0, 0xF8))},
                  "1DD 9 sector formated.\n",
                  4608,
                  1},
             Case{"FAT says FFh",
                  eight,
                  {bios_data(boot_and_fat_of(0, 0, 0, 0, 0xFF))},
                  "2D 8 sector formated.\n",
                  4096,
                  2},
             Case{"block of 720 sectors, 9 a track, 2 heads, media FDh",
                  nine,
                  {bios_data(boot_and_fat_of(0xFD, 720, 9, 2, 0x00))},
                  "2D 9 sector formated.\n",
                  4608,
                  2},
             Case{"FAT's F8h wins over a block that says FDh",
                  nine,
                  {bios_data(boot_and_fat_of(0xFD, 720, 9, 2, 0xF8))},
                  "1DD 9 sector formated.\n",
                  4608,
                  1},
             Case{"FAT says F9h on an 8-sector disk: the tracks decide", eight,
                  joined({bios_data(boot_and_fat_of(0, 0, 0, 0, 0xF9))},
                         {bios_id(0, 1, 1, 2), bios_id(40, 0, 1, 2)}),
                  "2DD 8 sector formated.\n", 4096, 2},
             Case{"no ID under head 1", nine, format_answers({no_id, no_id, bios_id(40, 0, 1, 2)}),
                  "1DD 9 sector formated.\n", 4608, 1},
             Case{"head 1 of cylinder 0 worn, of cylinder 1 there", nine,
                  format_answers({no_id, bios_id(1, 1, 1, 2), bios_id(40, 0, 1, 2)}),
                  "2DD 9 sector formated.\n", 4608, 2},
             Case{"no ID on cylinders 40 and 79", eight,
                  format_answers({bios_id(0, 1, 1, 2), no_id, no_id}), "2D 8 sector formated.\n",
                  4096, 2},
             Case{"cylinder 40 worn, 79 there", eight,
                  format_answers({bios_id(0, 1, 1, 2), no_id, bios_id(79, 0, 1, 2)}),
                  "2DD 8 sector formated.\n", 4096, 2},
             Case{"cylinders 20 and 39's IDs on cylinders 40 and 79", nine,
                  format_answers({bios_id(0, 1, 1, 2), bios_id(20, 0, 1, 2), bios_id(39, 0, 1, 2)}),
                  "2D 9 sector formated.\n", 4608, 2},
             Case{"neither", eight, format_answers({no_id, no_id, no_id, no_id}),
                  "1D 8 sector formated.\n", 4096, 1},
             Case{"first sectors unreadable", nine,
                  format_answers({bios_id(0, 1, 1, 2), bios_id(40, 0, 1, 2)}, bios_failure(0xE0)),
                  "2DD 9 sector formated.\n", 4608, 2},
         }) {
        reset_fake_services();
        extension_table_with(1, 0x90);
        fake_bios.pc98 = joined(then(medium_answering_at(0, 2), c.probe), c.format);
        testing::internal::CaptureStderr();
        pc98_check_drive(1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.title;
        EXPECT_EQ(track_length, c.track_length) << c.title;
        EXPECT_EQ(disk_in_drive->heads, c.heads) << c.title;
        EXPECT_TRUE(fake_bios.pc98.empty()) << c.title;
    }
    disk_in_drive = msx_format_of_media(0xF9);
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
