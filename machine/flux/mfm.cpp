// MFM: the CRC of the fields and the search of a track's bitcells for its ID and data fields.

#include "machine/flux/mfm.h"

#include <algorithm>
#include <array>

namespace {

// Three syncs in a row, the 48 cells that begin every field.
constexpr uint64_t sync_run =
    uint64_t{mfm_sync_cells} << 32 | uint64_t{mfm_sync_cells} << 16 | mfm_sync_cells;
constexpr uint64_t sync_run_mask = (uint64_t{1} << 48) - 1;
constexpr size_t sync_run_cells = 16 * track_sync_count;
constexpr size_t cells_per_byte = 16;
// Where a data field must begin to be the ID field's before it, in bytes from the end of the ID
// field's CRC to the data field's first sync. The MSX layout (as every IBM double-density one)
// puts 22 x 4E and 12 x 00 there, so its mark begins 37 bytes on; a WD179x controller looks for
// the mark for 43 bytes past the ID, and a 765 is found to take a data field from 32 bytes on.
// A data field further off, or nearer, belongs to no ID: it is what is left of a track whose
// flux between an ID and another sector's data was lost.
constexpr size_t data_gap_bytes = 22 + 12;
constexpr size_t data_mark_latest_byte = 43;
constexpr size_t data_mark_earliest_byte = 32;
constexpr size_t data_sync_bytes = track_sync_count;
constexpr size_t data_window_first_cell =
    (data_mark_earliest_byte - data_sync_bytes) * cells_per_byte;
constexpr size_t data_window_last_cell = (data_mark_latest_byte - data_sync_bytes) * cells_per_byte;
static_assert(data_window_first_cell <= data_gap_bytes * cells_per_byte &&
              data_gap_bytes * cells_per_byte <= data_window_last_cell);

int cell_at(const uint8_t* cells, size_t cell) { return cells[cell >> 3] >> (7 - (cell & 7)) & 1; }

// The data byte of the 16 cells that begin at `cell`: every second cell, after its clock.
uint8_t byte_at(const uint8_t* cells, size_t cell) {
    unsigned value = 0;
    for (int bit = 0; bit < 8; ++bit) {
        value = value << 1 | cell_at(cells, cell + 2 * bit + 1);
    }
    return static_cast<uint8_t>(value);
}

bool overlaps_weak(const std::vector<WeakRange>& weak, size_t first, size_t count) {
    return std::any_of(weak.begin(), weak.end(), [&](const WeakRange& range) {
        return range.first_cell < first + count && first < range.first_cell + range.cell_count;
    });
}

// The CRC of a field's three syncs and its mark, where every field's CRC continues from.
uint16_t crc_after_mark(uint8_t mark) {
    const uint8_t head[4] = {track_sync_byte, track_sync_byte, track_sync_byte, mark};
    return track_field_crc(head, 4);
}

} // namespace

uint16_t mfm_data_field_crc(bool deleted, const std::vector<uint8_t>& data) {
    return track_field_crc(data.data(), data.size(),
                           crc_after_mark(deleted ? track_deleted_data_mark : track_data_mark));
}

void mfm_find_ids(const uint8_t* cells, size_t cell_count, size_t scan_end,
                  const std::vector<WeakRange>& weak, std::vector<MfmIdCopy>& found) {
    MfmSearch search;
    mfm_search_ids(search, cells, cell_count, scan_end, weak, found);
}

void mfm_search_ids(MfmSearch& search, const uint8_t* cells, size_t cell_count, size_t scan_end,
                    const std::vector<WeakRange>& weak, std::vector<MfmIdCopy>& found) {
    const size_t search_end =
        std::min(cell_count, scan_end + data_window_last_cell + sync_run_cells);
    const bool stop_short = search.stop_short;
    long open_id = search.open_id; // the ID a data field found next belongs to
    size_t open_id_end = search.open_id_end;
    uint64_t recent = search.recent;
    bool placed = false;
    // Where the search stands when it first reaches scan_end, or (stopping short) the sync of a
    // field its cells do not hold whole: a search over more cells goes on from there, every
    // field before it found as one search over all of them finds it.
    const auto keep_place = [&](size_t at, uint64_t cells_before, bool resumable) {
        if (!placed) {
            search = MfmSearch{at, open_id, open_id_end, cells_before, resumable, stop_short};
            placed = true;
        }
    };
    size_t cell = search.cell;
    for (; cell < search_end; ++cell) {
        if (cell >= scan_end) {
            keep_place(cell, recent, true);
        }
        const uint64_t before = recent;
        recent = recent << 1 | static_cast<uint64_t>(cell_at(cells, cell));
        if ((recent & sync_run_mask) != sync_run || cell + 1 < sync_run_cells) {
            continue;
        }
        const size_t sync_start = cell + 1 - sync_run_cells;
        const size_t mark_cell = cell + 1;
        if (mark_cell + cells_per_byte > cell_count) {
            if (stop_short) {
                keep_place(cell, before, true);
                return;
            }
            break;
        }
        const uint8_t mark = byte_at(cells, mark_cell);
        if (mark == track_id_mark) {
            const size_t end = mark_cell + 7 * cells_per_byte;
            if (stop_short && sync_start < scan_end && end > cell_count) {
                keep_place(cell, before, true);
                return;
            }
            open_id = -1;
            if (sync_start >= scan_end || end > cell_count) {
                continue;
            }
            uint8_t fields[6];
            for (int i = 0; i < 6; ++i) {
                fields[i] = byte_at(cells, mark_cell + (1 + i) * cells_per_byte);
            }
            if (track_field_crc(fields, 6, crc_after_mark(mark)) != 0 ||
                overlaps_weak(weak, sync_start, end - sync_start)) {
                continue;
            }
            MfmIdCopy id;
            id.cylinder = fields[0];
            id.head = fields[1];
            id.record = fields[2];
            id.size_code = fields[3];
            id.cell = sync_start;
            found.push_back(std::move(id));
            open_id = static_cast<long>(found.size() - 1);
            open_id_end = end;
            cell = end - 1;
            recent = 0;
        } else if (mark == track_data_mark || mark == track_deleted_data_mark) {
            const long owner = open_id;
            if (owner < 0 || sync_start < open_id_end + data_window_first_cell) {
                continue; // too near its ID to be its data: the ID waits on for its own
            }
            if (sync_start > open_id_end + data_window_last_cell) {
                open_id = -1;
                continue;
            }
            MfmIdCopy& id = found[static_cast<size_t>(owner)];
            if (id.size_code > mfm_largest_size_code) {
                open_id = -1;
                continue;
            }
            const size_t size = size_t{128} << id.size_code;
            const size_t end = mark_cell + (1 + size + 2) * cells_per_byte;
            if (stop_short && end > cell_count) {
                keep_place(cell, before, true);
                return;
            }
            open_id = -1;
            if (end > cell_count) {
                continue;
            }
            std::vector<uint8_t> bytes(size + 2);
            for (size_t i = 0; i < size + 2; ++i) {
                bytes[i] = byte_at(cells, mark_cell + (1 + i) * cells_per_byte);
            }
            id.has_data = true;
            id.deleted = mark == track_deleted_data_mark;
            id.data_sound =
                track_field_crc(bytes.data(), bytes.size(), crc_after_mark(mark)) == 0 &&
                !overlaps_weak(weak, sync_start, end - sync_start);
            id.data_crc = static_cast<uint16_t>(bytes[size] << 8 | bytes[size + 1]);
            bytes.resize(size);
            id.data = std::move(bytes);
            cell = end - 1;
            recent = 0;
        }
    }
    // The cells ended (or the search broke off before scan_end, not to be gone on with).
    keep_place(cell, recent, cell >= scan_end);
}
