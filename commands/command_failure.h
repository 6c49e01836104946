#pragma once
// How a command ends when it fails, and the steps every command begins with that end it so: its
// work buffer, and the files it reads or writes.

#include <cstddef>
#include <cstdint>
#include <string>

// Writes message to the standard error stream, gives the work buffer back (nullptr allowed) and
// ends the program with status 1. Ending the program closes every file still open, so a file
// being written keeps what was written before the failure.
[[noreturn]] void command_fail(const char* message, void* buffer);

// The message of a file that could not be opened followed by the line that names the file, shown
// as every name is, and why (host files.h): "Can't open output Virtual disk file" and then
// "quillet: out/x.dsk: No such file or directory".
std::string open_failure_lines(const char* message, const char* name);

// Ends the command as command_fail does, with open_failure_lines.
[[noreturn]] void command_fail_to_open(const char* message, const char* name, void* buffer);

// The command's work buffer of `bytes` bytes, zero-filled; when it does not fit, the command
// ends with "No enough memory.".
uint8_t* work_buffer_or_fail(size_t bytes);

// Takes what a read-back (/V) of sectors just written gave (verify.h): a drive found not ready
// ends the command with `message`, as a failed write does, giving the work buffer back; else the
// sectors that failed are added to *unverified. Their count.
int read_back_or_fail(int failed, const char* message, void* buffer, int* unverified);

// The file a command writes, created or made empty at its first write, and the file it reads,
// each held with its lock while it is open (files.h). When it cannot be opened the command ends
// with "Can't open output Virtual disk file" (or "Can't open input Virtual disk file") and the
// line that says why (open_failure_lines), giving the work buffer back. A handle.
int output_file_or_fail(const char* name, void* buffer);
int input_file_or_fail(const char* name, void* buffer);

// Closes the file a command has written once it is on the storage device, its folder's entry too
// when the command made it (file_close_synced), so that what the command then reports survives a
// crash of the system. When a sync or the close fails (the file could not be cut, or the system
// reports a write lost) the command ends with "Can't write Virtual disk file.", giving the work
// buffer back.
void close_output_or_fail(int file, void* buffer);
