#pragma once
// A track's sectors, decoded from every revolution a source gives of it.

#include <string>
#include <vector>

#include "machine/flux/clock_recovery.h"
#include "machine/flux/flux_source.h"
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

// Reads a track from its source and decodes its sectors, in the order the track holds them. A
// source's revolutions are recovered into cells as each comes, so that only one revolution's
// flux is held at a time, however many it gives. done (sectors filled); any other outcome of
// the source's read with its reason, and no sectors.
FluxOutcome decode_source_track(FluxSource& source, int cylinder, int head,
                                std::vector<FluxSector>& sectors, std::string& reason);

// What a track's decoding may know beforehand, and what it did.
struct TrackDecoding {
    // The sectors of the disk's format, records 1 to this many (0: not known). Once the
    // revolutions decoded hold a sound copy of each of them (and of any other sector found),
    // the rest are read but not decoded: the sectors are those decoding every one would give.
    int format_sectors = 0;
    bool whole_turns = false; // ask the source for whole turns from the index (TrackTaker)
    int revolutions_decoded = 0;
};

// The same, decoding only as many revolutions as `decoding` needs.
FluxOutcome decode_source_track(FluxSource& source, int cylinder, int head, TrackDecoding& decoding,
                                std::vector<FluxSector>& sectors, std::string& reason);
