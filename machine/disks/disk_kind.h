#pragma once
// What a kind of disk gives disk_open: how it recognises what is found at a disk's path, and
// how it opens it. Each kind defines its DiskKind in its own file; disk_open.cpp lists them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "formats/d88.h"
#include "machine/disks/disk.h"

// What disk_open has found at a disk's path before any kind is chosen.
struct FoundDisk {
    std::string path;
    struct stat node = {}; // what stat said of path (all zero when it could not be asked)
    // A regular file is opened (read-write where it may be written, else read-only; only read
    // when it is only checked), and its first bytes are read to be recognised. -1 otherwise.
    int fd = -1;
    bool writable = false;
    uint8_t head[d88_head_bytes] = {}; // the largest header a kind looks at (a D88's)
    size_t head_size = 0;              // bytes of head read: fewer for a shorter file
};

struct DiskKind {
    // True when what was found is a disk of this kind.
    bool (*recognises)(const FoundDisk& found);
    // Opens what was found as a disk of this kind, taking over found.fd, for `use` (DISK_CHECK
    // and DISK_LOOK only check it; then disk_open puts it away). The disk, or nullptr with error
    // saying what is wrong (without the file's name).
    std::unique_ptr<Disk> (*open)(FoundDisk& found, const RawGeometry& geometry, DiskUse use,
                                  std::string& error);
};
