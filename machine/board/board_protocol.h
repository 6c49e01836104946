#pragma once
// The commands of a Greaseweazle-style flux board over its serial line (docs/board.md says where
// the protocol is publicly described). Each command is its number, the length of the whole
// command in bytes, and its parameters, little-endian; the board answers with the command's
// number and a code that says whether it was done, then whatever the command returns. Every
// function gives 0, or a result of machine/board/board_status.h.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/board/board_line.h"

// clang-format off
// The board's commands by what they ask (the numbers are the protocol's, docs/board.md).
// Who the board is
constexpr uint8_t board_request_identity    = 0;
// The drive on its cable
constexpr uint8_t board_request_bus         = 14;
constexpr uint8_t board_request_pick_drive  = 12;
constexpr uint8_t board_request_drop_drive  = 13;
constexpr uint8_t board_request_motor       = 6;
// The head, and the drive's signals
constexpr uint8_t board_request_step        = 2;
constexpr uint8_t board_request_side        = 3;
constexpr uint8_t board_request_pin_level   = 20;
// Flux, both ways, and how the last transfer went
constexpr uint8_t board_request_flux_in     = 7;
constexpr uint8_t board_request_flux_out    = 8;
constexpr uint8_t board_request_flux_result = 9;
// clang-format on

// The pins of the drive's interface whose level the board reads; each is active low.
constexpr uint8_t board_pin_track0 = 26;
constexpr uint8_t board_pin_write_protect = 28;
constexpr uint8_t board_pin_disk_change = 34;

// The identity's firmware record is this long, whatever of it a firmware fills.
constexpr size_t board_info_bytes = 32;
// The sample clocks a board may run at: every board so far runs at 72 MHz; below 8 MHz a tick
// would be a sixteenth of a 2DD cell.
constexpr uint32_t board_least_sample_hz = 8'000'000;
constexpr uint32_t board_most_sample_hz = 1'000'000'000;
// The oldest firmware whose commands are the ones spoken here (a read of flux with its tick and
// index limits, the level of a pin).
constexpr uint8_t board_oldest_major = 0;
constexpr uint8_t board_oldest_minor = 31;

// A read that overran (the line did not take the flux as fast as the disk gave it) is made
// again, this many reads in all; a write that underran (the line did not bring it fast enough)
// likewise.
constexpr int board_overflow_reads = 3;
constexpr int board_underflow_writes = 3;

enum class BoardBus : uint8_t { ibm_pc = 1, shugart = 2 };

struct BoardInfo {
    uint8_t major = 0;
    uint8_t minor = 0;
    bool main_firmware = false; // false: the firmware's updater, with few commands
    uint8_t last_command = 0;   // the highest command number the firmware takes
    uint32_t sample_hz = 0;     // the tick of every time the board reads or writes
    uint8_t model = 0;
    uint8_t submodel = 0;
};

// One command and its answer: sends it, receives the two answer bytes. 0, the board's
// code, or board_no_answer, board_line_gone, board_garbled (the answer is to another command).
int board_command(const BoardLine& line, const std::vector<uint8_t>& command);

// The identity: the firmware's version and sample frequency. 0, or board_other_version (an updater,
// a firmware older than the commands spoken here, or one without a sample frequency),
// board_identity_garbled (a record no board gives), or the errors of board_command.
int board_get_info(const BoardLine& line, BoardInfo& info);

// The bus, picking and dropping a drive, its motor, the side. 0, or the errors of board_command.
int board_set_bus_type(const BoardLine& line, BoardBus bus);
int board_select(const BoardLine& line, uint8_t unit);
int board_deselect(const BoardLine& line);
int board_motor(const BoardLine& line, uint8_t unit, bool on);
int board_head(const BoardLine& line, uint8_t head);

// A step to the cylinder, then the track-0 signal read: asserted at cylinder 0 and only there. 0,
// or board_track0_not_set, board_track0_set_away, or the errors of board_command
// (board_found_no_track0: the board stepped out and never found track 0).
int board_seek(const BoardLine& line, int cylinder);

// The level of a pin of the drive's interface (true: high). 0, or board_no_such_pin (the
// board has no such pin), the errors of board_command.
int board_get_pin(const BoardLine& line, uint8_t pin, bool& high);

// The write-protect signal. 0, or the errors of board_get_pin.
int board_write_protected(const BoardLine& line, bool& write_protected);

// The disk-change signal, where the board reads it. 0, or board_no_such_pin (it has none), the
// errors of board_get_pin.
int board_disk_changed(const BoardLine& line, bool& changed);

// How long and how much a read's stream may run before its end byte, whatever the board was
// asked for: a board that streams without end, or too slowly to end, is cut off there.
struct BoardReadBound {
    int time_ms = 0;  // from the read's command
    size_t bytes = 0; // of the stream
};

// Flux in, for at most `ticks` (0: no limit) and at most `max_index` index pulses (0: no
// limit), then how it went; a read the board's buffer overran in is read again. `stream`: the
// board's flux stream, its end byte last. 0, or the board's code (board_saw_no_index: no index
// pulse came, no disk; board_read_overran every time), board_flux_without_end,
// board_flux_too_slow (past the bound), board_stream_garbled (bytes after the end byte),
// board_no_answer, board_line_gone, board_garbled.
int board_read_flux(const BoardLine& line, uint32_t ticks, uint16_t max_index,
                    const BoardReadBound& bound, std::vector<uint8_t>& stream);

// Flux out: an encoded write stream (its end byte last), from the index when cue_at_index,
// up to the next index when terminate_at_index; then how it went; a write that underran is
// made again. 0, or the board's code (board_disk_protected, board_write_underran),
// board_no_answer, board_line_gone, board_garbled.
int board_write_flux(const BoardLine& line, const std::vector<uint8_t>& stream, bool cue_at_index,
                     bool terminate_at_index);
