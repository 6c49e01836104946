#pragma once
// The geometry a disk's own boot sector says it has, for R to check a file against the disk
// before writing it. Many game disks carry boot code and no usable parameter block; only a
// block that agrees with itself and with the FAT counts, so such disks are never refused.

#include <cstddef>
#include <cstdint>

#include "image/disk_geometry.h"

// The geometry that the first sectors of a disk (start, `bytes` long, the boot sector first)
// name soundly: 0 with *geometry filled (its sectors, sectors a track, heads, 512-byte sectors),
// or -1 when they name none. Sound means all of: a FAT12 parameter block that makes sense for a
// disk of the size it gives (read_fat12_layout: 512-byte sectors, a cluster size that is a power
// of two, a reserved sector, one or two FATs that cover the clusters, a root directory), 1 to 63
// sectors a track and 1 or 2 heads, and its media byte again as the first byte of the first
// FAT, which begins within `bytes`, as an MSX reads the format from it.
int boot_sector_geometry(const uint8_t* start, size_t bytes, DiskGeometry* geometry);
