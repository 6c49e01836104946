#pragma once
// The MSX 2DD track layout, as a disk's format writes it, and its MFM encoding: the track's bytes
// from its sectors, the bytes as bitcells, the cells as the flux a board writes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/floppy_track.h"
#include "machine/flux/flux_track.h"

// 250 kbit/s for 200 ms: the bytes one turn of a 2DD disk holds.
constexpr size_t mfm_2dd_track_bytes = 6250;

struct MfmSectorWrite {
    uint8_t cylinder = 0;
    uint8_t head = 0;
    uint8_t record = 1;
    uint8_t size_code = 2;
    bool deleted = false; // written with the deleted data mark F8
    std::vector<uint8_t> data;
};

// A track's bytes in the order they are written from the index. A byte marked `sync` is an A1 or
// C2 written with one clock left out, which no data gives.
struct MfmTrackBytes {
    std::vector<uint8_t> bytes;
    std::vector<bool> sync;
    std::vector<size_t> id_fields;   // a sector's ID field: where its first sync byte is
    std::vector<size_t> data_fields; // a sector's data field: where its first sync byte is
};

constexpr size_t mfm_id_field_bytes = 10; // A1 A1 A1 FE C H R N and its CRC

// The bytes of one track: 80 x 4E, 12 x 00, the index mark C2 C2 C2 FC, 50 x 4E; for each sector
// 12 x 00, its ID field, 22 x 4E, 12 x 00, its data field (A1 A1 A1, FB or F8, the data, the
// CRC), 84 x 4E after every sector but the last; after the last, 4E up to track_bytes, at least
// track_gap3_least_bytes (sectors that do not fit run on past it).
MfmTrackBytes mfm_track_bytes(const std::vector<MfmSectorWrite>& sectors,
                              size_t track_bytes = mfm_2dd_track_bytes);

// The whole bytes a track written from the index may hold when the write may last `write_ns`
// (a drive's turn, less what the writer keeps in hand); 0, a time not known, gives the bytes of
// a turn at 300 rpm.
size_t mfm_track_bytes_within(uint64_t write_ns);

// The track's bytes as MFM cells, two to a bit (a clock cell, then the data cell), at 250 kbit/s.
BitcellTrack mfm_cells(const MfmTrackBytes& track);

// The cells as flux to write from the index: the time to the first transition, then between
// transitions, in ns at 2 us a cell. The cells after the last transition add no interval.
std::vector<uint32_t> mfm_flux_intervals(const BitcellTrack& cells);
