#pragma once
// Choosing the machine: a machine description file (TOML), the host machine, or the empty one.

#include <string>

// Reads a machine description and makes it the machine in force, replacing the one before.
// 0, or -1 with `error` holding one line (no newline) that names the file and what is wrong;
// on failure the machine in force is left as it was and no disk or trace file is touched.
int machine_load_description(const std::string& path, std::string& error);

// Makes the host machine the one in force: its floppy drives (/dev/fd0, /dev/fd1 where they
// exist, then USB floppy drives) as units 0, 1, ... with letters A, B, ...; QUILLET_DRIVE_A to
// QUILLET_DRIVE_D name a block device or disk image file for a letter instead. DOS 6, no PC-98
// extension, no memory limit, no trace. A device that cannot be used now stands in its drive
// and says why when it is used. 0, or -1 with `error` (one line) when an image file named by
// QUILLET_DRIVE_x cannot be used; the machine in force is left as it was then.
int machine_use_host(std::string& error);

// Makes the empty machine the one in force: no units, no drive letters, DOS 6, current drive
// A, no PC-98 extension, no memory limit, no trace.
void machine_reset();
