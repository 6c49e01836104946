// Disks held in image files: opening the file, and moving bytes between it and memory.

#include "machine/image_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/whole_io.h"

namespace {

// The errno of a host call that failed; EIO should it have set none.
int failure_errno() { return errno != 0 ? errno : EIO; }

} // namespace

int image_file_open(FoundDisk& found, bool stated, bool check_only, std::string& error) {
    int fd = open(found.path.c_str(), (check_only ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    found.writable = fd >= 0 && !check_only;
    if (fd < 0 && !check_only && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = open(found.path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        error = std::string("cannot be opened: ") + std::strerror(errno);
        return -1;
    }
    if (!stated && fstat(fd, &found.node) != 0) {
        error = std::string("cannot be examined: ") + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(found.node.st_mode)) {
        error = "is neither a disk image file nor a block device";
        ::close(fd);
        return -1;
    }
    uint64_t size = static_cast<uint64_t>(found.node.st_size);
    found.head_size = size < sizeof found.head ? static_cast<size_t>(size) : sizeof found.head;
    errno = 0;
    if (read_fully(fd, found.head, found.head_size, 0) != static_cast<long>(found.head_size)) {
        error = std::string("cannot be read: ") + std::strerror(errno != 0 ? errno : EIO);
        ::close(fd);
        return -1;
    }
    found.fd = fd;
    return 0;
}

ImageFile::ImageFile(FoundDisk& found) {
    path = found.path;
    file_device = static_cast<uint64_t>(found.node.st_dev);
    file_inode = static_cast<uint64_t>(found.node.st_ino);
    writable = found.writable;
    fd = found.fd;
    found.fd = -1;
}

ImageFile::~ImageFile() { close(); }

int ImageFile::transfer(iovec* iov, int count, size_t bytes, uint64_t offset, bool writing) {
    long long at = static_cast<long long>(offset);
    long moved = writing ? write_vector_fully(fd, iov, count, bytes, at)
                         : read_vector_fully(fd, iov, count, bytes, at);
    return moved < 0 ? failure_errno() : 0;
}

int ImageFile::read_at(uint64_t offset, uint8_t* buffer, size_t bytes) {
    iovec piece = {buffer, bytes};
    return transfer(&piece, 1, bytes, offset, false);
}

int ImageFile::write_at(uint64_t offset, const uint8_t* buffer, size_t bytes) {
    long moved = write_fully(fd, buffer, bytes, static_cast<long long>(offset));
    if (moved < 0) {
        return failure_errno();
    }
    return static_cast<size_t>(moved) == bytes ? 0 : EIO;
}

void ImageFile::put_away() {
    close();
    release_tracks();
    reopen_when_used = true;
}

DiskLook ImageFile::look() {
    // A file only checked was opened read-only: whether it could be written is asked here.
    writable = faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
    return {};
}

void ImageFile::close() {
    if (fd >= 0) {
        ::close(fd);
    }
    fd = -1;
}
