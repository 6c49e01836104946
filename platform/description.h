#pragma once
// Choosing the machine: a machine description file (TOML), the host machine, or the empty one.

#include <string>

// Reads a machine description and makes it the machine in force, replacing the one before.
// 0, or -1 with `error` holding one line (no newline) that names the file and what is wrong;
// on failure the machine in force is left as it was and no disk or trace file is touched.
int machine_load_description(const std::string& path, std::string& error);

// Makes the host machine the one in force: floppy unit n is /dev/fdn where it can be opened
// and its size gives a known geometry, letters A and B name units 0 and 1, DOS 6, no PC-98
// extension, no memory limit, no trace.
void machine_use_host();

// Makes the empty machine the one in force: no units, no drive letters, DOS 6, current drive
// A, no PC-98 extension, no memory limit, no trace.
void machine_reset();
