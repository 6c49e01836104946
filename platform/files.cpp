// Files of the host, through POSIX descriptors: no buffering, so every write reaches the
// system at the call that makes it and a failure is seen there.

#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/process.h"

namespace {

// open(), taken again when the keyboard interrupt broke it (then the program ends instead).
int open_file(const char* name, int flags) {
    for (;;) {
        exit_if_interrupted();
        int handle = open(name, flags | O_CLOEXEC, 0666);
        if (handle >= 0 || errno != EINTR) {
            return handle;
        }
    }
}

} // namespace

int file_create(const char* name) { return open_file(name, O_WRONLY | O_CREAT | O_TRUNC); }

int file_open_read(const char* name) {
    int handle = open_file(name, O_RDONLY);
    // A folder is no file that could be read, as it is not for DOS.
    struct stat info = {};
    if (handle >= 0 && (fstat(handle, &info) != 0 || S_ISDIR(info.st_mode))) {
        close(handle);
        return -1;
    }
    return handle;
}

int file_open_update(const char* name) {
    int handle = open_file(name, O_RDWR);
    struct stat info = {};
    if (handle >= 0 && (fstat(handle, &info) != 0 || S_ISDIR(info.st_mode))) {
        close(handle);
        return -1;
    }
    return handle;
}

long file_size(int handle) {
    struct stat info = {};
    if (fstat(handle, &info) != 0) {
        return -1;
    }
    return static_cast<long>(info.st_size);
}

long file_read_at(int handle, void* buffer, size_t bytes, long offset) {
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < bytes) {
        exit_if_interrupted();
        ssize_t got = pread(handle, out + done, bytes - done, offset + static_cast<long>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    return static_cast<long>(done);
}

long file_write_at(int handle, const void* buffer, size_t bytes, long offset) {
    const auto* in = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < bytes) {
        exit_if_interrupted();
        ssize_t put = pwrite(handle, in + done, bytes - done, offset + static_cast<long>(done));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return done > 0 ? static_cast<long>(done) : -1;
        }
        done += static_cast<size_t>(put);
    }
    return static_cast<long>(done);
}

int file_sync(int handle) {
    for (;;) {
        exit_if_interrupted();
        if (fdatasync(handle) == 0) {
            return 0;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

int file_rename(const char* old_name, const char* new_name) {
    exit_if_interrupted();
    return rename(old_name, new_name) == 0 ? 0 : -1;
}

long file_read(int handle, void* buffer, size_t bytes) {
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < bytes) {
        exit_if_interrupted();
        ssize_t got = read(handle, out + done, bytes - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    return static_cast<long>(done);
}

long file_write(int handle, const void* buffer, size_t bytes) {
    const auto* in = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < bytes) {
        exit_if_interrupted();
        ssize_t put = write(handle, in + done, bytes - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return done > 0 ? static_cast<long>(done) : -1;
        }
        done += static_cast<size_t>(put);
    }
    return static_cast<long>(done);
}

int file_close(int handle) { return close(handle) == 0 ? 0 : -1; }

bool file_same(const char* first_name, const char* second_name) {
    struct stat first = {};
    struct stat second = {};
    if (stat(first_name, &first) != 0 || stat(second_name, &second) != 0) {
        return false;
    }
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
