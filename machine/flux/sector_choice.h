#pragma once
// A track's sectors from the copies of their fields that its revolutions hold.

#include <vector>

#include "machine/flux/flux_track.h"
#include "machine/flux/mfm.h"

// An ID field as one revolution holds it, and where: 0 at the index, 1 a whole turn on.
struct PlacedIdCopy {
    MfmIdCopy id;
    double angle = 0;
    int pass = 0; // which of the decoder's loops recovered the cells it was found in
};

// The sectors of a track, one for each ID (C, H, R, N) among the copies, in the order the track
// holds them. The first copy with sound data is the sector. When no copy's data is sound but
// one loop found it in three revolutions or more, the byte-wise majority of that loop's copies
// (data and CRC) is the sector, sound, when its CRC is right and `rebuild` allows it: the
// revolutions spoiled different bytes. Otherwise the sector is a CRC error with the byte-wise
// majority of the first loop's copies (a tie goes to the earlier revolution); an ID no data
// field follows in any revolution has no data mark. Each sector counts the copies of one loop
// whose data is its data.
std::vector<FluxSector> choose_sectors(const std::vector<PlacedIdCopy>& copies, bool rebuild);
