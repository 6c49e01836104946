#pragma once
// A track's sectors as the disk behind a drive records them, in the program's words: what a copy
// into an image that keeps tracks (DMK) needs beyond the sectors' data. The machine gives them
// from its disk's record of the track (services.h, machine_recorded_track).

#include <cstddef>
#include <cstdint>
#include <vector>

struct RecordedSector {
    uint8_t id[4] = {};        // C, H, R, N
    bool fm = false;           // recorded in FM
    bool id_crc_error = false; // its ID field's CRC does not check
    bool data_crc_error = false;
    bool deleted = false;      // its data mark is the deleted one
    bool no_data_mark = false; // no data field follows its ID
    bool unreadable = false;   // a read of it failed otherwise and gave no data
    std::vector<uint8_t> data; // as read (with a CRC error too); none where no data came
};

// One side of one cylinder, its sectors in the order they pass under the head.
struct RecordedTrack {
    std::vector<RecordedSector> sectors;
};

// A whole track as a drive writes it from the index: its bytes, gaps and fields as they stand,
// sync[i] where bytes[i] is a sync byte written with a clock left out (A1h, C2h before a mark).
struct LaidTrack {
    std::vector<uint8_t> bytes;
    std::vector<bool> sync;
    size_t fields_bytes = 0; // the bytes from the first that hold its fields; gap after them
};
