#pragma once
// What the machine description says of DOS and of the drive letters, for the services.

#include <cstdint>

constexpr int drive_letter_count = 26;

// The major DOS version that INT 21h function 30h reports.
int machine_dos_version();

// The current drive, 0-based (INT 21h function 19h).
int machine_current_drive();

// True when the PC-98 DOS extension INT DCh is present.
bool machine_pc98_extension();

// The floppy unit behind a drive letter (0 = A), or -1 when DOS knows no such drive.
int machine_drive_unit(int drive);

// The DA/UA that the system's drive table holds for a drive letter (0 = A); 00h for a letter
// that names no drive.
uint8_t machine_drive_daua(int drive);
