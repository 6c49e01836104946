#pragma once
// MFM as IBM-format double-density tracks carry it: the cell timing of a 2DD disk, the marks,
// the CRC that guards the fields, and the one decoder of bitcells into fields.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/floppy_track.h"

#include "machine/flux/flux_track.h"

// 250,000 data bits a second, two cells to a bit, at 300 turns a minute.
constexpr uint32_t mfm_cell_ns = 2000;
constexpr uint64_t mfm_revolution_ns = 200'000'000;
constexpr uint32_t mfm_bit_rate = 250'000;

// A1 written with the clock between its fourth and fifth bits left out: no data byte gives these
// cells, so three of them in a row mark the start of a field.
constexpr uint16_t mfm_sync_cells = 0x4489;
// C2 with a missing clock, which begins the index mark (C2 C2 C2 FC).
constexpr uint16_t mfm_index_sync_cells = 0x5224;

// Sector sizes are 128 << N; larger codes are not read.
constexpr int mfm_largest_size_code = 3;

// An ID field found on a track, with the data field that follows it, when one does.
struct MfmIdCopy {
    uint8_t cylinder = 0;
    uint8_t head = 0;
    uint8_t record = 0;
    uint8_t size_code = 0;
    size_t cell = 0;       // where its sync begins
    bool has_data = false; // a data mark follows it within the gap a controller waits through
    bool data_sound = false;
    bool deleted = false;
    std::vector<uint8_t> data;
    uint16_t data_crc = 0; // the CRC the data field holds, as read
};

// The CRC a data field of this mark and these bytes must hold to be sound.
uint16_t mfm_data_field_crc(bool deleted, const std::vector<uint8_t>& data);

// Finds every ID field with a sound CRC whose sync begins before `scan_end`, in the cells of
// `cells` (cell i at bit 7 - i % 8 of cells[i / 8]; cell_count of them, a field may run on past
// scan_end), each with its data field. A field that overlaps a weak range is never sound.
void mfm_find_ids(const uint8_t* cells, size_t cell_count, size_t scan_end,
                  const std::vector<WeakRange>& weak, std::vector<MfmIdCopy>& found);

// Where a search of a track's cells stands, so that it can go on over more of them.
struct MfmSearch {
    size_t cell = 0;   // the next cell to look at
    long open_id = -1; // the ID in `found` a data field found next belongs to
    size_t open_id_end = 0;
    uint64_t recent = 0;   // the cells before `cell`, the last in the lowest bit
    bool resumable = true; // a search may go on from here
    // Stop at the first field the cells do not hold whole, rather than pass it by, so that a
    // search over cells still growing finds it once they hold it.
    bool stop_short = false;
};

// The same search begun or gone on from `search`, adding to `found`: a search that stops short
// at the cells' end (its scan_end the cell count) and goes on as they grow (the earlier cells
// unchanged), or a search to one scan_end that then goes on to a later one, finds what one
// search over all of them finds. `search` is left where it stopped: at scan_end, at the field
// it stopped short of, or not resumable when it broke off before scan_end.
void mfm_search_ids(MfmSearch& search, const uint8_t* cells, size_t cell_count, size_t scan_end,
                    const std::vector<WeakRange>& weak, std::vector<MfmIdCopy>& found);
