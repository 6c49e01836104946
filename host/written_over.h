#pragma once
// Files written over in place. A regular file that is created where a non-empty file stands is
// not emptied when it is opened: its old bytes are overwritten, and whatever lies beyond the
// furthest byte written (its end) is cut away when the file is synced or closed, when the
// program ends, and when a terminating signal ends it. The old file's blocks are so used again
// instead of being freed at the open and taken again at the first write, which on a
// journalling file system costs more than the writing itself.
//
// Every byte before the end is the program's own: a write that would leave a gap of old bytes
// cuts the file at its end first, so that the gap reads as zeros, as in a file emptied at its
// open; a write that fails cuts the file at once after what it wrote.

#include <cstddef>

// Takes a file just created over a non-empty one; false when too many are being written at
// once (the caller then empties it at once instead).
bool written_over_take(int handle);

// True when handle is a file being written over.
bool written_over(int handle);

// Writes all of buffer at offset, or with at_position where the last sequential write ended
// (the file's own position is not used). All bytes, or -1 with errno.
long written_over_write(int handle, const void* buffer, size_t bytes, long long offset);

// Cuts the file at its end now; later writes only append. 0, or -1 with errno.
int written_over_cut(int handle);

// Cuts the file at its end and forgets it, before it is closed. 0, or -1 with errno.
int written_over_finish(int handle);

// Cuts every file being written over at its end. Safe in a signal handler.
void written_over_cut_all();
