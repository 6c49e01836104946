// A flux board as a flux source. A read lasts a turn and the longest sector from wherever the
// disk stands, so that every sector of an MSX track passes under the head once whole; the
// first of a run, and every read kept, ends at its third index pulse instead (two whole
// revolutions), which measures the drive's turn. Each read is a fresh one from the disk; the
// turn sizes the short reads and the next track written, so that it ends before the index
// comes round.
//
// A board or drive that fails in any way but two is not used again in the run: its faults (no
// answer, a garbled answer or stream, a stream without end, flux overflow on every try, a
// track-0 signal that contradicts the seek) are the same at every track, and a head whose place
// is in doubt could write on the wrong track. The two that are the disk's own are told as such:
// no index pulse (no disk in the drive) and a write-protected disk.

#include "machine/board/board_source.h"

#include "machine/board/board_line.h"
#include "machine/board/board_protocol.h"
#include "machine/board/board_status.h"
#include "machine/board/board_stream.h"
#include "machine/flux/mfm.h"
#include "machine/flux/mfm_encoder.h"
#include "machine/flux/scp_writer.h"

namespace {

// As far as a drive's head steps.
constexpr int board_cylinders = 84;
// A read cued by the index ends at its third index pulse: two whole revolutions after the
// first. It is the first of a run (which measures the drive's turn) and every read kept.
constexpr uint16_t read_index_pulses = 3;
// Any other read starts wherever the disk stands and lasts a turn and the longest sector of an
// MSX track (512 bytes, from the sync before its ID to its data's CRC, and a few bytes of gap
// after it, for the data separator), so that every sector passes under the head once whole,
// and 1/100 of the turn more for the drive's speed to vary since it was measured.
constexpr size_t longest_sector_bytes = track_sync_gap_bytes + mfm_id_field_bytes +
                                        track_gap2_bytes + track_sync_gap_bytes + 4 + 512 + 2 +
                                        track_gap3_least_bytes;
constexpr uint64_t turn_leeway_parts = 100;
// A turn at 300 rpm, and the slowest the decoder takes (10 % slow).
constexpr uint64_t nominal_turn_ns = mfm_revolution_ns;
constexpr uint64_t slowest_turn_ns = nominal_turn_ns * 10 / 9;
// A read asks the board to stop after this many turns' time at 300 rpm (no index pulse by then:
// no disk), and its stream must have ended after as many of the slowest turns (1.1 s: the time
// over the board's own limit is for the line). Its bytes are bound by as many turns of flux a
// transition every half microsecond, four times the densest a 2HD disk gives, a byte each.
constexpr uint64_t read_bound_turns = 5;
constexpr int read_deadline_ms = static_cast<int>(read_bound_turns * slowest_turn_ns / 1'000'000);
constexpr size_t read_most_bytes = read_bound_turns * slowest_turn_ns / 500;
// A turn measured further than 10 % from 300 rpm is no drive's own: the track is then written
// at its nominal length.
constexpr uint64_t turn_tolerance_ns = nominal_turn_ns / 10;
// A write keeps this share of the turn in hand (1 ms at 300 rpm) for the drive's speed to vary
// between the read that measured it and the write.
constexpr uint64_t turn_in_hand_parts = 200;

// The mean of a read's whole turns, or 0 when it has none a drive gives.
uint64_t measured_turn_ns(const FluxTrack& flux) {
    uint64_t sum = 0;
    size_t whole = 0;
    for (const FluxRevolution& revolution : flux.revolutions) {
        if (revolution.span == RevolutionSpan::index_to_index) {
            sum += revolution.index_ns;
            ++whole;
        }
    }
    const uint64_t turn = whole == 0 ? 0 : sum / whole;
    const bool a_drives =
        turn + turn_tolerance_ns >= nominal_turn_ns && turn <= nominal_turn_ns + turn_tolerance_ns;
    return a_drives ? turn : 0;
}

// True for a result that is the board's refusal of a command it should have taken, or an
// answer not to it, whose words need the command to say what the board did.
bool is_refusal(int result) {
    return result == board_unknown_command || result == board_garbled ||
           (result >= board_no_drive_picked && result <= board_no_such_cylinder) ||
           result == board_memory_full || result == board_flash_full || result > board_flash_full;
}

// How the board stands for the run.
enum class BoardState {
    working,
    faulty, // it broke the protocol or failed the drive: its line is reset, nothing more asked
    gone,   // its line hung up: nothing can be sent to it
};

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
        if (state != BoardState::working) {
            reason = fault;
            return FluxOutcome::gone;
        }
        int result = to_track(cylinder, head);
        // Only a read cued by the index measures the turn for sure (a short one sees two index
        // pulses only when it starts just before one), only it is kept whole, and the taker may
        // ask for one (a sector longer than a short read is sized for).
        const bool cued = keeping || turn_ns == 0 || take.whole_turns;
        std::vector<uint8_t> stream;
        if (result == 0) {
            const uint64_t read_ns = cued ? read_bound_turns * nominal_turn_ns
                                          : turn_ns + turn_ns / turn_leeway_parts +
                                                longest_sector_bytes * 16 * mfm_cell_ns;
            const uint32_t ticks = static_cast<uint32_t>(read_ns * info.sample_hz / 1'000'000'000u);
            const BoardReadBound bound{read_deadline_ms * patience, read_most_bytes};
            result = board_read_flux(line, ticks, cued ? read_index_pulses : 0, bound, stream);
        }
        BoardFluxRead read;
        if (result == 0) {
            result = board_decode_read_stream(stream, info.sample_hz, read);
        }
        if (result != 0) {
            return failure(result, "reading", cylinder, head, reason);
        }
        FluxTrack flux = cued ? board_revolutions(read) : board_read_parts(read, turn_ns);
        if (flux.revolutions.empty()) {
            return failure(board_saw_no_index, "reading", cylinder, head, reason);
        }
        if (const uint64_t turn = measured_turn_ns(flux); turn != 0) {
            turn_ns = turn;
        }
        if (keeping) {
            scp_writer_keep(kept, cylinder, head, flux);
        }
        for (const FluxRevolution& revolution : flux.revolutions) {
            take.revolution(revolution);
        }
        return FluxOutcome::done;
    }

    bool fresh_reads() const override { return true; }

    // Every read is kept whole: the revolutions between its index pulses.
    int keep_reads(const char* name) override {
        if (scp_writer_open(kept, name, read_index_pulses - 1) != 0) {
            return -1;
        }
        keeping = true;
        return 0;
    }

    int end_keeping(std::string& reason) override {
        keeping = false;
        return scp_writer_finish(kept, reason);
    }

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
        if (state != BoardState::working) {
            reason = fault;
            return FluxOutcome::gone;
        }
        std::vector<uint8_t> stream = board_encode_write_stream(intervals_ns, info.sample_hz);
        int result = to_track(cylinder, head);
        if (result == 0) {
            result = board_write_flux(line, stream, true, true);
        }
        return result == 0 ? FluxOutcome::done : failure(result, "writing", cylinder, head, reason);
    }

    // Opens the line, checks the firmware, and picks the drive with its motor on.
    int start(const SourceWiring& wiring, std::string& reason) override {
        state = BoardState::working;
        fault.clear();
        unit = static_cast<uint8_t>(wiring.drive);
        patience = wiring.patience;
        line.answer_wait_ms = board_answer_wait_ms * patience;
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

    // A board that fails to answer is not asked again: the next read or write says why.
    bool ask_write_protected(bool& write_protected) override {
        if (state != BoardState::working) {
            return false;
        }
        const int result = board_write_protected(line, write_protected);
        if (result != 0) {
            std::string reason;
            failure(result, "asking the write protection of", -1, -1, reason);
            return false;
        }
        return true;
    }

    // The drive is stopped and let go; a faulty board's line is reset instead, which ends
    // whatever it was sending or writing (its watchdog then stops the drive); a board gone is
    // left.
    void close() override {
        if (line.fd >= 0 && state == BoardState::working) {
            board_motor(line, unit, false);
            board_deselect(line);
        } else if (line.fd >= 0 && state == BoardState::faulty) {
            board_reset_line(line);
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
    bool look(std::string& state_words) override {
        BoardLine probe;
        int result = board_open_line(path, probe);
        if (result == 0) {
            result = board_get_info(probe, info);
        }
        board_close_line(probe);
        state_words = result == 0 ? "a board answering" : board_result_text(result);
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

    // The outcome of a command that failed, with its reason: the disk's own (no disk, write
    // protected), or the board's, which ends its use in the run. `doing` and the track (a
    // cylinder below 0: none) name what was asked of a board that refused or garbled it.
    FluxOutcome failure(int result, const char* doing, int cylinder, int head,
                        std::string& reason) {
        if (result == board_saw_no_index) {
            reason = "no disk in the drive (no index pulse)";
            return FluxOutcome::no_disk;
        }
        if (result == board_disk_protected) {
            return FluxOutcome::write_protected;
        }
        reason = board_result_text(result);
        if (is_refusal(result)) {
            reason += std::string(" (") + doing + " " +
                      (cylinder < 0 ? std::string("the disk")
                                    : "cylinder " + std::to_string(cylinder) + " head " +
                                          std::to_string(head)) +
                      ")";
        }
        state = result == board_line_gone ? BoardState::gone : BoardState::faulty;
        fault = reason;
        return FluxOutcome::gone;
    }

    std::string path;
    BoardLine line;
    BoardInfo info;
    uint8_t unit = 0;     // the drive on the cable
    int patience = 1;     // the time limits are this many times their own
    uint64_t turn_ns = 0; // the drive's turn as its last read measured it, 0 before one
    BoardState state = BoardState::working;
    std::string fault;    // why a board not working is not, as its first failure told it
    bool keeping = false; // every read is kept in `kept`
    ScpWriter kept;
};

} // namespace

std::unique_ptr<FluxSource> board_source(const std::string& path) {
    return std::make_unique<BoardSource>(path);
}
