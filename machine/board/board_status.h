#pragma once
// What the functions that speak to a flux board give back: 0 when all went well, one of the
// board's own acknowledgement codes (1 to 255) when it refused, or one of the line's own errors
// (below 0).

// The board's acknowledgement codes.
constexpr int board_ack_okay = 0;
constexpr int board_ack_bad_command = 1;
constexpr int board_ack_no_index = 2;
constexpr int board_ack_no_track0 = 3;
constexpr int board_ack_flux_overflow = 4;
constexpr int board_ack_flux_underflow = 5;
constexpr int board_ack_write_protected = 6;
constexpr int board_ack_no_unit = 7;
constexpr int board_ack_no_bus = 8;
constexpr int board_ack_bad_unit = 9;
constexpr int board_ack_bad_pin = 10;
constexpr int board_ack_bad_cylinder = 11;
constexpr int board_ack_out_of_sram = 12;
constexpr int board_ack_out_of_flash = 13;

// The line's own errors.
constexpr int board_no_answer = -1;     // nothing came within the wait
constexpr int board_other_version = -2; // its firmware speaks another version (or is its loader)
constexpr int board_line_gone = -3;     // the line hung up or failed: the board went away
constexpr int board_garbled = -4;       // bytes that do not follow the protocol
constexpr int board_in_use = -5;        // another program holds the line
constexpr int board_no_line = -6;       // the device cannot be opened or is no serial line
constexpr int board_track0_wrong = -7;  // after a seek the track-0 signal says otherwise

// A few words on a result, for a message line: "no answer", "write protected", ...
const char* board_result_text(int result);
