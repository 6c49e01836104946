#pragma once
// The end of the program and the keyboard interrupt.
//
// Exit status: 0 once a command has been carried out, 1 for the usage text and every failure,
// an interrupt from the keyboard included.

// Ends the program with the given status. Open files are closed by the host; the console is
// restored to the state it was found in.
[[noreturn]] void program_exit(int status);

// Installs the keyboard interrupt handler. The handler only records the signal; the services
// notice it at their next call (or when a blocking wait is broken by it) and end the program.
void process_start();

// Ends the program with status 1 when an interrupt from the keyboard has been recorded
// (program_exit_interrupted).
void exit_if_interrupted();

// Ends the program because of an interrupt from the keyboard, with status 1. On a terminal
// (status_line_wanted) the interrupt line is written first, when one is set.
[[noreturn]] void program_exit_interrupted();

// Sets the line (with its line end) that an interrupt ends the program with on a terminal,
// saying what the run leaves behind; nullptr for none. The text is copied.
void set_interrupt_line(const char* line);

// True once an interrupt from the keyboard has been recorded.
bool interrupt_recorded();
