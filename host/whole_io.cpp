#include "host/whole_io.h"

#include <cerrno>
#include <unistd.h>

#include "host/process.h"

namespace {

// One host call on the pieces at `where` (-1: at the position). A single piece goes through
// the plain call, which spares the kernel copying in and walking a vector (most moves are one
// piece: a run of sectors of a raw image, a staged D88 run, a file's block).
ssize_t move_once(int fd, iovec* iov, int count, off_t where, bool writing) {
    if (count == 1) {
        void* base = iov[0].iov_base;
        size_t size = iov[0].iov_len;
        if (where < 0) {
            return writing ? write(fd, base, size) : read(fd, base, size);
        }
        return writing ? pwrite(fd, base, size, where) : pread(fd, base, size, where);
    }
    return writing ? pwritev2(fd, iov, count, where, 0) : preadv2(fd, iov, count, where, 0);
}

// The one loop: the pieces moved at offset (-1: at the position, as readv and writev), again
// after an interrupted call or a short count, until all `bytes` have moved. The count moved; -1
// with errno on a failure. A read that meets the end of the file stops there (fewer than asked),
// or, with end_is_error, fails with EIO.
long move_pieces(int fd, iovec* iov, int count, size_t bytes, long long offset, bool writing,
                 bool end_is_error) {
    size_t done = 0;
    int first = 0;
    while (done < bytes) {
        off_t where =
            offset == at_position ? -1 : static_cast<off_t>(offset + static_cast<long long>(done));
        ssize_t moved = move_once(fd, iov + first, count - first, where, writing);
        if (moved < 0 && errno == EINTR) {
            exit_if_interrupted();
            continue;
        }
        if (moved < 0) {
            return -1;
        }
        if (moved == 0) {
            if (!writing && !end_is_error) {
                break;
            }
            errno = writing ? ENOSPC : EIO;
            return -1;
        }
        done += static_cast<size_t>(moved);
        // Skip the pieces moved whole; the one moved in part goes on from where it stopped.
        size_t left = static_cast<size_t>(moved);
        while (first < count && left >= iov[first].iov_len) {
            left -= iov[first].iov_len;
            ++first;
        }
        if (first < count) {
            iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + left;
            iov[first].iov_len -= left;
        }
    }
    return static_cast<long>(done);
}

} // namespace

long read_fully(int fd, void* buffer, size_t bytes, long long offset) {
    iovec piece = {buffer, bytes};
    return move_pieces(fd, &piece, 1, bytes, offset, false, false);
}

long write_fully(int fd, const void* buffer, size_t bytes, long long offset) {
    // The pieces of a write are only read; iovec has no const form.
    iovec piece = {const_cast<void*>(buffer), bytes};
    return move_pieces(fd, &piece, 1, bytes, offset, true, false);
}

long read_vector_fully(int fd, iovec* iov, int count, size_t bytes, long long offset) {
    return move_pieces(fd, iov, count, bytes, offset, false, true);
}

long write_vector_fully(int fd, iovec* iov, int count, size_t bytes, long long offset) {
    return move_pieces(fd, iov, count, bytes, offset, true, true);
}
