// A flux board as a flux source. A read ends at its third index pulse: two whole revolutions
// after the first, so that every sector of an MSX track, all of which lie between its index
// marks, is read twice. Each read is a fresh one from the disk, and measures the drive's turn,
// which sizes the next track written so that it ends before the index comes round.

#include "machine/board/board_source.h"

#include "machine/board/board_line.h"
#include "machine/board/board_protocol.h"
#include "machine/board/board_status.h"
#include "machine/board/board_stream.h"

namespace {

// As far as a drive's head steps.
constexpr int board_cylinders = 84;
// A read ends at its third index pulse: two whole revolutions after the first.
constexpr uint16_t read_index_pulses = 3;
// A read with no index pulse ends after this many revolutions' time at 300 rpm: no disk.
constexpr uint32_t read_limit_revolutions = 5;
constexpr double revolution_seconds = 0.2;
// A turn measured further than this from 300 rpm is no drive's own: the track is then written at
// its nominal length.
constexpr uint64_t nominal_turn_ns = 200'000'000;
constexpr uint64_t turn_tolerance_ns = nominal_turn_ns / 10;
// A write keeps this share of the turn in hand (1 ms at 300 rpm) for the drive's speed to vary
// between the read that measured it and the write.
constexpr uint64_t turn_in_hand_parts = 200;

// The mean of a read's whole turns, or 0 when it has none a drive gives.
uint64_t measured_turn_ns(const FluxTrack& flux) {
    uint64_t sum = 0;
    for (const FluxRevolution& revolution : flux.revolutions) {
        sum += revolution.index_ns;
    }
    const uint64_t turn = flux.revolutions.empty() ? 0 : sum / flux.revolutions.size();
    const bool a_drives =
        turn + turn_tolerance_ns >= nominal_turn_ns && turn <= nominal_turn_ns + turn_tolerance_ns;
    return a_drives ? turn : 0;
}

class BoardSource : public FluxSource {
  public:
    explicit BoardSource(const std::string& device) : path(device) {}
    ~BoardSource() override { close(); }

    int cylinder_count() const override { return board_cylinders; }

    bool holds_track(int cylinder, int head) const override {
        return cylinder >= 0 && cylinder < board_cylinders && head >= 0 && head <= 1;
    }

    FluxOutcome read_track(int cylinder, int head, const TrackTaker& take,
                           std::string& reason) override {
        int result = to_track(cylinder, head);
        std::vector<uint8_t> stream;
        if (result == 0) {
            uint32_t ticks = static_cast<uint32_t>(read_limit_revolutions * revolution_seconds *
                                                   static_cast<double>(info.sample_hz));
            result = board_read_flux(line, ticks, read_index_pulses, stream);
        }
        BoardFluxRead read;
        if (result == 0) {
            result = board_decode_read_stream(stream, info.sample_hz, read);
        }
        if (result != 0) {
            return failure(result, reason);
        }
        FluxTrack flux = board_revolutions(read);
        if (flux.revolutions.empty()) {
            return failure(board_saw_no_index, reason);
        }
        if (const uint64_t turn = measured_turn_ns(flux); turn != 0) {
            turn_ns = turn;
        }
        for (const FluxRevolution& revolution : flux.revolutions) {
            take.revolution(revolution);
        }
        return FluxOutcome::done;
    }

    bool fresh_reads() const override { return true; }

    bool takes_writes() const override { return true; }

    uint64_t write_room_ns() const override {
        if (turn_ns == 0) {
            return 0;
        }
        return turn_ns - turn_ns / turn_in_hand_parts - board_write_tail_ns;
    }

    // From the index, and stopped at the next one should the drive turn faster than measured:
    // what ran on past it would write over the track's own start.
    FluxOutcome write_track(int cylinder, int head, const std::vector<uint32_t>& intervals_ns,
                            std::string& reason) override {
        std::vector<uint8_t> stream = board_encode_write_stream(intervals_ns, info.sample_hz);
        int result = to_track(cylinder, head);
        if (result == 0) {
            result = board_write_flux(line, stream, true, true);
        }
        return result == 0 ? FluxOutcome::done : failure(result, reason);
    }

    // Opens the line, checks the firmware, and picks the drive with its motor on.
    int start(const SourceWiring& wiring, std::string& reason) override {
        gone = false;
        unit = static_cast<uint8_t>(wiring.drive);
        int result = board_open_line(path, line);
        if (result == 0) {
            result = board_get_info(line, info);
        }
        if (result == 0) {
            result =
                board_set_bus_type(line, wiring.shugart ? BoardBus::shugart : BoardBus::ibm_pc);
        }
        if (result == 0) {
            result = board_select(line, unit);
        }
        if (result == 0) {
            result = board_motor(line, unit, true);
        }
        if (result != 0) {
            reason = board_result_text(result);
            board_close_line(line);
            return -1;
        }
        return 0;
    }

    bool ask_write_protected(bool& write_protected) override {
        return board_write_protected(line, write_protected) == 0;
    }

    // The drive is stopped and let go, unless the board has gone.
    void close() override {
        if (line.fd >= 0 && !gone) {
            board_motor(line, unit, false);
            board_deselect(line);
        }
        board_close_line(line);
    }

    std::string describe() const override {
        if (info.major == 0 && info.minor == 0) {
            return "flux board";
        }
        return "flux board, firmware " + std::to_string(info.major) + "." +
               std::to_string(info.minor);
    }

    // Asks the board who it is and lets it go again.
    bool look(std::string& state) override {
        BoardLine probe;
        int result = board_open_line(path, probe);
        if (result == 0) {
            result = board_get_info(probe, info);
        }
        board_close_line(probe);
        state = result == 0 ? "a board answering" : board_result_text(result);
        return result == 0;
    }

  private:
    // The head to the track. 0, or a result of board_status.h.
    int to_track(int cylinder, int head) {
        int result = board_seek(line, cylinder);
        if (result == 0) {
            result = board_head(line, static_cast<uint8_t>(head));
        }
        return result;
    }

    // The outcome of a command that failed, with its reason.
    FluxOutcome failure(int result, std::string& reason) {
        if (result == board_line_gone || result == board_no_answer) {
            gone = true;
            reason = board_result_text(result);
            return FluxOutcome::gone;
        }
        if (result == board_saw_no_index) {
            reason = "no disk in the drive (no index pulse)";
            return FluxOutcome::no_disk;
        }
        if (result == board_found_no_track0 || result == board_track0_wrong) {
            return FluxOutcome::seek_failed;
        }
        if (result == board_disk_protected) {
            return FluxOutcome::write_protected;
        }
        return FluxOutcome::failed;
    }

    std::string path;
    BoardLine line;
    BoardInfo info;
    uint8_t unit = 0;     // the drive on the cable
    uint64_t turn_ns = 0; // the drive's turn as its last read measured it, 0 before one
    bool gone = false;    // the board stopped answering, or its line hung up
};

} // namespace

std::unique_ptr<FluxSource> board_source(const std::string& path) {
    return std::make_unique<BoardSource>(path);
}
