#pragma once
// A track decoded from flux as the machine's records: each sector with what its revolutions
// gave.

#include <cstdint>
#include <vector>

#include "machine/disk.h"
#include "machine/flux/flux_track.h"

// Fills track with a record for each decoded sector, in the track's order, its data taken
// over. A sector no revolution gave sound is a data CRC error or has no data mark.
void decoded_track_records(std::vector<FluxSector>&& sectors, TrackRecord& track);

// The cylinders DOS numbers a disk read as flux over: an MSX 2DD disk's, whatever lies beyond.
constexpr int flux_dos_cylinders = 80;

// The sectors a track DOS numbers a disk read as flux by: the highest record number of the
// 512-byte sectors of cylinder 0 in its first track (cylinder 0, head 0); 9 when it has none.
int flux_dos_sectors_per_track(const TrackRecord* first);
