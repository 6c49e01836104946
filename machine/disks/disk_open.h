#pragma once
// Opening a disk of the machine, of whichever kind is found at its path.

#include <memory>
#include <string>
#include <sys/stat.h>

#include "machine/disks/disk.h"

// Opens the disk at path and reads its layout. The disk, or nullptr with `error` saying what is
// wrong (without the file's name, which the caller adds). With DISK_CHECK the disk is checked as
// fully (size, geometry, every D88 header) and then put away; DISK_LOOK checks an image file so
// too, but leaves a block device unopened, for a look that must not take its drive. `known` is
// what stat said of path just before, when the caller has it.
std::unique_ptr<Disk> disk_open(const std::string& path, const RawGeometry& geometry,
                                std::string& error, DiskUse use = DISK_USE,
                                const struct stat* known = nullptr);
