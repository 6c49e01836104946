#pragma once
// The ZARDO error image that V writes beside a virtual disk file when it copies through a disk
// BIOS: one byte per disk sector, 1440 bytes, no header, each byte as disk/error_map.h gives it
// (0Fh where no failure was recorded, otherwise the sector's error code with its lowest bit
// cleared). Sectors past the end of an 8-sector disk (1280 on) stay 0Fh. Its name, the file V
// writes, and the file a later pass reads and replaces.
//
// Its name is the virtual disk file's name with the extension of its last path component (from
// that component's last ".") replaced by ".DDS", or ".DDS" appended when it has none: GAME.DSK
// and GAME give GAME.DDS, v1.0/game gives v1.0/game.DDS. Only "/" parts a path, so OLD.1\GAME
// is one component and gives OLD.DDS.

#include <cstdint>

// The error image's name for a virtual disk file name, in a heap block the caller gives back;
// nullptr when there is no memory for it.
char* error_image_name(const char* file_name);

// True when writing the error image would replace the virtual disk file itself: its name already
// ends in ".DDS" (in any case, as DOS names go; a folder named so does not count), or the two
// names lead to one existing file.
bool error_image_replaces_image(const char* file_name);

// The message for a run refused, or an error image left out, because of error_image_replaces_image.
constexpr char message_error_image_replaces_image[] =
    "The ZARDO error image would replace the Virtual disk file.\n";

// The message for an error image that could not be written whole.
constexpr char message_cant_write_error_image[] = "Can't write ZARDO error image.\n";

// Removes what an earlier copy left under the error image's name of file_name (host
// file_discard), called just before the copy's first write cuts the virtual disk file: a copy
// cut short, or one through DOS that writes no error image, then never stands beside the error
// image of another disk. A name that leads to the virtual disk file itself or to a disk of the
// machine is left alone; without memory for the name nothing is removed.
void discard_old_error_image(const char* file_name);

// Writes error_map as the error image of the virtual disk file file_name, turning each entry
// into its file byte in place (error_map is not used afterwards). The error image is replaced
// whole: written and synced under a new name of its folder, then renamed over the old one, and
// the folder synced, so that a crash of the system leaves the old error image or the new one,
// never a short one (a device or a pipe of that name is written as it stands; a folder that takes
// no new file has an old error image written in place). When the image cannot be named, created
// or written whole, it prints why and the command still ends normally, since the virtual disk
// file is complete; only a file another program holds a lock on ends the program (status 1).
// image_folder is the folder of a virtual disk file this run made, held open with its new entry
// still to sync (file_close_synced_but_folder), or -1: it is synced and closed here, after the
// rename, so that one sync keeps both new entries when the error image goes into that folder too.
// 0, or -1 when that folder's sync failed: the virtual disk file's entry may be lost, nothing is
// printed and no new error image is left beside it, for the caller to fail the command.
int write_error_image(const char* file_name, int image_folder);

enum ErrorImageRead : int16_t {
    ERRIMG_READ = 0,      // all 1440 bytes read
    ERRIMG_MISSING = 1,   // no such file, one that cannot be opened, or no regular file
    ERRIMG_WRONG_SIZE = 2 // a file of another size, or one that cannot be read
};

// Reads the error image named `name` (error_image_name) into bytes (1440 bytes), held with the
// shared lock while it is read: another program writing it ends the program (files.h).
ErrorImageRead read_error_image(const char* name, uint8_t* bytes);

// Reads the error image as read_error_image does and keeps it open in *held, with its shared
// lock; *held is -1 unless ERRIMG_READ is given.
ErrorImageRead hold_error_image(const char* name, uint8_t* bytes, int* held);

// A heap block with room for the name of the file that a new error image is written to before
// it takes the error image's name `name` (replace_error_image); nullptr without memory.
char* error_image_beside_name(const char* name);

// Replaces the error image named `name` whole with bytes (1440): they are written and synced to
// a new file of its folder made under a name no file has (written into `beside`, from
// error_image_beside_name), which is then renamed over it, and the folder synced, so that the
// name always leads to a whole error image, the old one or the new one, also after a crash of the
// system, and no other file is ever written. The new error image stays open in *held, with the
// exclusive lock; the one *held had is closed. 0, or -1 when any step failed: the old error image
// then stays and the new file is removed, unless only the folder's sync failed (the new one then
// has the name).
int replace_error_image(const char* name, char* beside, const uint8_t* bytes, int* held);
