#pragma once
// The one line that names a sector a copy could not move ("Read Error in sector 17.", "Write
// Error ...", "Verify Error ..."), on the standard error stream, the progress line erased first.

// `what` is "Read", "Write" or "Verify"; number the sector's logical number on the disk.
void report_sector(const char* what, long number);
