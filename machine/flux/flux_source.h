#pragma once
// A source of a disk's tracks as flux: a capture file (SCP, KryoFlux stream set, HFE bitstream;
// flux_capture.h) or a flux board reading a drive live (machine/board/board_source.h). The flux
// disk decodes every track from whichever source it has (machine/flux_disk.cpp); a source
// knows nothing of disks, BIOSes or DOS, only of tracks and their flux.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine/flux/flux_track.h"

// How a read or a write of a track went.
enum class FluxOutcome {
    done,
    not_held,        // the source holds no such track
    damaged,         // its record of the track cannot be read (a capture's data)
    no_disk,         // the drive finds no disk (no index pulse)
    seek_failed,     // the head did not find the cylinder
    write_protected, // the disk refused the write
    gone,            // the source went away or is at fault (a board unplugged or garbling)
    failed,          // any other failure of the source
};

// Where a source puts a track it reads: its revolutions one at a time, in the order the disk
// turned (so that only one revolution's flux need be held), or a bitstream's cells once round.
// A taker may say before each revolution whether it wants it (empty: it wants every one): a
// source may then leave the rest of the track's flux unconverted, though it still checks them
// and says how the read went as it would have. A taker may also ask for whole turns from the
// index, where a source that reads a drive would otherwise read for a turn from wherever the
// disk stands (enough for the sectors of an MSX track, not for a longer one that such a read
// may start in the middle of).
struct TrackTaker {
    RevolutionTaker revolution;
    std::function<void(const BitcellTrack&)> cells;
    std::function<bool()> wants_more;
    bool whole_turns = false;
};

// Where the drive a source reads hangs on its cable, for a source that drives one (a board):
// the Shugart bus or the IBM PC bus, and the drive on it; and how many times its own the time a
// source waits for its drive's answers may be (a board emulated on a host under heavy load).
struct SourceWiring {
    bool shugart = false;
    int drive = 0;
    int patience = 1;
};

// Every reason a source gives for `damaged` continues a sentence whose subject is its file
// ("track05.0.raw " + "ends early"); for `no_disk` and `gone` it is the words that follow the
// source's name and a colon ("/dev/ttyACM0: " + "the board went away").
class FluxSource {
  public:
    virtual ~FluxSource() = default;

    // Which tracks it holds: one more than the highest cylinder it holds a track of (0 for
    // none), and whether it holds a track of this cylinder and head.
    virtual int cylinder_count() const = 0;
    virtual bool holds_track(int cylinder, int head) const = 0;

    // Reads a track's flux into `take`. done; not_held; or another outcome with reason.
    virtual FluxOutcome read_track(int cylinder, int head, const TrackTaker& take,
                                   std::string& reason) = 0;

    // True when every read of a track is a fresh one from the disk in a drive, so that a read
    // again may give what an earlier one could not, and the disk may be changed; false when
    // every read gives the same flux (a capture, a record of a disk).
    virtual bool fresh_reads() const = 0;

    // True when it can write a track.
    virtual bool takes_writes() const { return false; }

    // Writes a whole track from the index: the flux as the times to and between transitions, in
    // ns. done, or write_protected, no_disk, seek_failed, gone, failed with reason.
    virtual FluxOutcome write_track(int cylinder, int head,
                                    const std::vector<uint32_t>& intervals_ns,
                                    std::string& reason) {
        (void)cylinder;
        (void)head;
        (void)intervals_ns;
        (void)reason;
        return FluxOutcome::write_protected;
    }

    // How long a track written from the index may last on the drive now, in ns, so that it
    // ends before the index comes round: the turn its last read measured, less what a turn may
    // vary by and what a write adds after the track's own flux. 0 when it has measured none.
    virtual uint64_t write_room_ns() const { return 0; }

    // Makes it ready for its first read, the drive hanging on its cable as `wiring` says (a
    // board is connected, its drive picked and turning). 0, or -1 with reason, the words after
    // its name and a colon.
    virtual int start(const SourceWiring& wiring, std::string& reason) {
        (void)wiring;
        (void)reason;
        return 0;
    }

    // What the source has to tell once it has started that stops nothing (a capture whose
    // checksum does not match, or whose revolutions are not all read): a line each, the words
    // after its name and a colon.
    virtual std::vector<std::string> remarks() { return {}; }

    // Whether the disk is write protected now. False when the source cannot tell.
    virtual bool ask_write_protected(bool& write_protected) {
        (void)write_protected;
        return false;
    }

    // Keeps every track it reads from now on in an SCP file made at `name`, the last read of
    // each track, as a source whose reads are fresh ones from a drive can (a board); a capture
    // is a record already. 0; 1 when it keeps no reads; -1 when the file cannot be made
    // (file_open_failure says why). Closing the source does not end the keeping.
    virtual int keep_reads(const char* name) {
        (void)name;
        return 1;
    }

    // Ends the keeping: the file written whole and on the storage device. 0 (also when nothing
    // is kept), or -1 with reason, the system's words.
    virtual int end_keeping(std::string& reason) {
        (void)reason;
        return 0;
    }

    // Lets go of what it holds (a capture's file; a board's line, its drive stopped).
    virtual void close() = 0;

    // Its own words for a listing of the drives: "SCP flux capture, 5 revolutions a track".
    virtual std::string describe() const = 0;

    // Looks at it without holding it: true when it can be used, with `state`, how it stands in
    // words ("a board answering"; empty when there is nothing to tell).
    virtual bool look(std::string& state) {
        state.clear();
        return true;
    }

    // True when writing the named host file would change what the source reads beyond the file
    // it is named by (every stream a KryoFlux set takes, made yet or not). Answered from what it
    // keeps while closed.
    virtual bool holds_file(const char* name) const {
        (void)name;
        return false;
    }
};
