#pragma once
// The trace of service calls: with `trace` in the description, one line is appended per call
// when it returns, in lowercase hexadecimal (inputs, "->", results).

// True when a trace file is open, so a service can skip formatting its line otherwise.
bool trace_enabled();

// Appends one line (a newline is added) made from a printf format.
void trace_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
