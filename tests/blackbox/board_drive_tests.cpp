// A flux board as drive A: the built program speaks to a board emulated on a pseudo-terminal,
// named by QUILLET_DRIVE_A. Copies through DOS, /98 and /AT must give the disk bit for bit; a
// weak sector must come out sound from the fresh read of a retry, and the emulator's record
// must show that fresh read; a rescue pass must read only the tracks of marked sectors; R must
// write each track once and read it back with /V; no disk, write protection and a board that
// goes away must each give their line and status.

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "machine/flux/track_decoder.h"
#include "tests/board/emulator/board_emulator.h"
#include "tests/support/bios_copy_fixtures.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/folder_test.h"
#include "tests/support/interactive_run.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"

namespace {

namespace fs = std::filesystem;

const std::string copying = "Copying Virtual disk from real disk...\n";
const std::string copying_to_file = "Copying Virturl disk file from real disk...\n";
const std::string copying_to_disk_bios = "Copying Real disk from virtual disk...\n";

std::vector<uint8_t> bytes_of(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

class BoardDrive : public InFolder<> {
  protected:
    // Drive A is the board, waited for a hundred times its own limits, so that an emulator
    // held back by a loaded host is never taken for a board that failed.
    RunOptions on_board(const BoardEmulator& board) {
        RunOptions options =
            machine_in(folder, "[unit.0]\ndisk = \"" + board.path() + "\"\nboard_patience = 100\n");
        // Only a guard against a hang: every read of a track goes through the emulator, which
        // under the sanitizers takes a good part of a minute for a disk.
        options.time_limit_seconds = 600;
        return options;
    }
    // Drive A is the board, named by QUILLET_DRIVE_A, with the board's own time limits.
    RunOptions on_drive_a(const BoardEmulator& board) {
        RunOptions options;
        options.folder = folder;
        options.env["QUILLET_DRIVE_A"] = board.path();
        options.time_limit_seconds = 600;
        return options;
    }
    BoardEmulatorSetup with_disk(const std::string& disk, int sectors_per_track = 9) {
        BoardEmulatorSetup setup;
        setup.image = bytes_of(disk);
        setup.sectors_per_track = sectors_per_track;
        return setup;
    }
};

// Every path copies the disk exactly, 9 or 8 sectors a track.
TEST_F(BoardDrive, EveryPathCopiesTheDiskExactly) {
    for (int sectors : {9, 8}) {
        const std::string disk = patterned_disk(sectors, 5);
        for (const std::string option : {"", "/98", "/AT"}) {
            SCOPED_TRACE(std::to_string(sectors) + " sectors, V " + option);
            BoardEmulator board(with_disk(disk, sectors));
            std::vector<std::string> args = {"V", "A:", "game.dsk"};
            if (!option.empty()) {
                args.push_back(option);
            }
            RunResult result = run_quillet(args, on_board(board));
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err,
                      expected_err(option.empty() ? copying_to_file
                                                  : bios_preamble(option, sectors) + copying));
            EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), disk);
            if (!option.empty()) {
                EXPECT_SAME_BYTES(read_file(folder / "game.DDS"), error_image());
            }
        }
    }
}

// A description names the board with the drive's bus and its place on the cable; the board is
// told both before the first read.
TEST_F(BoardDrive, DescriptionGivesTheBusAndTheDrive) {
    const std::string disk = patterned_disk(9, 15);
    BoardEmulator board(with_disk(disk));
    RunResult result =
        run_quillet({"V", "A:", "game.dsk", "/98"},
                    machine_in(folder, "[unit.0]\ndisk = \"" + board.path() +
                                           "\"\nbus = \"shugart\"\nboard_drive = 2\n"));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), disk);
    std::vector<ReceivedCommand> commands = board.commands();
    auto sent = [&](std::vector<uint8_t> bytes) {
        for (const ReceivedCommand& command : commands) {
            if (command.bytes == bytes) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(sent({14, 3, 2})) << "SetBusType Shugart";
    EXPECT_TRUE(sent({12, 3, 2})) << "Select drive 2";
    RunResult refused = run_quillet(
        {"V", "A:", "other.dsk", "/98"},
        machine_in(folder, "[unit.0]\ndisk = \"" + board.path() + "\"\nboard_drive = 2\n"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "quillet: machine description " + (folder / "machine.toml").string() +
                               ":3: unit.0.board_drive is 0 to 1 on the IBM PC bus\n");
}

// A board's answer held back past its own limits (as a loaded host holds an emulated board's)
// fails the read; board_patience lengthens the limits, and the same answer is waited for.
TEST_F(BoardDrive, PatienceWaitsForAnAnswerHeldBack) {
    const std::string disk = patterned_disk(9, 16);
    BoardEmulatorSetup setup = with_disk(disk);
    setup.stalled_read = 1;
    {
        BoardEmulator board(setup);
        RunResult result = run_quillet({"V", "A:", "game.dsk", "/AT"}, on_drive_a(board));
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_EQ(result.err, expected_err("Media type checking... \nquillet: " + board.path() +
                                           ": no answer\nCan't read real disk.\n"));
    }
    BoardEmulator board(setup);
    RunResult result = run_quillet({"V", "A:", "game.dsk", "/AT"}, on_board(board));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), disk);
    RunResult refused = run_quillet(
        {"V", "A:", "other.dsk", "/AT"},
        machine_in(folder, "[unit.0]\ndisk = \"" + board.path() + "\"\nboard_patience = 0\n"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "quillet: machine description " + (folder / "machine.toml").string() +
                               ":3: unit.0.board_patience must be 1 to 100, not 0\n");
}

// The listing of the drives asks the board who it is, and lets it go.
TEST_F(BoardDrive, ListedWithItsFirmware) {
    BoardEmulator board(with_disk(patterned_disk(9, 4)));
    RunResult listed = run_quillet({"--drives"}, on_drive_a(board));
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "A: QUILLET_DRIVE_A: " + board.path() +
                              ", flux board, firmware 1.4, a board answering\n");
    RunResult copied = run_quillet({"V", "A:", "game.dsk", "/AT"}, on_board(board));
    EXPECT_EQ(copied.status, 0) << "the listing left the line free: " << copied.err;
}

// At the prompt of a multi-disk run the operator changes the disk: after the key, the drive's
// disk is read as itself, nothing of the first one kept.
TEST_F(BoardDrive, TheDiskChangedAtThePromptIsReadAfresh) {
    const std::string first = patterned_disk(9, 12);
    const std::string second = patterned_disk(9, 13);
    for (const std::string option : {"/98", "/AT", ""}) {
        SCOPED_TRACE("V /D2 " + option);
        BoardEmulator board(with_disk(first));
        PromptAnswers answers;
        answers.prompt = "Insert next disk and hit a key when ready.";
        answers.keys = 1;
        answers.time_limit_seconds = 600; // a guard against a hang, as in on_board
        answers.before_key = [&](int) { board.change_disk(bytes_of(second)); };
        std::vector<std::string> args = {"V", "A:", "set.dsk", "/D2"};
        if (!option.empty()) {
            args.push_back(option);
        }
        RunResult result = run_quillet_answering(args, on_board(board), answers);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_SAME_BYTES(read_file(folder / "set.dsk"), first + second);
    }
}

// A sector that reads unsound twice and then sound: the retries of /98 read its track afresh
// each time, and the copy gets it whole; every other track is read once.
TEST_F(BoardDrive, RetriesReadTheTrackAgainFromTheDisk) {
    const std::string disk = patterned_disk(9, 6);
    BoardEmulatorSetup setup = with_disk(disk);
    setup.spoils = {EmulatedSpoil{12, 1, 4, 2}};
    BoardEmulator board(setup);
    RunResult result = run_quillet({"V", "A:", "game.dsk", "/98"}, on_board(board));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), disk);
    EXPECT_SAME_BYTES(read_file(folder / "game.DDS"), error_image());
    EXPECT_EQ(board.reads_of(12, 1), 3);
    EXPECT_EQ(board.reads_of(12, 0), 1);
    EXPECT_EQ(board.reads_of(79, 1), 1);
}

// A sector that never reads sound is marked; a rescue pass on a board where it reads reads that
// track alone and recovers it.
TEST_F(BoardDrive, RescuePassReadsOnlyTheTracksOfMarkedSectors) {
    const std::string disk = patterned_disk(9, 7);
    {
        BoardEmulatorSetup setup = with_disk(disk);
        setup.spoils = {EmulatedSpoil{30, 0, 2, 1000}};
        BoardEmulator board(setup);
        RunResult first = run_quillet({"V", "A:", "game.dsk", "/98"}, on_board(board));
        ASSERT_EQ(first.status, 0) << first.err;
        int sector = logical_sector(30, 0, 2, 9);
        EXPECT_SAME_BYTES(read_file(folder / "game.DDS"), error_image({{sector, 0x04}}));
    }
    BoardEmulator better(with_disk(disk));
    RunResult rescue = run_quillet({"V", "A:", "game.dsk", "/98", "/U"}, on_board(better));
    EXPECT_EQ(rescue.status, 0) << rescue.err;
    EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), disk);
    EXPECT_SAME_BYTES(read_file(folder / "game.DDS"), error_image());
    for (int cylinder = 1; cylinder < 80; ++cylinder) {
        for (int head = 0; head < 2; ++head) {
            bool marked = cylinder == 30 && head == 0;
            EXPECT_EQ(better.reads_of(cylinder, head) > 0, marked)
                << "cylinder " << cylinder << " head " << head;
        }
    }
}

// R writes every track once, from the index, as the encoder lays it out; /V reads each back
// from the disk, and the disk then holds the file.
TEST_F(BoardDrive, WriteBackWritesEachTrackOnceAndVerifiesIt) {
    const std::string file = patterned_disk(9, 8);
    write_file(folder / "game.dsk", file);
    BoardEmulator board(with_disk(patterned_disk(9, 9)));
    RunResult result = run_quillet({"R", "game.dsk", "A:", "/98", "/V"}, on_board(board));
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<WrittenTrack> written = board.written();
    ASSERT_EQ(written.size(), 160u);
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written[i].cylinder * 2 + written[i].head, static_cast<int>(i));
        EXPECT_TRUE(written[i].cue_at_index);
    }
    RunResult copied = run_quillet({"V", "A:", "back.dsk", "/AT"}, on_board(board));
    EXPECT_EQ(copied.status, 0) << copied.err;
    EXPECT_SAME_BYTES(read_file(folder / "back.dsk"), file);
}

// A track is written to fit the turn the drive's read before it measured: on a drive 3 % slow,
// at speed and 3 % fast, every track's stream ends before the index comes round again (so the
// index mark and the first ID stand as written) and within 1 % of a turn of it (so little of
// the old track is left), one turn of the track decodes whole to the file's sectors, and /V
// reads every track back.
TEST_F(BoardDrive, EachTrackWrittenFitsTheDrivesSpeed) {
    const std::string file = patterned_disk(9, 20);
    write_file(folder / "game.dsk", file);
    for (double speed : {-3.0, 0.0, 3.0}) {
        SCOPED_TRACE("the drive " + std::to_string(speed) + " % fast");
        BoardEmulatorSetup setup = with_disk(patterned_disk(9, 21));
        setup.speed_percent = speed;
        BoardEmulator board(setup);
        RunResult result = run_quillet({"R", "game.dsk", "A:", "/98", "/V"}, on_board(board));
        EXPECT_EQ(result.status, 0) << result.err;
        const std::vector<WrittenTrack> written = board.written();
        ASSERT_EQ(written.size(), 160u);
        for (const WrittenTrack& track : written) {
            SCOPED_TRACE("cylinder " + std::to_string(track.cylinder) + " head " +
                         std::to_string(track.head));
            EXPECT_LE(track.stream_ns, track.turn_ns);
            EXPECT_GE(track.stream_ns, track.turn_ns - track.turn_ns / 100);
            EXPECT_EQ(track.cut_ns, 0u);
            FluxTrack turn;
            turn.revolutions.push_back(board.turn_of(track.cylinder, track.head));
            const std::vector<FluxSector> sectors = decode_flux_track(turn);
            ASSERT_EQ(sectors.size(), 9u);
            for (size_t r = 0; r < sectors.size(); ++r) {
                EXPECT_EQ(sectors[r].record, r + 1);
                EXPECT_EQ(sectors[r].status, FluxSectorStatus::sound);
                const size_t at = logical_sector(track.cylinder, track.head, int(r) + 1, 9) * 512u;
                EXPECT_TRUE(sectors[r].data == bytes_of(file.substr(at, 512)))
                    << "sector " << r + 1;
            }
        }
    }
}

// R through DOS and /AT, and B, write what a copy then reads back.
TEST_F(BoardDrive, EveryWayOfWritingReadsBack) {
    const std::string file = patterned_disk(9, 16);
    write_file(folder / "game.dsk", file);
    write_file(folder / "boot.bsc", marked_boot_sector(9, 'B'));
    for (const std::string option : {"", "/AT"}) {
        SCOPED_TRACE("R " + option);
        BoardEmulator board(with_disk(patterned_disk(9, 17)));
        std::vector<std::string> args = {"R", "game.dsk", "A:"};
        if (!option.empty()) {
            args.push_back(option);
        }
        RunResult written = run_quillet(args, on_board(board));
        EXPECT_EQ(written.status, 0) << written.err;
        RunResult put = run_quillet({"B", "boot.bsc", "A:"}, on_board(board));
        EXPECT_EQ(put.status, 0) << put.err;
        RunResult copied = run_quillet({"V", "A:", "back.dsk", "/98"}, on_board(board));
        EXPECT_EQ(copied.status, 0) << copied.err;
        std::string expected = file;
        expected.replace(0, 512, marked_boot_sector(9, 'B'));
        EXPECT_SAME_BYTES(read_file(folder / "back.dsk"), expected);
    }
}

// The disk in the board's drive as one turn of each track decodes it: its sectors in logical
// order, 512 bytes each (a sector that does not decode sound is left as zeros).
std::string decoded_disk(BoardEmulator& board, int sectors_per_track) {
    std::string disk(size_t(160 * sectors_per_track) * 512, '\0');
    for (int cylinder = 0; cylinder < 80; ++cylinder) {
        for (int head = 0; head < 2; ++head) {
            FluxTrack turn;
            turn.revolutions.push_back(board.turn_of(cylinder, head));
            for (const FluxSector& sector : decode_flux_track(turn)) {
                if (sector.status != FluxSectorStatus::sound || sector.record < 1 ||
                    sector.record > sectors_per_track || sector.data.size() != 512) {
                    continue;
                }
                const size_t at =
                    size_t(logical_sector(cylinder, head, sector.record, sectors_per_track)) * 512;
                std::copy(sector.data.begin(), sector.data.end(), disk.begin() + long(at));
            }
        }
    }
    return disk;
}

// A write lays its track out again, so no track is written while a sector of it reads unsound
// and the write does not give it: that sector's guessed data would go down as sound. Here
// sector 5 of track 0 never reads sound, and B, which writes sector 1 alone, fails and writes
// nothing.
TEST_F(BoardDrive, AWriteOfPartOfAWornTrackNeverLaysDownWhatTheReadCouldNotGive) {
    BoardEmulatorSetup setup = with_disk(patterned_disk(9, 18));
    setup.spoils = {EmulatedSpoil{0, 0, 5, 1000}};
    BoardEmulator board(setup);
    write_file(folder / "boot.bsc", marked_boot_sector(9, 'C'));
    RunResult put = run_quillet({"B", "boot.bsc", "A:"}, on_board(board));
    EXPECT_EQ(put.status, 1) << put.err;
    EXPECT_NE(put.err.find("Can't write Real disk.\n"), std::string::npos) << put.err;
    EXPECT_TRUE(board.written().empty());
}

// R gives every sector of a track, so a worn track goes down whole from the file: with sector 5
// of track 0 never reading sound, R /98, R /AT and R through DOS (eight sectors a call, the
// track's first eight in one), with and without /V, write the disk without a Write Error, and
// the disk then holds the file byte for byte.
TEST_F(BoardDrive, RPutsAWholeImageOntoAWornDisk) {
    const std::string file = patterned_disk(9, 19);
    write_file(folder / "game.dsk", file);
    for (const std::string option : {"/98", "/AT", ""}) {
        for (bool verify : {false, true}) {
            SCOPED_TRACE("R " + option + (verify ? " /V" : ""));
            BoardEmulatorSetup setup = with_disk(patterned_disk(9, 18));
            setup.spoils = {EmulatedSpoil{0, 0, 5, 1000}};
            BoardEmulator board(setup);
            std::vector<std::string> args = {"R", "game.dsk", "A:"};
            if (!option.empty()) {
                args.push_back(option);
            }
            if (verify) {
                args.push_back("/V");
            }
            RunResult written = run_quillet(args, on_board(board));
            EXPECT_EQ(written.status, 0) << written.err;
            EXPECT_EQ(written.err.find("Write Error"), std::string::npos) << written.err;
            EXPECT_SAME_BYTES(decoded_disk(board, 9), file);
        }
    }
}

// No disk (no index pulse), a write-protected disk and a board that goes away mid-run: each
// gives one line naming the board, then the path's own message, and status 1.
TEST_F(BoardDrive, FailuresGiveOneLineAndTheirStatus) {
    const std::string disk = patterned_disk(9, 10);
    write_file(folder / "game.dsk", disk);
    {
        BoardEmulatorSetup setup = with_disk(disk);
        setup.no_disk = true;
        BoardEmulator board(setup);
        RunResult result = run_quillet({"V", "A:", "out.dsk", "/AT"}, on_board(board));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, expected_err("Media type checking... \nquillet: " + board.path() +
                                           ": no disk in the drive (no index pulse)\n"
                                           "Can't read real disk.\n"));
        EXPECT_FALSE(fs::exists(folder / "out.dsk"));
    }
    {
        BoardEmulatorSetup setup = with_disk(patterned_disk(9, 11));
        setup.write_protected = true;
        BoardEmulator board(setup);
        RunResult result = run_quillet({"R", "game.dsk", "A:", "/98"}, on_board(board));
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_TRUE(board.written().empty());
    }
    {
        BoardEmulatorSetup setup = with_disk(disk);
        setup.vanish_command = 60;
        BoardEmulator board(setup);
        RunResult result = run_quillet({"V", "A:", "out.dsk", "/98"}, on_board(board));
        EXPECT_TRUE(board.gone());
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_NE(result.err.find("quillet: " + board.path() + ": "), std::string::npos)
            << result.err;
    }
}

// A board that answers a read of flux and then streams without its end byte, as fast as the
// line takes it or in a trickle: the read is cut off at its bound, the drive is not ready with
// one line naming the board, and the program holds no more memory than a whole sound copy.
TEST_F(BoardDrive, AReadThatNeverEndsIsCutOff) {
    const std::string disk = patterned_disk(9, 22);
    BoardEmulator sound(with_disk(disk));
    RunResult copied = run_quillet({"V", "A:", "sound.dsk", "/AT"}, on_board(sound));
    ASSERT_EQ(copied.status, 0) << copied.err;
    const std::pair<EmulatedStream, std::string> cases[] = {
        {EmulatedStream::endless,
         "a read of flux without end (more than a few turns of the disk hold)"},
        {EmulatedStream::trickle,
         "a read of flux that did not end in time (a few turns of the disk)"},
    };
    for (const auto& [stream, why] : cases) {
        SCOPED_TRACE(why);
        BoardEmulatorSetup setup = with_disk(disk);
        setup.stream = stream;
        BoardEmulator board(setup);
        RunOptions options = on_drive_a(board); // the board's own limits cut the read off
        options.time_limit_seconds = 120;       // a guard against a hang: one track is read
        RunResult result = run_quillet({"V", "A:", "out.dsk", "/AT"}, options);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, expected_err("Media type checking... \nquillet: " + board.path() +
                                           ": " + why + "\nCan't read real disk.\n"));
        EXPECT_LT(result.peak_rss_kib, copied.peak_rss_kib + 16 * 1024);
    }
}

// A board or drive at fault, one fault a case: the command ends as on a drive that is not
// ready, status 1, with one line naming the board and what it did, and the board is asked
// nothing more than it takes to see the fault.
struct BoardFault {
    std::string title;
    std::function<void(BoardEmulatorSetup&)> setup;
    std::vector<std::string> args;
    std::string before; // what the command says before the line
    std::string why;
    std::string after; // the command's own message
};

void PrintTo(const BoardFault& c, std::ostream* os) { *os << c.title; }

class BoardFaults : public InFolder<testing::TestWithParam<BoardFault>> {};

TEST_P(BoardFaults, EndTheBoardsUseWithOneLine) {
    const BoardFault& c = GetParam();
    write_file(folder / "game.dsk", patterned_disk(9, 23));
    BoardEmulatorSetup setup;
    setup.image = bytes_of(patterned_disk(9, 24));
    c.setup(setup);
    BoardEmulator board(setup);
    RunOptions options;
    options.folder = folder;
    options.env["QUILLET_DRIVE_A"] = board.path();
    options.time_limit_seconds = 120; // a guard against a hang: a track or two is read
    RunResult result = run_quillet(c.args, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              expected_err(c.before + "quillet: " + board.path() + ": " + c.why + "\n" + c.after));
    // Nothing is written after the first write the board garbled.
    int writes = 0;
    for (const ReceivedCommand& command : board.commands()) {
        writes += command.bytes[0] == 8;
    }
    EXPECT_LE(writes, 1);
}

const std::vector<std::string> copy_at = {"V", "A:", "out.dsk", "/AT"};
const std::string sensing = "Media type checking... \n";
const std::string cannot_read = "Can't read real disk.\n";

INSTANTIATE_TEST_SUITE_P(
    Boards, BoardFaults,
    testing::Values(
        BoardFault{"track0_never_signalled", [](BoardEmulatorSetup& s) { s.track0_missing = true; },
                   copy_at, sensing, "no track-0 signal at cylinder 0", cannot_read},
        BoardFault{"track0_signalled_everywhere",
                   [](BoardEmulatorSetup& s) { s.track0_stuck = true; }, copy_at,
                   sensing + "2DD 9 sector formated.\nUsing PC/AT DISK-BIOS.\n" + copying,
                   "the track-0 signal away from cylinder 0", cannot_read},
        BoardFault{"track0_not_found", [](BoardEmulatorSetup& s) { s.track0_not_found = true; },
                   copy_at, sensing,
                   "track 0 not found (the head stepped out and never reached it)", cannot_read},
        BoardFault{"flux_status_always_overflow",
                   [](BoardEmulatorSetup& s) { s.every_read_overruns = true; }, copy_at, sensing,
                   "flux overflow on every try (the USB line did not keep up with the disk)",
                   cannot_read},
        BoardFault{"garbage_stream",
                   [](BoardEmulatorSetup& s) { s.stream = EmulatedStream::garbage; }, copy_at,
                   sensing, "a garbled flux stream", cannot_read},
        BoardFault{"unknown_opcode_in_the_stream",
                   [](BoardEmulatorSetup& s) { s.stream = EmulatedStream::unknown_opcode; },
                   {"V", "A:", "out.dsk", "/98"},
                   sensing,
                   "an unknown opcode in the flux stream",
                   "Error or non supported media.\n"},
        BoardFault{"identity_of_random_bytes",
                   [](BoardEmulatorSetup& s) { s.garbage_identity = true; }, copy_at, sensing,
                   "an identity record no board gives", cannot_read},
        BoardFault{"every_write_answered_with_garbage",
                   [](BoardEmulatorSetup& s) { s.garbage_write_answer = true; },
                   {"R", "game.dsk", "A:", "/98"},
                   sensing + "2DD 9 sector formated.\nUsing PC-98x1(Not NX!)/x86 DISK-BIOS.\n" +
                       copying_to_disk_bios,
                   "garbled answer (writing cylinder 0 head 0)",
                   "Can't write real disk.\n"},
        BoardFault{"every_write_answered_with_garbage_through_dos",
                   [](BoardEmulatorSetup& s) { s.garbage_write_answer = true; },
                   {"R", "game.dsk", "A:"},
                   "Copying Real disk from virtual disk file...\n",
                   "garbled answer (writing cylinder 0 head 0)",
                   "Can't write Real disk.\n"},
        BoardFault{"track0_signalled_everywhere_through_dos",
                   [](BoardEmulatorSetup& s) { s.track0_stuck = true; },
                   {"V", "A:", "out.dsk"},
                   copying_to_file,
                   "the track-0 signal away from cylinder 0",
                   "Can't read Real disk.\n"}),
    [](const testing::TestParamInfo<BoardFault>& info) { return info.param.title; });

// The board's device is a disk of the machine: an output that leads to it, here through a
// link, is refused before the board is spoken to.
TEST_F(BoardDrive, OutputToTheBoardIsRefused) {
    BoardEmulator board(with_disk(patterned_disk(9, 12)));
    fs::create_symlink(board.path(), folder / "board.dsk");
    RunResult result = run_quillet({"S", "A:", "board.dsk"}, on_board(board));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected_err("The output file is a disk of the machine.\n"));
    EXPECT_TRUE(board.commands().empty());
}

// The SCP capture /K keeps, read as the public description of SCP image files lays it out:
// every field from its offset there, not from the writer. Checks what the description asks of
// a capture of 80 cylinders, both sides, read from the index at 25 ns; gives the offsets of the
// tracks' headers with the bytes each track's block takes.
std::vector<std::pair<uint32_t, uint32_t>> check_scp_layout(const std::string& scp) {
    auto byte = [&](size_t at) { return static_cast<uint8_t>(scp.at(at)); };
    auto long_at = [&](size_t at) {
        return uint32_t{byte(at)} | uint32_t{byte(at + 1)} << 8 | uint32_t{byte(at + 2)} << 16 |
               uint32_t{byte(at + 3)} << 24;
    };
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    EXPECT_EQ(scp.substr(0, 3), "SCP");
    const int revolutions = byte(0x05);
    EXPECT_EQ(revolutions, 2) << "the board reads two whole revolutions";
    EXPECT_EQ(byte(0x06), 0) << "start track";
    EXPECT_EQ(byte(0x07), 159) << "end track";
    EXPECT_EQ(byte(0x08) & 0x01, 0x01) << "flags: INDEX, the flux read from the index";
    EXPECT_EQ(byte(0x08) & 0x08, 0) << "flags: TYPE, flux not normalised";
    EXPECT_EQ(byte(0x08) & 0x10, 0) << "flags: MODE, read-only, so the checksum is kept";
    EXPECT_EQ(byte(0x08) & 0x20, 0) << "flags: FOOTER, none";
    EXPECT_EQ(byte(0x09), 0) << "bit cell width: 16 bits";
    EXPECT_EQ(byte(0x0A), 0) << "heads: both";
    EXPECT_EQ(byte(0x0B), 0) << "resolution: 25 ns";
    uint32_t sum = 0;
    for (size_t i = 0x10; i < scp.size(); ++i) {
        sum += byte(i);
    }
    EXPECT_EQ(long_at(0x0C), sum) << "checksum of 10h to the end of the file";
    for (int track = 0; track < 168; ++track) {
        const uint32_t offset = long_at(0x10 + 4 * static_cast<size_t>(track));
        if (track >= 160) {
            EXPECT_EQ(offset, 0u) << "track " << track;
            continue;
        }
        SCOPED_TRACE("track " + std::to_string(track));
        EXPECT_GE(offset, 0x2B0u);
        if (offset < 0x2B0 || offset + 4 + 12 * revolutions > scp.size()) {
            ADD_FAILURE() << "its header lies outside the file";
            continue;
        }
        EXPECT_EQ(scp.substr(offset, 3), "TRK");
        EXPECT_EQ(byte(offset + 3), track);
        uint32_t end = offset + 4 + 12 * static_cast<uint32_t>(revolutions);
        for (int r = 0; r < revolutions; ++r) {
            const size_t entry = offset + 4 + 12 * static_cast<size_t>(r);
            // A turn at 300 rpm is 8,000,000 units of 25 ns; the drive is within 1 %.
            EXPECT_NEAR(long_at(entry), 8'000'000.0, 80'000.0) << "index time, revolution " << r;
            const uint32_t count = long_at(entry + 4);
            const uint32_t data = offset + long_at(entry + 8);
            // 100,000 cells of 2 us a turn, MFM's transitions every 2 to 4 cells.
            EXPECT_GE(count, 25'000u) << "a 2DD track's flux, revolution " << r;
            EXPECT_LE(count, 50'000u) << "a 2DD track's flux, revolution " << r;
            EXPECT_EQ(data, end) << "revolutions one after the other";
            end = data + 2 * count;
        }
        blocks.push_back({offset, end - offset});
    }
    return blocks;
}

// V /K keeps every track the board read as an SCP capture beside the image, spelled with its
// value attached or as the next word, through DOS and through /98. A sector whose first two
// reads are unsound is kept from the last read of its track, the sound one: quillet reading
// the capture as drive A gives the disk byte for byte, with nothing marked. The file holds one
// block a track, one after another, and nothing else.
TEST_F(BoardDrive, KeepsTheFluxOfItsLastReadOfEachTrackAsAnScpCapture) {
    const std::string disk = patterned_disk(9, 25);
    const std::vector<std::vector<std::string>> spellings = {
        {"V", "A:", "game.dsk", "/98", "/Kgame.scp"},
        {"V", "A:", "game.dsk", "/K", "game.scp"},
    };
    for (const std::vector<std::string>& args : spellings) {
        SCOPED_TRACE(args[3] + " " + args[4]);
        BoardEmulatorSetup setup = with_disk(disk);
        setup.spoils = {EmulatedSpoil{12, 1, 4, 2}};
        BoardEmulator board(setup);
        RunResult copied = run_quillet(args, on_board(board));
        ASSERT_EQ(copied.status, 0) << copied.err;
        EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), disk);
        const std::string scp = read_file(folder / "game.scp");
        std::vector<std::pair<uint32_t, uint32_t>> blocks = check_scp_layout(scp);
        std::sort(blocks.begin(), blocks.end());
        uint32_t at = 0x2B0;
        for (const auto& [offset, bytes] : blocks) {
            EXPECT_EQ(offset, at) << "a block of no track before this one";
            at = offset + bytes;
        }
        EXPECT_EQ(at, scp.size());

        fs::remove(folder / "game.DDS");
        RunOptions from_capture;
        from_capture.folder = folder;
        from_capture.env["QUILLET_DRIVE_A"] = (folder / "game.scp").string();
        RunResult again = run_quillet({"V", "A:", "back.dsk", "/98"}, from_capture);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_SAME_BYTES(read_file(folder / "back.dsk"), disk);
        EXPECT_SAME_BYTES(read_file(folder / "back.DDS"), error_image());
    }
}

// V /AT /K of a whole disk of 8 sectors a track, a sector weak in its track's first read: the
// kept SCP, read as drive A through DOS, /98 and /AT, gives the same image byte for byte.
TEST_F(BoardDrive, AKeptCaptureOfAWholeDiskReadsBackOnEveryPath) {
    const std::string disk = patterned_disk(8, 27);
    BoardEmulatorSetup setup = with_disk(disk, 8);
    setup.spoils = {EmulatedSpoil{40, 0, 8, 1}};
    BoardEmulator board(setup);
    RunResult copied = run_quillet({"V", "A:", "game.dsk", "/AT", "/Kgame.scp"}, on_board(board));
    ASSERT_EQ(copied.status, 0) << copied.err;
    EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), disk);
    RunOptions from_capture;
    from_capture.folder = folder;
    from_capture.env["QUILLET_DRIVE_A"] = (folder / "game.scp").string();
    for (const std::string option : {"", "/98", "/AT"}) {
        SCOPED_TRACE("V " + option + " from the kept capture");
        std::vector<std::string> args = {"V", "A:", "back.dsk"};
        if (!option.empty()) {
            args.push_back(option);
        }
        RunResult again = run_quillet(args, from_capture);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_SAME_BYTES(read_file(folder / "back.dsk"), disk);
        fs::remove(folder / "back.dsk");
        fs::remove(folder / "back.DDS");
    }
}

// /K where the drive's disk is not read from a board (a raw image, a capture), with /D, or
// naming the image itself: refused with one line before anything is touched.
TEST_F(BoardDrive, KeepingFluxIsRefusedWhereThereIsNoBoardsRead) {
    const std::string disk = patterned_disk(9, 26);
    write_file(folder / "disk.dsk", disk);
    const std::string not_board =
        "quillet: /K keeps the flux a flux board reads; the disk in A: is not read from one.\n";
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{"V", "A:", "out.dsk", "/Kout.scp"}, not_board},
        {{"V", "A:", "out.dsk", "/AT", "/K", "out.scp"}, not_board},
        {{"V", "A:", "out.dsk", "/98", "/D2", "/Kout.scp"},
         "quillet: /K keeps the flux of one disk; it cannot be used with /D.\n"},
        {{"V", "A:", "out.dsk", "/Kout.dsk"}, "quillet: the flux file (/K) is the output file.\n"},
        {{"V", "A:", "out.dsk", "/Kdisk.dsk"}, "The flux file (/K) is a disk of the machine.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        RunOptions options;
        options.folder = folder;
        options.env["QUILLET_DRIVE_A"] = (folder / "disk.dsk").string();
        RunResult result = run_quillet(c.args, options);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, expected_err(c.line));
        EXPECT_FALSE(fs::exists(folder / "out.dsk"));
        EXPECT_FALSE(fs::exists(folder / "out.scp"));
        EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), disk);
    }
}

// A board that cannot be used is named with why, before the path's own message.
struct Refusal {
    std::string title;
    std::function<void(BoardEmulatorSetup&)> setup;
    std::string why;
    bool held = false; // another program holds the board's line
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.title; }

class BoardRefused : public InFolder<testing::TestWithParam<Refusal>> {};

TEST_P(BoardRefused, WithOneLineNamingTheBoard) {
    const Refusal& c = GetParam();
    BoardEmulatorSetup setup;
    setup.image = bytes_of(patterned_disk(9, 14));
    c.setup(setup);
    BoardEmulator board(setup);
    int holder = -1;
    if (c.held) {
        holder = open(board.path().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    }
    RunOptions options;
    options.folder = folder;
    options.env["QUILLET_DRIVE_A"] = board.path();
    RunResult result = run_quillet({"V", "A:", "out.dsk", "/AT"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected_err("Media type checking... \nquillet: " + board.path() + ": " +
                                       c.why + "\nCan't read real disk.\n"));
    EXPECT_FALSE(fs::exists(folder / "out.dsk"));
    if (holder >= 0) {
        close(holder);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boards, BoardRefused,
    testing::Values(
        Refusal{"its_updater", [](BoardEmulatorSetup& s) { s.main_firmware = false; },
                "another protocol version"},
        Refusal{"old_firmware", [](BoardEmulatorSetup& s) { s.minor = 30, s.major = 0; },
                "another protocol version"},
        Refusal{"silent", [](BoardEmulatorSetup& s) { s.silent_command = 1; }, "no answer"},
        Refusal{"held_by_another_program", [](BoardEmulatorSetup&) {}, "in use", true}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.title; });

} // namespace

// A read that starts wherever the disk stands and lasts a turn and a sector gives what a read
// cued by the index gives (the reads /K keeps), on sound and damaged disks alike, in a little
// more than a turn a track of the drive's time.
struct ShortReadDisk {
    const char* name;
    void (*damage)(BoardEmulatorSetup&);
    double most_turns_a_track; // 0: not bounded
};

void PrintTo(const ShortReadDisk& disk, std::ostream* out) { *out << disk.name; }

class ShortReads : public BoardDrive, public ::testing::WithParamInterface<ShortReadDisk> {};

TEST_P(ShortReads, GiveWhatReadsFromTheIndexGive) {
    const std::string disk = patterned_disk(9, 33);
    struct Copy {
        RunResult result;
        std::string image;
        std::string errors;
        double turns_a_track = 0;
    };
    auto copy = [&](bool keeping) {
        BoardEmulatorSetup setup = with_disk(disk);
        GetParam().damage(setup);
        BoardEmulator board(setup);
        std::vector<std::string> args = {"V", "A:", "game.dsk", "/98"};
        if (keeping) {
            args.push_back("/Kgame.scp");
        }
        Copy made;
        made.result = run_quillet(args, on_board(board));
        made.image = read_file(folder / "game.dsk");
        made.errors = read_file(folder / "game.DDS");
        made.turns_a_track = board.turns_read() / 160;
        fs::remove(folder / "game.dsk");
        fs::remove(folder / "game.DDS");
        return made;
    };
    const Copy cued = copy(true);
    const Copy short_reads = copy(false);
    EXPECT_EQ(short_reads.result.status, cued.result.status);
    EXPECT_EQ(short_reads.result.out, cued.result.out);
    EXPECT_EQ(short_reads.result.err, cued.result.err);
    EXPECT_SAME_BYTES(short_reads.image, cued.image);
    EXPECT_SAME_BYTES(short_reads.errors, cued.errors);
    if (GetParam().most_turns_a_track > 0) {
        EXPECT_LE(short_reads.turns_a_track, GetParam().most_turns_a_track);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Disks, ShortReads,
    ::testing::Values(ShortReadDisk{"sound", [](BoardEmulatorSetup&) {}, 1.2},
                      ShortReadDisk{"one_weak_sector",
                                    [](BoardEmulatorSetup& setup) {
                                        setup.spoils = {EmulatedSpoil{40, 1, 6, 1}};
                                    },
                                    1.3},
                      ShortReadDisk{"a_sector_under_the_index",
                                    [](BoardEmulatorSetup& setup) { setup.record_at_index = 5; },
                                    1.2},
                      ShortReadDisk{"a_missing_sector",
                                    [](BoardEmulatorSetup& setup) { setup.missing_record = 7; },
                                    0}),
    [](const ::testing::TestParamInfo<ShortReadDisk>& info) {
        return std::string(info.param.name);
    });
