#pragma once
// The disks of a multi-disk run (/D), and the pause between two of them.

#include <string>

#include "formats/msx_formats.h"

// Asks the user to put in the next disk and waits for one key pressed after the question; keys
// typed before it do not answer it. Ends the program (status 1) when no key can come.
void prompt_next_disk();

// What the disks of a run go to, for the line an interrupt ends a multi-disk run with.
enum DiskRunKind {
    DISKRUN_TO_FILE, // V: quillet: the file holds disk 1 of 3.
    DISKRUN_TO_DISK, // R: quillet: disk 1 of 3 was written.
    DISKRUN_RESCUE,  // V /U: quillet: disk 1 of 3 was read again.
};

// Moves disks 0 to count - 1 of a run with move_one. Between two, the user is asked for the
// next disk (prompt_next_disk) and check_next looks at the disk put in before move_one
// touches it; it ends the command for a disk the run cannot take. state is the command's own,
// passed to both. While a run of two disks or more goes on, an interrupt from the keyboard ends
// it, on a terminal, with one line saying how far it came in the words of its kind
// ("quillet: the file holds disk 1 of 3 and part of disk 2."; host process.h).
void for_each_disk(int count, DiskRunKind kind, void (*move_one)(int disk, void* state),
                   void (*check_next)(void* state), void* state);

// The line of for_each_disk for a run of count disks of which `done` have been moved and, when
// in_part, the next is being moved.
std::string interrupted_run_line(DiskRunKind kind, int done, int count, bool in_part);

// Ends the command (status 1), before the disk put in at a prompt is read or written, when its
// format is not the first disk's: "Next disk is 2DD 8 sector format, not 2DD 9 sector as the
// first.".
void refuse_next_disk_of_other_format(const MsxFormat& next, const MsxFormat& first);
