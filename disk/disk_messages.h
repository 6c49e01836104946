#pragma once
// The lines about the disk in a drive that more than one file prints: both disk BIOS ways refuse
// a 2HD disk (the line that names a disk's format is print_format_line, disk_sensing.h).

constexpr char message_2hd_unsupported[] = "2HD isn't supported.\n";
