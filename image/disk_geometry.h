#pragma once
// The geometry a virtual disk file says its disk has (its boot sector's parameter block, or the
// tracks a D88 image records), held against the geometry of the disk R writes, and its name in
// R's refusal.

#include <cstddef>

#include "disk/disk_format.h"

struct DiskGeometry {
    long sectors = 0; // of the whole disk
    int heads = 0;
    int sectors_per_track = 0;
    int sector_bytes = 0;
};

// The geometry of a disk of one of the known formats.
DiskGeometry format_geometry(const MsxFormat& format);

// True when two geometries are one.
bool same_geometry(const DiskGeometry& first, const DiskGeometry& second);

// Writes the geometry's name into text (size bytes, at least 96 for every name), as R's refusal
// names the file's disk and the disk in the drive: for 512-byte sectors on 1 or 2 heads, a whole
// number of 40 or 80 cylinders, the usual name of the kind of disk and its sectors a track:
// "1D 8 sector" and "2D 9 sector" (40 cylinders, up to 10 sectors a track), "1DD 9 sector" and
// "2DD 8 sector" (80 cylinders, up to 10), "2HD 15 sector" and "2HD 18 sector" (80 cylinders,
// 15 or 18), "2ED 36 sector" (80 cylinders, 36). Any other geometry is told in numbers: "a disk
// of 1232 sectors of 1024 bytes, 8 a track, 2 heads", or "a disk of no sectors".
void geometry_name(const DiskGeometry& geometry, char* text, size_t size);
