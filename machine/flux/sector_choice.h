#pragma once
// A track's sectors from the copies of their fields that its revolutions hold.

#include <vector>

#include "machine/flux/flux_track.h"
#include "machine/flux/mfm.h"

// An ID field as one revolution holds it, and where: 0 at the index, 1 a whole turn on.
struct PlacedIdCopy {
    MfmIdCopy id;
    double angle = 0;
};

// The sectors of a track, one for each ID (C, H, R, N) among the copies, in the order the track
// holds them. The first copy with sound data is the sector; when no copy's data is sound, the
// sector is a CRC error with the byte-wise majority of the copies' data (a tie goes to the
// earlier revolution); an ID no data field follows in any revolution has no data mark. Each
// sector counts the copies whose data is its data.
std::vector<FluxSector> choose_sectors(const std::vector<PlacedIdCopy>& copies);
