#pragma once
// Files of the host, moved byte for byte with no translation. Handles are small integers;
// every write is carried out at once, so a failing write is seen at the call that made it.

#include <cstddef>

// Creates a file for writing, or opens an existing one to be made a new, empty file: an
// existing regular file keeps its bytes until the first write to it (or its sync or close),
// which cuts it to length 0 first, so that a command that ends before it writes leaves the file
// as it was. Whether the open made the file is kept for file_close_synced. A regular file is held
// with an exclusive lock until it is closed. Gives a handle, or -1. When another program holds a
// lock on the file, the file is left as it is and the program ends with status 1 (file locks
// below).
int file_create(const char* name);

// Opens an existing file for writing without changing anything of it, a regular file held with
// the exclusive lock as file_create holds it, so that no other program writes it while this one
// puts another file under its name. Gives a handle; -1 when it cannot be opened, with *missing
// set when no file has the name (a link that leads nowhere included). When another program holds
// a lock on the file, the program ends with status 1 (file locks below).
int file_hold_existing(const char* name, bool* missing);

// True when the open file is a regular file (not a device, pipe or terminal).
bool file_is_regular(int handle);

// Opens an existing file for reading. Gives a handle, or -1.
int file_open_read(const char* name);

// Opens an existing file for reading, held with the shared lock until it is closed, so that no
// program writes it meanwhile. Gives a handle, or -1. When another program holds the exclusive
// lock, the program ends with status 1 (file locks below).
int file_open_input(const char* name);

// Opens an existing regular file for reading, never waiting at the open: a FIFO with no writer,
// a device or anything else that is not a regular file is refused. Gives a handle, or -1.
int file_open_read_regular(const char* name);

// Opens an existing regular file for reading as file_open_read_regular does, held with the
// shared lock as file_open_input holds it. Gives a handle, or -1.
int file_open_input_regular(const char* name);

// Opens an existing file for reading and writing in place, held with the exclusive lock until it
// is closed. Gives a handle, or -1. When another program holds a lock on the file, the program
// ends with status 1 (file locks below).
int file_open_update(const char* name);

// File locks. A regular file is locked both ways Linux programs lock files: with flock and with
// an open-file-description fcntl lock on the whole of it (which also meets the classic fcntl and
// lockf locks of other programs), without waiting. A lock another program holds ends this one at
// once with status 1, before anything of the file has changed, and one line: "quillet: NAME is
// being written by another program." when the holder writes it, "quillet: NAME is in use by
// another program." when it may only be reading it (a flock lock in a writer's way does not tell
// which). A device or a pipe is not locked; on a file system that keeps no locks, files are used
// as before.

// Creates a new, empty file in the folder of `name` under a name no file has: name (its last
// component shortened when the folder would not take it whole) followed by "~" and six letters
// or digits, written into `made` (room for strlen(name) + 8 bytes). An existing file of that
// name, or a link, is never opened. Held with the exclusive lock until it is closed. Gives a
// handle, or -1 when no such file could be made.
int file_create_beside(const char* name, char* made);

// Why the last open of this module that gave -1 failed, for the line that names the file: the
// system's reason ("No such file or directory", "Is a directory" for a folder opened to be
// read), or "not a regular file" for what file_open_read_regular and file_open_input_regular
// refuse (a FIFO, a device).
const char* file_open_failure();

// Removes the name of a file. 0, or -1.
int file_remove(const char* name);

// The size of an open file in bytes, or -1.
long file_size(int handle);

// The bytes an open file holds before anything of it is read: a regular file's size, or a
// block device's. -1 for a file whose length cannot be known ahead (a pipe, a terminal, a
// character device) or when the system cannot say.
long file_length(int handle);

// Reads up to bytes into buffer. Gives the number read: fewer than asked only at the end of the
// file; -1 when the read fails.
long file_read(int handle, void* buffer, size_t bytes);

// Writes bytes from buffer. Gives the number written: fewer than asked (or -1) means it failed.
long file_write(int handle, const void* buffer, size_t bytes);

// Reads bytes at offset without moving the file position. Gives the number read: fewer than
// asked only at the end of the file; -1 when the read fails.
long file_read_at(int handle, void* buffer, size_t bytes, long offset);

// True when all `bytes` at offset were read: the file holds them and the read did not fail.
inline bool file_read_all_at(int handle, void* buffer, size_t bytes, long offset) {
    return file_read_at(handle, buffer, bytes, offset) == static_cast<long>(bytes);
}

// Writes bytes at offset without moving the file position. Gives the number written: fewer
// than asked (or -1) means it failed.
long file_write_at(int handle, const void* buffer, size_t bytes, long offset);

// Waits until the file's data is on the storage device (fdatasync). 0, or -1 when it failed.
int file_sync(int handle);

// Waits until the file's data and everything that describes it are on the storage device
// (fsync): its size and times, and on a file system that keeps those in the folder's entry (FAT),
// the entry itself, which a rename of the file leaves to be written. 0, or -1 when it failed.
int file_sync_whole(int handle);

// Waits until the entries of the folder that holds `name` are on the storage device (fsync of
// the folder), so that a file just created or renamed there keeps its name after a crash of the
// system. 0, also when the folder cannot be opened for reading or its file system syncs no
// folders, where nothing more can be done; -1 when the sync failed.
int file_sync_folder(const char* name);

// Gives old_name the name new_name in one step, replacing a file of that name. 0, or -1.
int file_rename(const char* old_name, const char* new_name);

// Closes a handle; a file created over an existing one and never written is cut to length 0
// first. Gives 0, or -1 when either fails.
int file_close(int handle);

// Closes a handle of file_create once what was written is on the storage device, so that a crash
// of the system afterwards leaves the whole file: its data synced (fdatasync), and when this open
// made the file, the folder's new entry too (file_sync_folder). A pipe, terminal or character
// device keeps nothing to sync and is only closed. 0, or -1 when a sync or the close failed; the
// handle is closed either way.
int file_close_synced(int handle);

// Closes a handle of file_create once its data is on the storage device, as file_close_synced
// does, but leaves the sync of the folder's new entry (when this open made the file) to the
// caller, who may have more to put in that folder first: *folder gets that folder, held open for
// file_sync_folder_held, or -1 when no entry waits. 0, or -1 when the sync or the close failed
// (*folder is then -1, and the folder closed).
int file_close_synced_but_folder(int handle, int* folder);

// Syncs the entries of a folder held open (file_close_synced_but_folder) and closes it. 0, also
// for no folder (-1) and for a file system that syncs no folders; -1 when the sync failed.
int file_sync_folder_held(int folder);

// True when a folder held open is the folder whose entry `name` is (a rename to that name puts
// the file there).
bool file_folder_holds(int folder, const char* name);

// Removes the regular file of that name (for a symbolic link, the link) when this program could
// write it and no other program holds its lock; where the folder keeps the name, cuts the file
// to length 0 instead. Anything else of that name (a folder, a device, a file that cannot be
// written or is locked) is left as it is.
void file_discard(const char* name);

// True when both names exist and lead to one file (the same device and inode), also through
// another spelling, a hard link or a symbolic link. False when either does not exist.
bool file_same(const char* first_name, const char* second_name);
