// The board's commands against a board emulated on a pseudo-terminal: the bytes of every
// command as the board gets them, the answers read, and each failure named.

#include <fcntl.h>
#include <gtest/gtest.h>

#include "machine/board/board_protocol.h"
#include "machine/board/board_status.h"
#include "machine/board/board_stream.h"
#include "machine/flux/mfm_encoder.h"
#include "machine/flux/track_decoder.h"
#include "tests/board/emulator/board_emulator.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int cylinders = 3;
// A bound no read of the emulated board comes near, however slow the machine under test.
constexpr BoardReadBound roomy{600'000, size_t{64} << 20};

std::vector<uint8_t> test_image() {
    std::vector<uint8_t> image(size_t{cylinders} * 2 * 9 * 512);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(i * 7 + i / 512);
    }
    return image;
}

std::vector<uint8_t> sector_of(const std::vector<uint8_t>& image, int cylinder, int head,
                               int record) {
    const size_t at = ((size_t(cylinder) * 2 + size_t(head)) * 9 + size_t(record - 1)) * 512;
    return {image.begin() + at, image.begin() + at + 512};
}

BoardEmulatorSetup setup_with_image() {
    BoardEmulatorSetup setup;
    setup.image = test_image();
    return setup;
}

// A line to an emulated board, opened and reset, waiting a hundred times the board's own limit
// for an answer, so that an emulator held back by a loaded host is never taken for no answer.
struct Session {
    BoardEmulator board;
    BoardLine line;
    explicit Session(BoardEmulatorSetup setup = setup_with_image()) : board(std::move(setup)) {
        line.answer_wait_ms = 100 * board_answer_wait_ms;
        EXPECT_EQ(board_open_line(board.path(), line), 0);
    }
    ~Session() { board_close_line(line); }
    std::vector<Bytes> received() {
        std::vector<Bytes> commands;
        for (const ReceivedCommand& command : board.commands()) {
            commands.push_back(command.bytes);
        }
        return commands;
    }
    // The drive on the IBM PC bus selected, its motor on.
    void ready_drive() {
        ASSERT_EQ(board_set_bus_type(line, BoardBus::ibm_pc), 0);
        ASSERT_EQ(board_select(line, 0), 0);
        ASSERT_EQ(board_motor(line, 0, true), 0);
    }
    std::vector<FluxSector> read_track(int cylinder, int head, int revolutions = 2) {
        EXPECT_EQ(board_seek(line, cylinder), 0);
        EXPECT_EQ(board_head(line, static_cast<uint8_t>(head)), 0);
        Bytes stream;
        EXPECT_EQ(board_read_flux(line, 0, static_cast<uint16_t>(revolutions + 1), roomy, stream),
                  0);
        BoardFluxRead read;
        EXPECT_EQ(board_decode_read_stream(stream, 72'000'000, read), 0);
        return decode_flux_track(board_revolutions(read));
    }
};

TEST(BoardProtocol, TheIdentityGivesTheVersionAndSampleFrequency) {
    Session session;
    BoardInfo info;
    ASSERT_EQ(board_get_info(session.line, info), 0);
    EXPECT_EQ(info.major, 1);
    EXPECT_EQ(info.minor, 4);
    EXPECT_TRUE(info.main_firmware);
    EXPECT_EQ(info.last_command, 22);
    EXPECT_EQ(info.sample_hz, 72'000'000u);
    EXPECT_EQ(info.model, 4);
    EXPECT_EQ(session.received(), (std::vector<Bytes>{{0, 3, 0}}));
    // The command came at the ordinary speed, after the reset.
    EXPECT_TRUE(session.board.commands()[0].at_normal_speed);
}

TEST(BoardProtocol, AnotherVersionIsNamed) {
    struct Case {
        const char* what;
        uint8_t major, minor;
        bool main_firmware;
        uint8_t last_command;
        uint32_t sample_hz;
        int result;
    };
    const Case cases[] = {
        {"today's firmware", 1, 4, true, 22, 72'000'000, 0},
        {"the oldest spoken to", 0, 31, true, 20, 72'000'000, 0},
        {"older", 0, 30, true, 20, 72'000'000, board_other_version},
        {"the updater", 1, 4, false, 22, 72'000'000, board_other_version},
        {"without the pin level", 0, 40, true, 19, 72'000'000, board_other_version},
        {"without a sample frequency", 1, 4, true, 22, 0, board_other_version},
        {"a sample clock no board runs at", 1, 4, true, 22, 4'000'000, board_identity_garbled},
        {"a sample clock far past any board's", 1, 4, true, 22, 3'000'000'000u,
         board_identity_garbled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoardEmulatorSetup setup;
        setup.major = c.major;
        setup.minor = c.minor;
        setup.main_firmware = c.main_firmware;
        setup.last_command = c.last_command;
        setup.sample_hz = c.sample_hz;
        Session session(setup);
        BoardInfo info;
        EXPECT_EQ(board_get_info(session.line, info), c.result);
    }
}

// 32 bytes of garbage after a sound answer are no board's identity, and are refused.
TEST(BoardProtocol, AnIdentityOfRandomBytesIsRefused) {
    BoardEmulatorSetup setup;
    setup.garbage_identity = true;
    Session session(setup);
    BoardInfo info;
    EXPECT_EQ(board_get_info(session.line, info), board_identity_garbled);
}

TEST(BoardProtocol, DriveCommandsAreFramedWithTheirLength) {
    Session session;
    session.ready_drive();
    EXPECT_EQ(board_seek(session.line, 2), 0);
    EXPECT_EQ(board_head(session.line, 1), 0);
    EXPECT_EQ(board_seek(session.line, 0), 0);
    EXPECT_EQ(board_motor(session.line, 0, false), 0);
    EXPECT_EQ(board_deselect(session.line), 0);
    // A cylinder past a signed byte takes two bytes; the emulated drive has no cylinder 200.
    EXPECT_EQ(board_seek(session.line, 200), board_no_drive_picked);
    EXPECT_EQ(board_select(session.line, 0), 0);
    EXPECT_EQ(board_seek(session.line, 200), board_no_such_cylinder);
    const std::vector<Bytes> expected = {{14, 3, 1},   // the bus: IBM PC
                                         {12, 3, 0},   // pick unit 0
                                         {6, 4, 0, 1}, // motor of unit 0 on
                                         {2, 3, 2},    // step to cylinder 2
                                         {20, 3, 26},  //  and the track-0 pin read
                                         {3, 3, 1},    // side 1
                                         {2, 3, 0},      {20, 3, 26}, {6, 4, 0, 0}, // motor off
                                         {13, 2}, // drop the drive
                                         {2, 4, 200, 0}, {12, 3, 0},  {2, 4, 200, 0}};
    EXPECT_EQ(session.received(), expected);
    for (const ReceivedCommand& command : session.board.commands()) {
        EXPECT_TRUE(command.at_normal_speed);
    }
}

TEST(BoardProtocol, TheBoardsOwnRefusalsAreItsCodes) {
    Session session;
    EXPECT_EQ(board_select(session.line, 0), board_no_bus_chosen);
    EXPECT_EQ(board_set_bus_type(session.line, BoardBus::shugart), 0);
    EXPECT_EQ(board_select(session.line, 7), board_no_such_drive);
    EXPECT_EQ(board_motor(session.line, 7, true), board_no_such_drive);
    Bytes stream;
    EXPECT_EQ(board_read_flux(session.line, 0, 2, roomy, stream), board_no_drive_picked);
    EXPECT_EQ(board_command(session.line, {99, 2}), board_unknown_command);
    EXPECT_EQ(session.received()[1], (Bytes{14, 3, 2}));
}

TEST(BoardProtocol, SeekChecksTheTrack0Signal) {
    {
        BoardEmulatorSetup setup;
        setup.track0_not_found = true; // the board steps and never finds track 0
        Session session(setup);
        session.ready_drive();
        EXPECT_EQ(board_seek(session.line, 0), board_found_no_track0);
    }
    {
        BoardEmulatorSetup setup;
        setup.track0_missing = true; // the drive says it is not at track 0 after the seek
        Session session(setup);
        session.ready_drive();
        EXPECT_EQ(board_seek(session.line, 1), 0);
        EXPECT_EQ(board_seek(session.line, 0), board_track0_not_set);
    }
    {
        BoardEmulatorSetup setup;
        setup.track0_stuck = true; // the drive says track 0 everywhere
        Session session(setup);
        session.ready_drive();
        EXPECT_EQ(board_seek(session.line, 0), 0);
        EXPECT_EQ(board_seek(session.line, 1), board_track0_set_away);
    }
}

TEST(BoardProtocol, PinsGiveWriteProtectionAndDiskChangeWhereTheBoardHasIt) {
    for (bool protect : {false, true}) {
        for (bool changed : {false, true}) {
            BoardEmulatorSetup setup;
            setup.write_protected = protect;
            setup.disk_changed = changed;
            Session session(setup);
            bool level = !protect;
            EXPECT_EQ(board_write_protected(session.line, level), 0);
            EXPECT_EQ(level, protect);
            level = !changed;
            EXPECT_EQ(board_disk_changed(session.line, level), 0);
            EXPECT_EQ(level, changed);
            EXPECT_EQ(session.received(), (std::vector<Bytes>{{20, 3, 28}, {20, 3, 34}}));
        }
    }
    BoardEmulatorSetup setup;
    setup.has_disk_change = false;
    Session session(setup);
    bool changed = false;
    EXPECT_EQ(board_disk_changed(session.line, changed), board_no_such_pin);
    // No level byte follows a refusal: the next command is answered as itself.
    BoardInfo info;
    EXPECT_EQ(board_get_info(session.line, info), 0);
}

TEST(BoardProtocol, FluxInGivesWholeRevolutionsOfTheDisk) {
    Session session;
    session.ready_drive();
    const std::vector<FluxSector> sectors = session.read_track(1, 1);
    ASSERT_EQ(sectors.size(), 9u);
    const std::vector<uint8_t> image = test_image();
    for (const FluxSector& sector : sectors) {
        EXPECT_EQ(sector.cylinder, 1);
        EXPECT_EQ(sector.head, 1);
        EXPECT_EQ(sector.status, FluxSectorStatus::sound);
        EXPECT_TRUE(sector.data == sector_of(image, 1, 1, sector.record)) << int(sector.record);
    }
    // Flux in with no tick limit and 3 index pulses, then how it went.
    const std::vector<Bytes> commands = session.received();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[commands.size() - 2], (Bytes{7, 8, 0, 0, 0, 0, 3, 0}));
    EXPECT_EQ(commands.back(), (Bytes{9, 2}));
}

TEST(BoardProtocol, FluxInStopsAtItsTickLimit) {
    Session session;
    session.ready_drive();
    // 100 ms at 72 MHz: the emulated read starts a quarter turn (50 ms) before the index.
    Bytes stream;
    ASSERT_EQ(board_read_flux(session.line, 7'200'000, 0, roomy, stream), 0);
    EXPECT_EQ(session.received().end()[-2], (Bytes{7, 8, 0x00, 0xDD, 0x6D, 0x00, 0, 0}));
    BoardFluxRead read;
    ASSERT_EQ(board_decode_read_stream(stream, 72'000'000, read), 0);
    EXPECT_EQ(read.index_ns, (std::vector<uint64_t>{50'000'000}));
    uint64_t last = 0;
    for (uint32_t interval : read.intervals_ns) {
        last += interval;
    }
    EXPECT_LE(last, 100'000'000u);
    EXPECT_GT(last, 100'000'000u - 10'000);
}

TEST(BoardProtocol, EachReadIsAFreshReadOfTheDisk) {
    BoardEmulatorSetup setup = setup_with_image();
    setup.spoils = {{2, 0, 4, 1}}; // sector 4 of cylinder 2 head 0 unsound on the first read
    Session session(setup);
    session.ready_drive();
    const std::vector<FluxSector> first = session.read_track(2, 0);
    ASSERT_EQ(first.size(), 9u);
    for (const FluxSector& sector : first) {
        EXPECT_EQ(sector.status,
                  sector.record == 4 ? FluxSectorStatus::crc_error : FluxSectorStatus::sound);
    }
    const std::vector<FluxSector> second = session.read_track(2, 0);
    ASSERT_EQ(second.size(), 9u);
    for (const FluxSector& sector : second) {
        EXPECT_EQ(sector.status, FluxSectorStatus::sound);
    }
    EXPECT_EQ(session.board.reads_of(2, 0), 2);
}

TEST(BoardProtocol, AFluxOverflowIsReadAgain) {
    {
        BoardEmulatorSetup setup = setup_with_image();
        setup.overflowing_reads = {1};
        Session session(setup);
        session.ready_drive();
        EXPECT_EQ(session.read_track(0, 0).size(), 9u);
        int reads = 0;
        for (const Bytes& command : session.received()) {
            reads += command[0] == 7;
        }
        EXPECT_EQ(reads, 2);
    }
    {
        BoardEmulatorSetup setup = setup_with_image();
        setup.overflowing_reads = {1, 2, 3};
        Session session(setup);
        session.ready_drive();
        Bytes stream;
        EXPECT_EQ(board_read_flux(session.line, 0, 3, roomy, stream), board_read_overran);
        EXPECT_EQ(session.board.reads_of(0, 0), board_overflow_reads);
    }
}

// A read whose stream never ends is cut off at its bound: by its bytes when the board sends
// fast, holding no more than the bound and a piece of the line; by its time when it trickles.
TEST(BoardProtocol, AReadWithoutEndIsCutOffAtItsBound) {
    {
        BoardEmulatorSetup setup = setup_with_image();
        setup.stream = EmulatedStream::endless;
        Session session(setup);
        session.ready_drive();
        Bytes stream;
        const BoardReadBound bound{600'000, 1 << 20};
        EXPECT_EQ(board_read_flux(session.line, 0, 3, bound, stream), board_flux_without_end);
        EXPECT_LE(stream.size(), bound.bytes + 4096);
    }
    {
        BoardEmulatorSetup setup = setup_with_image();
        setup.stream = EmulatedStream::trickle;
        Session session(setup);
        session.ready_drive();
        Bytes stream;
        EXPECT_EQ(board_read_flux(session.line, 0, 3, BoardReadBound{200, 1 << 20}, stream),
                  board_flux_too_slow);
    }
}

// Bytes that break the stream's encoding, and an opcode no read gives, are named apart.
TEST(BoardProtocol, AGarbledStreamIsNamed) {
    {
        BoardEmulatorSetup setup = setup_with_image();
        setup.stream = EmulatedStream::garbage;
        Session session(setup);
        session.ready_drive();
        Bytes stream;
        EXPECT_EQ(board_read_flux(session.line, 0, 3, roomy, stream), board_stream_garbled);
    }
    {
        BoardEmulatorSetup setup = setup_with_image();
        setup.stream = EmulatedStream::unknown_opcode;
        Session session(setup);
        session.ready_drive();
        Bytes stream;
        ASSERT_EQ(board_read_flux(session.line, 0, 3, roomy, stream), 0);
        BoardFluxRead read;
        EXPECT_EQ(board_decode_read_stream(stream, 72'000'000, read), board_stream_unknown_opcode);
    }
}

TEST(BoardProtocol, NoDiskIsNoIndex) {
    BoardEmulatorSetup setup;
    setup.no_disk = true;
    Session session(setup);
    session.ready_drive();
    Bytes stream;
    EXPECT_EQ(board_read_flux(session.line, 72'000'000, 3, roomy, stream), board_saw_no_index);
}

TEST(BoardProtocol, FluxOutWritesTheEncodedTrackFromTheIndex) {
    Session session;
    session.ready_drive();
    ASSERT_EQ(board_seek(session.line, 1), 0);
    ASSERT_EQ(board_head(session.line, 0), 0);
    std::vector<MfmSectorWrite> sectors;
    for (uint8_t r = 1; r <= 9; ++r) {
        sectors.push_back({1, 0, r, 2, false, std::vector<uint8_t>(512, uint8_t(0x30 + r))});
    }
    const std::vector<uint32_t> flux = mfm_flux_intervals(mfm_cells(mfm_track_bytes(sectors)));
    ASSERT_EQ(
        board_write_flux(session.line, board_encode_write_stream(flux, 72'000'000), true, true), 0);
    const std::vector<Bytes> commands = session.received();
    EXPECT_EQ(commands[commands.size() - 2], (Bytes{8, 4, 1, 1}));
    EXPECT_EQ(commands.back(), (Bytes{9, 2}));
    const std::vector<WrittenTrack> written = session.board.written();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].cylinder, 1);
    EXPECT_EQ(written[0].head, 0);
    EXPECT_TRUE(written[0].cue_at_index && written[0].terminate_at_index);
    // Each 2 us cell is 144 ticks; the 100 us tail comes last.
    std::vector<uint32_t> expected;
    for (uint32_t interval : flux) {
        expected.push_back(interval / 2000 * 144);
    }
    expected.push_back(7200);
    EXPECT_EQ(written[0].intervals_ticks, expected);
    // What was written reads back.
    const std::vector<FluxSector> read = session.read_track(1, 0);
    ASSERT_EQ(read.size(), 9u);
    for (const FluxSector& sector : read) {
        EXPECT_EQ(sector.status, FluxSectorStatus::sound);
        EXPECT_EQ(sector.data, sectors[sector.record - 1].data);
    }
}

TEST(BoardProtocol, AFluxUnderflowIsWrittenAgain) {
    const Bytes stream = board_encode_write_stream({4000, 6000, 4000}, 72'000'000);
    {
        BoardEmulatorSetup setup = setup_with_image();
        setup.underflowing_writes = {1};
        Session session(setup);
        session.ready_drive();
        EXPECT_EQ(board_write_flux(session.line, stream, true, true), 0);
        EXPECT_EQ(session.board.written().size(), 1u);
    }
    {
        BoardEmulatorSetup setup = setup_with_image();
        setup.underflowing_writes = {1, 2, 3};
        Session session(setup);
        session.ready_drive();
        EXPECT_EQ(board_write_flux(session.line, stream, true, true), board_write_underran);
        int writes = 0;
        for (const Bytes& command : session.received()) {
            writes += command[0] == 8;
        }
        EXPECT_EQ(writes, board_underflow_writes);
        EXPECT_TRUE(session.board.written().empty());
    }
}

TEST(BoardProtocol, AGarbledAnswerToAWriteIsNamed) {
    BoardEmulatorSetup setup = setup_with_image();
    setup.garbage_write_answer = true;
    Session session(setup);
    session.ready_drive();
    EXPECT_EQ(board_write_flux(session.line, board_encode_write_stream({4000, 4000}, 72'000'000),
                               true, true),
              board_garbled);
    EXPECT_TRUE(session.board.written().empty());
}

TEST(BoardProtocol, AWriteProtectedDiskRefusesTheWrite) {
    BoardEmulatorSetup setup = setup_with_image();
    setup.write_protected = true;
    Session session(setup);
    session.ready_drive();
    EXPECT_EQ(board_write_flux(session.line, board_encode_write_stream({4000, 4000}, 72'000'000),
                               true, true),
              board_disk_protected);
    EXPECT_TRUE(session.board.written().empty());
    // Nothing of the stream was sent: the board answers the next command as itself.
    BoardInfo info;
    EXPECT_EQ(board_get_info(session.line, info), 0);
}

TEST(BoardProtocol, NoAnswerAndABoardThatGoesAwayAreNamed) {
    {
        BoardEmulatorSetup setup;
        setup.silent_command = 1;
        Session session(setup);
        session.line.answer_wait_ms = 50;
        BoardInfo info;
        EXPECT_EQ(board_get_info(session.line, info), board_no_answer);
    }
    {
        BoardEmulatorSetup setup;
        setup.vanish_command = 2;
        Session session(setup);
        BoardInfo info;
        EXPECT_EQ(board_get_info(session.line, info), 0);
        EXPECT_EQ(board_set_bus_type(session.line, BoardBus::ibm_pc), board_line_gone);
        EXPECT_TRUE(session.board.gone());
        EXPECT_EQ(board_get_info(session.line, info), board_line_gone);
    }
    {
        // Midway through a read's stream.
        BoardEmulatorSetup setup = setup_with_image();
        setup.vanish_command = 4;
        Session session(setup);
        session.ready_drive();
        Bytes stream;
        EXPECT_EQ(board_read_flux(session.line, 0, 3, roomy, stream), board_line_gone);
    }
}

TEST(BoardProtocol, AnAnswerToAnotherCommandIsGarbled) {
    // Bytes left from an earlier answer, on a line opened without the reset.
    BoardEmulatorSetup setup;
    setup.stale_bytes = {7, 0, 0x55};
    BoardEmulator board(setup);
    BoardLine line;
    line.fd = open(board.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(line.fd, 0);
    ASSERT_EQ(board_raw_mode(line.fd), 0);
    BoardInfo info;
    EXPECT_EQ(board_get_info(line, info), board_garbled);
    board_close_line(line);
    // The same bytes are dropped by the line's reset as it opens.
    BoardEmulator again(setup);
    ASSERT_EQ(board_open_line(again.path(), line), 0);
    EXPECT_EQ(board_get_info(line, info), 0);
    board_close_line(line);
}

} // namespace
