// The MSX 2DD track layout and its MFM cells.

#include "machine/flux/mfm_encoder.h"

#include "machine/flux/mfm.h"

namespace {

// An A1 sync byte has the clock before its bit 5 (0 the first bit) left out, a C2 the clock
// before its bit 4.
constexpr int a1_missing_clock = 5;
constexpr int c2_missing_clock = 4;

struct ByteWriter {
    MfmTrackBytes track;

    void byte(uint8_t value, bool sync = false) {
        track.bytes.push_back(value);
        track.sync.push_back(sync);
    }
    void bytes(uint8_t value, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            byte(value);
        }
    }
    // Three sync bytes, the mark, the contents and the CRC over all of them.
    void field(uint8_t mark, const std::vector<uint8_t>& contents) {
        const uint8_t head[4] = {track_sync_byte, track_sync_byte, track_sync_byte, mark};
        const uint16_t crc =
            track_field_crc(contents.data(), contents.size(), track_field_crc(head, 4));
        for (int i = 0; i < track_sync_count; ++i) {
            byte(track_sync_byte, true);
        }
        byte(mark);
        for (uint8_t value : contents) {
            byte(value);
        }
        byte(static_cast<uint8_t>(crc >> 8));
        byte(static_cast<uint8_t>(crc));
    }
};

struct CellWriter {
    BitcellTrack track;
    int last_bit = 0;

    void cell(int value) {
        if (track.cell_count / 8 >= track.cells.size()) {
            track.cells.push_back(0);
        }
        if (value) {
            track.cells[track.cell_count / 8] |= static_cast<uint8_t>(0x80 >> track.cell_count % 8);
        }
        ++track.cell_count;
    }
    // A clock cell before each data bit, set between two zeros, except the one a sync byte
    // leaves out.
    void byte(uint8_t value, int missing_clock) {
        for (int bit = 0; bit < 8; ++bit) {
            const int data = value >> (7 - bit) & 1;
            cell(!last_bit && !data && bit != missing_clock);
            cell(data);
            last_bit = data;
        }
    }
};

int missing_clock_of(uint8_t value, bool sync) {
    if (!sync) {
        return -1;
    }
    return value == track_index_sync_byte ? c2_missing_clock : a1_missing_clock;
}

} // namespace

MfmTrackBytes mfm_track_bytes(const std::vector<MfmSectorWrite>& sectors, size_t track_bytes) {
    ByteWriter writer;
    writer.bytes(track_gap_byte, track_gap4a_bytes);
    writer.bytes(0x00, track_sync_gap_bytes);
    for (int i = 0; i < track_sync_count; ++i) {
        writer.byte(track_index_sync_byte, true);
    }
    writer.byte(track_index_mark);
    writer.bytes(track_gap_byte, track_gap1_bytes);
    for (size_t s = 0; s < sectors.size(); ++s) {
        const MfmSectorWrite& sector = sectors[s];
        writer.bytes(0x00, track_sync_gap_bytes);
        writer.track.id_fields.push_back(writer.track.bytes.size());
        writer.field(track_id_mark,
                     {sector.cylinder, sector.head, sector.record, sector.size_code});
        writer.bytes(track_gap_byte, track_gap2_bytes);
        writer.bytes(0x00, track_sync_gap_bytes);
        writer.track.data_fields.push_back(writer.track.bytes.size());
        writer.field(sector.deleted ? track_deleted_data_mark : track_data_mark, sector.data);
        if (s + 1 < sectors.size()) {
            writer.bytes(track_gap_byte, track_gap3_bytes);
        }
    }
    // The last gap takes what the track's length leaves.
    const size_t end = writer.track.bytes.size() + track_gap3_least_bytes;
    writer.bytes(track_gap_byte,
                 (end > track_bytes ? end : track_bytes) - writer.track.bytes.size());
    return writer.track;
}

size_t mfm_track_bytes_within(uint64_t write_ns) {
    if (write_ns == 0) {
        return mfm_2dd_track_bytes;
    }
    return static_cast<size_t>(write_ns / (16 * uint64_t{mfm_cell_ns}));
}

BitcellTrack mfm_cells(const MfmTrackBytes& track) {
    CellWriter writer;
    writer.track.cells.reserve(track.bytes.size() * 2);
    for (size_t i = 0; i < track.bytes.size(); ++i) {
        writer.byte(track.bytes[i], missing_clock_of(track.bytes[i], track.sync[i]));
    }
    writer.track.bit_rate = mfm_bit_rate;
    return writer.track;
}

std::vector<uint32_t> mfm_flux_intervals(const BitcellTrack& cells) {
    std::vector<uint32_t> intervals;
    uint32_t since_last = 0;
    for (size_t i = 0; i < cells.cell_count; ++i) {
        since_last += mfm_cell_ns;
        if (cells.cells[i / 8] >> (7 - i % 8) & 1) {
            intervals.push_back(since_last);
            since_last = 0;
        }
    }
    return intervals;
}
