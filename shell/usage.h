#pragma once
// The usage text.

extern const char usage_text[];

// Writes the usage text to the standard error stream and ends the program with status 1.
[[noreturn]] void print_usage();

// The same for a command whose parameters were cut short, followed by the hint on absolute
// paths when one of the arguments taken as options names one. argv ends with a null pointer.
[[noreturn]] void print_usage_for_short_command(char** argv);
