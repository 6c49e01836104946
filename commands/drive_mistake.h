#pragma once
// What a command adds when its parameters show a likely mistake: when its drive holds no disk it
// can take, a file's name where the drive belongs and a drive where the file belongs (R A:
// game.dsk), or a letter that names no drive of the machine (V Z: z.dsk); when it makes a file,
// a name that looks like a drive (V A: B:) or like standard input or output (V A: -).

// True for a parameter written as a drive: one ASCII letter and a colon (A:, b:).
bool looks_like_drive(const char* parameter);

// Ends the command with message ("Source disk isn't 2DD 9/8 sector format."), followed, when the
// parameters show why, by one line:
//   quillet: "game.dsk" is no drive: the file comes first, then the drive.
//   quillet: the machine has no drive Z: (quillet --drives lists its drives).
//   quillet: "zip" names drive Z:, which the machine does not have (quillet --drives lists its
//   drives).
// drive_first says the command takes the drive before the file (V, M, S); file is the file
// parameter, or nullptr.
// After a command has made the file `name` (created it, or opened it to be written anew): when
// the name looks like a drive or is "-", one line says what was made, with the command's own
// clause after the name for a drive's name:
//   quillet: made a file named B:; a copy goes into a file, R writes onto a disk.
//   quillet: made a file named -; a file parameter names a file, never standard input or output.
void note_made_file(const char* name, const char* drive_clause);

[[noreturn]] void fail_no_disk_in_drive(const char* message, const char* drive, const char* file,
                                        bool drive_first);
