// Opening a disk: what is at its path is found (its node, and for a regular file its first
// bytes), then the first kind that recognises it opens it. The list below is the one place that
// says which kinds there are; a new kind is a file of its own plus its line here.

#include "machine/disks/disk_open.h"

#include <unistd.h>

#include "machine/disks/disk_kind.h"
#include "machine/disks/image_file.h"

extern const DiskKind block_device_kind; // block_device.cpp
extern const DiskKind d88_image_kind;    // d88_image.cpp
extern const DiskKind dmk_image_kind;    // dmk_image.cpp
extern const DiskKind flux_disk_kind;    // flux_disk.cpp
extern const DiskKind raw_image_kind;    // raw_image.cpp
extern const DiskKind xsa_image_kind;    // xsa_image.cpp

namespace {

// The kinds in the order they are asked: a block device by its node; a disk read as flux, a
// flux board by its character device's node or a flux capture by the mark its content begins
// with (or a KryoFlux stream's name); a D88 image by its name or its header; a DMK image by its
// header; an XSA image by the mark it begins with; and last, since it is told by its size alone, a
// raw image.
const DiskKind* const disk_kinds[] = {&block_device_kind, &flux_disk_kind, &d88_image_kind,
                                      &dmk_image_kind,    &xsa_image_kind, &raw_image_kind};

} // namespace

std::unique_ptr<Disk> disk_open(const std::string& path, const RawGeometry& geometry,
                                std::string& error, DiskUse use, const struct stat* known) {
    FoundDisk found;
    found.path = path;
    bool stated = known != nullptr;
    if (stated) {
        found.node = *known;
    } else {
        stated = stat(path.c_str(), &found.node) == 0;
        if (!stated) {
            found.node = {};
        }
    }
    // A file whose node is unknown is opened to be examined; any other node is left unopened (a
    // FIFO's open would wait for a writer, a device is held exclusively by its own kind).
    bool to_examine = !stated || S_ISREG(found.node.st_mode);
    if (to_examine && image_file_open(found, stated, use != DISK_USE, error) != 0) {
        return nullptr;
    }
    for (const DiskKind* kind : disk_kinds) {
        if (!kind->recognises(found)) {
            continue;
        }
        std::unique_ptr<Disk> disk = kind->open(found, geometry, use, error);
        if (found.fd >= 0) {
            close(found.fd); // not taken over: the kind refused it
        }
        if (disk != nullptr && use != DISK_USE) {
            disk->put_away();
        }
        return disk;
    }
    if (found.fd >= 0) {
        close(found.fd);
    }
    error = "is neither a disk image file nor a block device";
    return nullptr;
}
