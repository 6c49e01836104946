#pragma once
// Moving bytes between the host's descriptors and memory: the one place where short counts and
// interrupted calls are dealt with. An interrupted call is made again, unless the keyboard
// interrupt broke it: then the program ends (exit_if_interrupted).

#include <cstddef>
#include <sys/uio.h>

// The offset argument's value that means "at the descriptor's own position".
constexpr long long at_position = -1;

// Reads `bytes` bytes into buffer, at `offset` or at the position. All bytes, or -1 with errno;
// fewer only at the end of the file.
long read_fully(int fd, void* buffer, size_t bytes, long long offset = at_position);

// Writes all `bytes` bytes from buffer, at `offset` or at the position. All bytes, or -1 with
// errno (a write that moves nothing counts as ENOSPC).
long write_fully(int fd, const void* buffer, size_t bytes, long long offset = at_position);

// The same for the pieces of iov (count of them, `bytes` in all) at offset, with preadv2 or
// pwritev2 (pread or pwrite for one piece): all bytes, or -1 with errno; a read that meets the
// end of the file is EIO. The pieces are advanced as they move.
long read_vector_fully(int fd, iovec* iov, int count, size_t bytes, long long offset);
long write_vector_fully(int fd, iovec* iov, int count, size_t bytes, long long offset);
