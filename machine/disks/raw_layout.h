#pragma once
// Raw sector images and block devices: their geometry from their size, and their layout: every
// sector MFM with ID C = cylinder, H = head, R = 1..S, N = 2, in logical order from offset 0.

#include <cstdint>
#include <string>

#include "machine/disks/disk.h"

// Chooses the geometry of a raw image or device (cylinders, heads, sectors_per_track, two_hd)
// from its size: an MSX format's or the 2HD disk's, a size of two MSX formats (368,640 and
// 327,680 bytes) taken as first_sectors name it (the boot sector and the first byte of sector
// 1, 513 bytes; nullptr where they are not known), the 80-cylinder format where they name
// neither; or the description's geometry, which must match the size of an image and may be
// smaller than a device. 0, or -1 with error saying what is wrong.
int raw_geometry_choose(uint64_t size, const RawGeometry& geometry, bool device,
                        const uint8_t* first_sectors, Disk& disk, std::string& error);

// The name of the MSX format of the disk's geometry ("2D 9 sector"), or nullptr for none.
const char* raw_format_name(const Disk& disk);

// The bytes of a raw sector.
constexpr size_t raw_sector_bytes = 512;

// True when the disk's geometry has a track of this cylinder and head.
bool raw_track_held(const Disk& disk, int cylinder, int head);

// Where sector R (1..S) of a track lies.
uint64_t raw_sector_offset(const Disk& disk, int cylinder, int head, int record);

// The record of a track held (raw_track_held) without its data: its sectors' IDs in order.
void raw_track_ids(const Disk& disk, int cylinder, int head, TrackRecord& track);

// Where a run lies when its parts are one piece of the disk: every sector a 512-byte MFM sector
// of the track's own IDs, each part following the one before. The offset of its first sector,
// or -1 when the run is no such run.
long long raw_run_offset(const Disk& disk, const RunPart parts[], int count, Density density,
                         size_t bytes);
