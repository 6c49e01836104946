#pragma once
// What a command adds when its drive holds no disk it can take, and the parameters show a likely
// mistake: a file's name where the drive belongs and a drive where the file belongs (R A:
// game.dsk), or a letter that names no drive of the machine (V Z: z.dsk).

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
[[noreturn]] void fail_no_disk_in_drive(const char* message, const char* drive, const char* file,
                                        bool drive_first);
