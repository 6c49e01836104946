#pragma once
// A set of the sectors of one track, by their number on the track (1 to 32): the sectors a
// transfer of the track could not move. A sector whose write failed and whose read-back then
// failed too is one sector not moved, however many steps found it failing.

#include <bit>
#include <cstdint>

using TrackSectors = uint32_t;

// The set that holds sector `sector` (1 on) alone.
constexpr TrackSectors track_sector(uint16_t sector) { return TrackSectors{1} << (sector - 1); }

// The number of sectors in the set.
constexpr int track_sectors_count(TrackSectors sectors) { return std::popcount(sectors); }
