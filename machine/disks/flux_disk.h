#pragma once
// A disk read as flux: its tracks decoded from a flux source (machine/flux/flux_source.h), a
// capture of a disk or a flux board's drive. The disk kind (flux_disk_kind) opens one over what
// it finds; a test may give it any source.

#include <memory>
#include <string>
#include <sys/stat.h>

#include "machine/disks/disk.h"
#include "machine/flux/flux_source.h"

// The disk of `source`, named by path and known by the identity of node (a device's by the
// device it is, a file's by its inode).
std::unique_ptr<Disk> flux_disk(const std::string& path, const struct stat& node,
                                std::unique_ptr<FluxSource> source);
