#pragma once
// What the functions that speak to a flux board give back: 0 when all went well, one of the
// board's own answer codes (1 to 255) when it refused, or one of the line's own errors
// (below 0).

// What the board answers a command with: 0 when it was done, else why it was refused, by
// meaning (the numbers are the protocol's, docs/board.md).
// clang-format off
constexpr int board_done              = 0;
// The command itself
constexpr int board_unknown_command   = 1;
constexpr int board_no_drive_picked   = 7;  // no drive was picked before a drive's command
constexpr int board_no_bus_chosen     = 8;  // no bus was chosen before a drive was picked
constexpr int board_no_such_drive     = 9;
constexpr int board_no_such_pin       = 10;
constexpr int board_no_such_cylinder  = 11;
// The drive and its disk
constexpr int board_saw_no_index      = 2;  // no index pulse came: no disk, or it does not turn
constexpr int board_found_no_track0   = 3;  // the head stepped out and never met track 0
constexpr int board_disk_protected    = 6;
// The flux on the line
constexpr int board_read_overran      = 4;  // the line did not take the flux as fast as it came
constexpr int board_write_underran    = 5;  // the line did not bring the flux as fast as needed
// The board's own room
constexpr int board_memory_full       = 12;
constexpr int board_flash_full        = 13;
// clang-format on

// The line's own errors, and what the board said that no board in order says.
// clang-format off
constexpr int board_no_answer             = -1;  // nothing came within the wait
constexpr int board_other_version         = -2;  // another version of its firmware, or its loader
constexpr int board_line_gone             = -3;  // the line hung up or failed: the board went away
constexpr int board_garbled               = -4;  // an answer that does not follow the protocol
constexpr int board_in_use                = -5;  // another program holds the line
constexpr int board_no_line               = -6;  // the device cannot be opened or is no serial line
constexpr int board_track0_not_set        = -7;  // after a seek to cylinder 0, no track-0 signal
constexpr int board_track0_set_away       = -8;  // after a seek elsewhere, the track-0 signal
constexpr int board_identity_garbled      = -9;  // an identity record no board gives
constexpr int board_stream_garbled        = -10; // a flux stream that breaks its encoding
constexpr int board_stream_unknown_opcode = -11; // a flux stream with an opcode reads never give
constexpr int board_flux_without_end      = -12; // a read's flux ran past its bound of bytes
constexpr int board_flux_too_slow         = -13; // a read's flux had not ended by its deadline
// clang-format on

// A few words on a result, for a message line after the board's name: "no answer", "write
// protected", ...
const char* board_result_text(int result);
