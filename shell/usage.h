#pragma once
// The usage text.

extern const char usage_text[];

// Writes the usage text to the standard error stream and ends the program with status 1.
[[noreturn]] void print_usage();
