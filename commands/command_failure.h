#pragma once
// How a command ends when it fails, and the steps every command begins with that end it so: its
// work buffer, and the files it reads or writes.

#include <cstddef>
#include <cstdint>

// Writes message to the standard error stream, gives the work buffer back (nullptr allowed) and
// ends the program with status 1. Ending the program closes every file still open, so a file
// being written keeps what was written before the failure.
[[noreturn]] void command_fail(const char* message, void* buffer);

// The command's work buffer of `bytes` bytes, zero-filled; when it does not fit, the command
// ends with "No enough memory.".
uint8_t* work_buffer_or_fail(size_t bytes);

// The file a command writes, created or made empty at its first write, and the file it reads,
// each held with its lock while it is open (files.h). When it cannot be opened the command ends
// with "Can't open output Virtual disk file" (or "Can't open input Virtual disk file"), giving
// the work buffer back. A handle.
int output_file_or_fail(const char* name, void* buffer);
int input_file_or_fail(const char* name, void* buffer);

// Closes the file a command has written once it is on the storage device, its folder's entry too
// when the command made it (file_close_synced), so that what the command then reports survives a
// crash of the system. When a sync or the close fails (the file could not be cut, or the system
// reports a write lost) the command ends with "Can't write Virtual disk file.", giving the work
// buffer back.
void close_output_or_fail(int file, void* buffer);
