#pragma once
// A track decoded from flux as the machine's records: each sector with the status its
// revolutions gave, its data kept in a buffer of the disk's own.

#include <cstdint>
#include <vector>

#include "machine/disk.h"
#include "machine/flux/flux_track.h"

// Fills track with a record for each decoded sector, in the track's order, appending each
// sector's data to `data` (its data_offset is where it lies there). A sector no revolution gave
// sound is a data CRC error (B0h) or has no data mark (F0h); a deleted mark is 10h.
void decoded_track_records(const std::vector<FluxSector>& sectors, TrackRecord& track,
                           std::vector<uint8_t>& data);

// The cylinders DOS numbers a disk read as flux over: an MSX 2DD disk's, whatever lies beyond.
constexpr int flux_dos_cylinders = 80;

// The sectors a track DOS numbers a disk read as flux by: the highest record number of the
// 512-byte sectors of cylinder 0 in its first track (cylinder 0, head 0); 9 when it has none.
int flux_dos_sectors_per_track(const TrackRecord* first);
