#pragma once
// The commands of a Greaseweazle-style flux board over its serial line (docs/board.md says where
// the protocol is publicly described). Each command is its number, the length of the whole
// command in bytes, and its parameters, little-endian; the board answers with the command's
// number and an acknowledgement code, then whatever the command returns. Every function gives
// 0, or a result of machine/board/board_status.h.

#include <cstdint>
#include <vector>

#include "machine/board/board_line.h"

// clang-format off
constexpr uint8_t board_cmd_get_info        = 0;
constexpr uint8_t board_cmd_seek            = 2;
constexpr uint8_t board_cmd_head            = 3;
constexpr uint8_t board_cmd_motor           = 6;
constexpr uint8_t board_cmd_read_flux       = 7;
constexpr uint8_t board_cmd_write_flux      = 8;
constexpr uint8_t board_cmd_get_flux_status = 9;
constexpr uint8_t board_cmd_select          = 12;
constexpr uint8_t board_cmd_deselect        = 13;
constexpr uint8_t board_cmd_set_bus_type    = 14;
constexpr uint8_t board_cmd_get_pin         = 20;
// clang-format on

// The pins of the drive's interface that GetPin reads; each is active low.
constexpr uint8_t board_pin_track0 = 26;
constexpr uint8_t board_pin_write_protect = 28;
constexpr uint8_t board_pin_disk_change = 34;

// GetInfo's firmware record is this long, whatever of it a firmware fills.
constexpr size_t board_info_bytes = 32;
// The oldest firmware whose commands are the ones spoken here (ReadFlux with its tick and index
// limits, GetPin).
constexpr uint8_t board_oldest_major = 0;
constexpr uint8_t board_oldest_minor = 31;

// A read with a flux overflow (the line did not take the flux as fast as the disk gave it) is
// made again, this many reads in all; a write with a flux underflow (the line did not bring it
// fast enough) likewise.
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

// One command and its acknowledgement: sends it, receives the two answer bytes. 0, the board's
// code, or board_no_answer, board_line_gone, board_garbled (the answer is to another command).
int board_command(const BoardLine& line, const std::vector<uint8_t>& command);

// GetInfo: the firmware's version and sample frequency. 0, or board_other_version (an updater,
// a firmware older than the commands spoken here, or one without a sample frequency), or the
// errors of board_command.
int board_get_info(const BoardLine& line, BoardInfo& info);

// SetBusType, Select, Deselect, Motor, Head. 0, or the errors of board_command.
int board_set_bus_type(const BoardLine& line, BoardBus bus);
int board_select(const BoardLine& line, uint8_t unit);
int board_deselect(const BoardLine& line);
int board_motor(const BoardLine& line, uint8_t unit, bool on);
int board_head(const BoardLine& line, uint8_t head);

// Seek, then the track-0 signal read: asserted at cylinder 0 and only there. 0, or
// board_track0_wrong, or the errors of board_command (board_ack_no_track0: the board stepped out
// and never found track 0).
int board_seek(const BoardLine& line, int cylinder);

// GetPin: the level of a pin of the drive's interface (true: high). 0, or board_ack_bad_pin (the
// board has no such pin), the errors of board_command.
int board_get_pin(const BoardLine& line, uint8_t pin, bool& high);

// The write-protect signal. 0, or the errors of board_get_pin.
int board_write_protected(const BoardLine& line, bool& write_protected);

// The disk-change signal, where the board reads it. 0, or board_ack_bad_pin (it has none), the
// errors of board_get_pin.
int board_disk_changed(const BoardLine& line, bool& changed);

// ReadFlux, for at most `ticks` (0: no limit) and at most `max_index` index pulses (0: no
// limit), then its status; a read the board's buffer overflowed in is read again. `stream`: the
// board's flux stream, its end byte last. 0, or the board's code (board_ack_no_index: no index
// pulse came, no disk), board_no_answer, board_line_gone, board_garbled.
int board_read_flux(const BoardLine& line, uint32_t ticks, uint16_t max_index,
                    std::vector<uint8_t>& stream);

// WriteFlux of an encoded write stream (its end byte last), from the index when cue_at_index,
// up to the next index when terminate_at_index; then its status; a write that underflowed is
// made again. 0, or the board's code (board_ack_write_protected, board_ack_flux_underflow),
// board_no_answer, board_line_gone, board_garbled.
int board_write_flux(const BoardLine& line, const std::vector<uint8_t>& stream, bool cue_at_index,
                     bool terminate_at_index);
