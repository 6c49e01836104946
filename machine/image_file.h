#pragma once
// What the kinds of disk held in an image file share (a raw image, a D88 image): the file is
// checked when it is opened, without reading its sectors; a track's sectors are read from the
// file when an attempt first needs them, and every write goes to the file at once, so the file
// always holds what the disk holds. A disk put away is opened again, as it is found then, at its
// next use.

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/uio.h>

#include "machine/disk.h"
#include "machine/disk_kind.h"

// Opens the regular file found at found.path for a kind to recognise: read-write where it may be
// written, else read-only and so write protected; only read when it is only checked. Fills
// found.fd, found.writable, found.head and, unless `stated`, found.node. 0, or -1 with error,
// the file closed.
int image_file_open(FoundDisk& found, bool stated, bool check_only, std::string& error);

class ImageFile : public Disk {
  public:
    // Takes over the file found, with its identity.
    explicit ImageFile(FoundDisk& found);
    ~ImageFile() override;

    bool ready() override { return true; }
    void put_away() override;
    void close() override;

    // A file in place: its disk is there; writable says whether the user may write the file.
    DiskLook look() override;

  protected:
    // All of iov (count pieces, `bytes` in all) moved at offset with one host call (pread or
    // pwrite for one piece, preadv2 or pwritev2 for more). 0, or the errno.
    int transfer(iovec* iov, int count, size_t bytes, uint64_t offset, bool writing);

    // `bytes` bytes between the file at `offset` and buffer. 0, or the errno.
    int read_at(uint64_t offset, uint8_t* buffer, size_t bytes);
    int write_at(uint64_t offset, const uint8_t* buffer, size_t bytes);

    int fd = -1; // open on the file; -1 once closed
};
