#pragma once
// V's /K: the flux a board reads kept in an SCP file beside the image, made and written by the
// machine; the command only names it and says whether it could be.

// With /K: ends the command with one line, before any disk or file is touched, when the run
// cannot keep the flux of the drive's disk in the file (a disk not read from a flux board, a
// multi-disk run, a file that is the image or a disk of the machine, a file that cannot be
// made); else the machine keeps it. Returns at once without /K.
void keep_flux_or_fail(const char* drive, const char* image_name);

// With /K: the flux file written whole and on the storage device, or the command ends with one
// line. Returns at once without /K.
void end_flux_or_fail();
