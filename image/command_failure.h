#pragma once
// How a command ends when it fails.

// Writes message to the standard error stream, gives the work buffer back (nullptr allowed) and
// ends the program with status 1. Ending the program closes every file still open, so a file
// being written keeps what was written before the failure.
[[noreturn]] void command_fail(const char* message, void* buffer);
