#include "host/whole_io.h"

#include <cerrno>
#include <unistd.h>

#include "host/process.h"

namespace {

// One call of read, pread, write or pwrite. What the call gives.
ssize_t one_call(int fd, void* buffer, size_t bytes, long long offset, bool writing) {
    if (writing) {
        return offset == at_position ? write(fd, buffer, bytes)
                                     : pwrite(fd, buffer, bytes, static_cast<off_t>(offset));
    }
    return offset == at_position ? read(fd, buffer, bytes)
                                 : pread(fd, buffer, bytes, static_cast<off_t>(offset));
}

long fully(int fd, void* buffer, size_t bytes, long long offset, bool writing) {
    auto* at = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < bytes) {
        long long where =
            offset == at_position ? at_position : offset + static_cast<long long>(done);
        ssize_t moved = one_call(fd, at + done, bytes - done, where, writing);
        if (moved < 0 && errno == EINTR) {
            exit_if_interrupted();
            continue;
        }
        if (moved < 0) {
            return -1;
        }
        if (moved == 0) {
            if (!writing) {
                break; // the end of the file
            }
            errno = ENOSPC;
            return -1;
        }
        done += static_cast<size_t>(moved);
    }
    return static_cast<long>(done);
}

long vector_fully(int fd, iovec* iov, int count, size_t bytes, long long offset, bool writing) {
    size_t done = 0;
    int first = 0;
    while (done < bytes) {
        off_t where = static_cast<off_t>(offset + static_cast<long long>(done));
        ssize_t moved = writing ? pwritev(fd, iov + first, count - first, where)
                                : preadv(fd, iov + first, count - first, where);
        if (moved < 0 && errno == EINTR) {
            exit_if_interrupted();
            continue;
        }
        if (moved < 0) {
            return -1;
        }
        if (moved == 0) {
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
    return fully(fd, buffer, bytes, offset, false);
}

long write_fully(int fd, const void* buffer, size_t bytes, long long offset) {
    // write and pwrite take the buffer as const; one loop serves both ways.
    return fully(fd, const_cast<void*>(buffer), bytes, offset, true);
}

long read_vector_fully(int fd, iovec* iov, int count, size_t bytes, long long offset) {
    return vector_fully(fd, iov, count, bytes, offset, false);
}

long write_vector_fully(int fd, iovec* iov, int count, size_t bytes, long long offset) {
    return vector_fully(fd, iov, count, bytes, offset, true);
}
