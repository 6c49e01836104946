#pragma once
// A track's sectors, decoded from every revolution a capture holds of it.

#include <vector>

#include "machine/flux/clock_recovery.h"
#include "machine/flux/flux_track.h"

// The sectors of a flux track: every revolution recovered into cells and searched for fields
// (a field that runs on past an index is read from the next revolution's cells), then each
// sector chosen from its copies.
std::vector<FluxSector> decode_flux_track(const FluxTrack& track);
std::vector<FluxSector> decode_flux_track(const FluxTrack& track, const DecoderSettings& settings);

// The same from the cells recovered of the track's revolutions one at a time: the first loop's
// cells; when they leave a sector unsound, the second loop's copies too, before it counts as bad.
std::vector<FluxSector> decode_recovered_cells(const RecoveredCells& recovered);

// The sectors of a bitcell track, once round: a field that runs past the last cell goes on at
// the first, as the disk turns.
std::vector<FluxSector> decode_bitcell_track(const BitcellTrack& track);
