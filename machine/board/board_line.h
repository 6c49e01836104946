#pragma once
// The serial line to a flux board: opened raw, its reset, and bytes both ways within a wait.
// The board is a USB CDC ACM device; the line's speed carries no data rate, but two speeds are
// commands to the board's USB side (see docs/board.md).

#include <cstddef>
#include <cstdint>
#include <string>

// The longest silence of the board within an answer.
constexpr int board_answer_wait_ms = 5000;

struct BoardLine {
    int fd = -1;
    int answer_wait_ms = board_answer_wait_ms;
};

// The speeds the board takes as commands: the one that clears its side of the line, and the
// one of ordinary use.
constexpr uint32_t board_clear_comms_baud = 10000;
constexpr uint32_t board_normal_baud = 9600;

// Opens the device (exclusively, not as a controlling terminal), makes it raw and resets the
// line. 0, or board_no_line, board_in_use, board_line_gone.
int board_open_line(const std::string& path, BoardLine& line);

// Closes the line, when it is open.
void board_close_line(BoardLine& line);

// 8 data bits, no parity, no flow control, no echo and no line editing. 0, or board_no_line.
int board_raw_mode(int fd);

// Sets the line's speed, any number of bits a second. 0, or board_no_line.
int board_line_speed(int fd, uint32_t baud);

// The reset of the line: what is unsent is dropped, the speed that clears the board's side is
// set, then the ordinary one, and what the board had sent before is dropped.
// 0, or board_no_line.
int board_reset_line(const BoardLine& line);

// Sends every byte. 0, or board_no_answer (the board takes none for the wait), board_line_gone.
int board_send(const BoardLine& line, const uint8_t* bytes, size_t count);

// Receives exactly count bytes. 0, or board_no_answer, board_line_gone.
int board_receive(const BoardLine& line, uint8_t* bytes, size_t count);

// Receives what has come, at least one byte, at most room: the count (above 0), or
// board_no_answer, board_line_gone.
long board_receive_some(const BoardLine& line, uint8_t* bytes, size_t room);

// The same, waiting for the first byte at most wait_ms (0: only what has come already).
long board_receive_within(const BoardLine& line, uint8_t* bytes, size_t room, int wait_ms);
