#pragma once
// Test support: a flux board on a pseudo-terminal, answering the board's protocol from the
// tracks of a disk image (MSX 2DD, laid out by the product's encoder) in a thread of its own.
// Its drive turns its disk at a speed a test sets: a track is the times of its transitions
// within one turn, read at that speed and written at the board's own clock, so that a track
// written longer than the turn runs over its own start. It records every command it gets, and
// plays the faults a test asks for: a sector unsound on the first reads of its track, write
// protection, no disk, a flux overflow, a command left unanswered, a board that goes away.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "machine/flux/flux_track.h"

struct EmulatedSpoil {
    int cylinder = 0;
    int head = 0;
    int record = 1;
    int unsound_reads = 1; // the sector's data is spoiled in the first reads of its track
};

// What every read of flux sends after its answer.
enum class EmulatedStream {
    track,          // the track's flux, its end byte last
    endless,        // flux without an end byte, as fast as the line takes it (up to 256 MiB)
    trickle,        // flux without an end byte, 64 bytes every 50 ms for as long as it runs
    garbage,        // 8 KiB of seeded random bytes below 255, then the end byte
    unknown_opcode, // the track's flux after an opcode that no read gives
};

struct BoardEmulatorSetup {
    std::vector<uint8_t> image; // the disk in the drive: cylinders x 2 heads x sectors x 512
    int sectors_per_track = 9;
    // The identity
    uint8_t major = 1;
    uint8_t minor = 4;
    bool main_firmware = true;
    uint8_t last_command = 22;
    uint32_t sample_hz = 72'000'000;
    // The drive and its disk
    double speed_percent = 0; // the drive turns this much faster than 300 rpm (< 0: slower)
    bool write_protected = false;
    bool no_disk = false;          // no index pulse, no flux
    bool has_disk_change = true;   // else pin 34 is a pin the board does not have
    bool disk_changed = false;     // the disk-change signal is asserted
    bool track0_missing = false;   // the drive never asserts track 0 (the seek still succeeds)
    bool track0_stuck = false;     // the drive asserts track 0 on every cylinder
    bool track0_not_found = false; // the board steps out and never finds track 0
    std::vector<EmulatedSpoil> spoils;
    int missing_record = 0;  // this sector is not on any track (0: none)
    int record_at_index = 0; // the index pulse comes in the middle of this sector's data (0: none)
    std::vector<int> overflowing_reads; // these reads of flux (1 the first) overrun
    bool every_read_overruns = false;
    std::vector<int> underflowing_writes; // these writes of flux (1 the first) underrun
    // Faults of the board's own
    EmulatedStream stream = EmulatedStream::track;
    bool garbage_identity = false;     // the identity done, then 32 seeded random bytes
    bool garbage_write_answer = false; // every write of flux answered with 2 seeded random bytes
    // The line
    int silent_command = 0; // this command (1 the first) gets no answer
    int vanish_command = 0; // at this command the board goes away (a read: midway through it)
    // This read of flux (1 the first) is answered only after a pause of stall_ms, as a host
    // under heavy load may hold the board's answer back.
    int stalled_read = 0;
    int stall_ms = 6000;
    std::vector<uint8_t> stale_bytes; // sent before anything, as if from an earlier answer
};

struct ReceivedCommand {
    std::vector<uint8_t> bytes;   // the command as it came, without a write's flux stream
    bool at_normal_speed = false; // the line was at 9600 baud when it came
};

// A whole track as the board wrote it: the intervals in ticks of the board, and how the write
// lay on the turning disk.
struct WrittenTrack {
    int cylinder = 0;
    int head = 0;
    bool cue_at_index = false;
    bool terminate_at_index = false;
    std::vector<uint32_t> intervals_ticks;
    uint64_t turn_ns = 0;   // the time of one turn of the disk as it was written
    uint64_t stream_ns = 0; // the time from the index to the stream's last transition
    uint64_t cut_ns = 0;    // how much of the stream the board left out at the next index
};

class BoardEmulator {
  public:
    explicit BoardEmulator(BoardEmulatorSetup setup);
    ~BoardEmulator();
    BoardEmulator(const BoardEmulator&) = delete;
    BoardEmulator& operator=(const BoardEmulator&) = delete;

    // The pseudo-terminal's device, to open as the board's line.
    const std::string& path() const { return path_; }

    std::vector<ReceivedCommand> commands();
    std::vector<WrittenTrack> written();
    int reads_of(int cylinder, int head);
    // The disk's time that the reads of flux took, in turns: each from its command, wherever the
    // disk stood (its wait for an index pulse included), to its last flux.
    double turns_read();
    // True once the board has gone away (vanish_command reached).
    bool gone();

    // The operator puts another disk into the drive: its tracks are served from now on, and the
    // disk-change signal is asserted.
    void change_disk(std::vector<uint8_t> image);

    // One turn of a track from its index, as the next read would give it.
    FluxRevolution turn_of(int cylinder, int head);

  private:
    void serve();
    bool handle(const std::vector<uint8_t>& command, int number);
    bool receive(uint8_t* bytes, size_t count);
    bool send(const std::vector<uint8_t>& bytes);
    void vanish();
    uint64_t turn_ns() const;
    // The times of a track's transitions from its index, within one turn, as read `read` (1 the
    // first) of it gives them.
    std::vector<uint64_t> track_flux(int cylinder, int head, int read);
    std::vector<uint8_t> read_stream(uint32_t ticks, uint16_t max_index, bool cut);
    // Sends a stream that never ends, as fast as the line takes it or in a trickle. false when
    // the emulator is to stop.
    bool send_without_end(bool trickle);
    // Lays a write's stream onto the track under the head.
    void lay_down(WrittenTrack track);

    BoardEmulatorSetup setup_;
    std::string path_;
    int master_ = -1;
    int slave_ = -1;
    int stop_pipe_[2] = {-1, -1};
    std::mutex mutex_;
    std::vector<ReceivedCommand> commands_;
    std::vector<WrittenTrack> written_;
    std::map<std::pair<int, int>, int> reads_;
    std::map<std::pair<int, int>, std::vector<uint64_t>> rewritten_; // transitions, ns from index
    bool gone_ = false;
    // The drive's state
    bool bus_set_ = false;
    int selected_ = -1;
    int cylinder_ = 0;
    int head_ = 0;
    int flux_status_ = 0;
    int flux_reads_ = 0;
    int flux_writes_ = 0;
    uint64_t read_ns_ = 0;       // the disk's time the reads took
    uint32_t garbage_seed_ = 29; // the state of the generator of garbage
    std::thread thread_;
};
