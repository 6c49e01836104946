// The MSX 2DD track layout the product writes: where each field lies, the cells of the marks,
// the flux it becomes, and the decoder reading it back.

#include <gtest/gtest.h>

#include "machine/flux/mfm.h"
#include "machine/flux/mfm_encoder.h"
#include "machine/flux/track_decoder.h"

namespace {

std::vector<MfmSectorWrite> nine_sectors(uint8_t cylinder, uint8_t head) {
    std::vector<MfmSectorWrite> sectors;
    for (uint8_t r = 1; r <= 9; ++r) {
        sectors.push_back({cylinder, head, r, 2, false, std::vector<uint8_t>(512, r)});
    }
    return sectors;
}

uint16_t cells_at(const BitcellTrack& track, size_t byte) {
    return static_cast<uint16_t>(track.cells[2 * byte] << 8 | track.cells[2 * byte + 1]);
}

TEST(MfmEncoder, LaysOutTheGapsMarksAndFieldsOfA2ddTrack) {
    const MfmTrackBytes track = mfm_track_bytes(nine_sectors(5, 1));
    ASSERT_EQ(track.bytes.size(), 6250u);
    ASSERT_EQ(track.sync.size(), 6250u);
    // 80 x 4E, 12 x 00, C2 C2 C2 FC, 50 x 4E.
    for (size_t i = 0; i < 80; ++i) {
        EXPECT_EQ(track.bytes[i], 0x4E) << i;
    }
    for (size_t i = 80; i < 92; ++i) {
        EXPECT_EQ(track.bytes[i], 0x00) << i;
    }
    const std::vector<uint8_t> index_mark(track.bytes.begin() + 92, track.bytes.begin() + 96);
    EXPECT_EQ(index_mark, (std::vector<uint8_t>{0xC2, 0xC2, 0xC2, 0xFC}));
    EXPECT_TRUE(track.sync[92] && track.sync[93] && track.sync[94] && !track.sync[95]);
    // The first sector after 50 x 4E and 12 x 00; each sector 12 + 10 + 22 + 12 + 518 + 84 bytes.
    ASSERT_EQ(track.id_fields.size(), 9u);
    for (size_t s = 0; s < 9; ++s) {
        const size_t id = 158 + s * 658;
        EXPECT_EQ(track.id_fields[s], id);
        EXPECT_EQ(track.data_fields[s], id + 10 + 22 + 12);
        const std::vector<uint8_t> id_field(track.bytes.begin() + id, track.bytes.begin() + id + 8);
        EXPECT_EQ(id_field, (std::vector<uint8_t>{0xA1, 0xA1, 0xA1, 0xFE, 5, 1,
                                                  static_cast<uint8_t>(s + 1), 2}));
        EXPECT_EQ(track.bytes[track.data_fields[s] + 3], 0xFB);
        EXPECT_EQ(track.bytes[track.data_fields[s] + 4], s + 1);
    }
    // The CRC of an ID field covers its sync bytes and mark.
    const uint8_t first_id[] = {0xA1, 0xA1, 0xA1, 0xFE, 5, 1, 1, 2};
    const uint16_t crc = track_field_crc(first_id, sizeof first_id);
    EXPECT_EQ(track.bytes[166], crc >> 8);
    EXPECT_EQ(track.bytes[167], crc & 0xFF);
    // 4E from the last sector's gap to the end of the track.
    for (size_t i = 158 + 9 * 658 - 84; i < 6250; ++i) {
        EXPECT_EQ(track.bytes[i], 0x4E) << i;
    }
}

TEST(MfmEncoder, DeletedDataHasItsOwnMarkAndAFullTrackRunsOn) {
    std::vector<MfmSectorWrite> sectors = nine_sectors(0, 0);
    sectors[3].deleted = true;
    const MfmTrackBytes track = mfm_track_bytes(sectors, 4000);
    EXPECT_EQ(track.bytes[track.data_fields[3] + 3], 0xF8);
    EXPECT_EQ(track.bytes[track.data_fields[4] + 3], 0xFB);
    // Nine sectors need more than 4000 bytes: none is cut, and the last gap is 8 x 4E.
    EXPECT_EQ(track.bytes.size(), 158u + 9 * 658 - 12 - 84 + 8);
}

// The last sector's gap takes what the track's length leaves: the track ends where a write of
// it must, the sectors where they always lie.
TEST(MfmEncoder, TheLastGapFillsTheTracksLength) {
    for (size_t length : {size_t{6250}, size_t{6100}, size_t{6000}}) {
        SCOPED_TRACE(length);
        const MfmTrackBytes track = mfm_track_bytes(nine_sectors(1, 0), length);
        ASSERT_EQ(track.bytes.size(), length);
        EXPECT_EQ(track.id_fields.back(), 158u + 8 * 658);
        for (size_t i = 158 + 9 * 658 - 84; i < length; ++i) {
            EXPECT_EQ(track.bytes[i], 0x4E) << i;
        }
    }
    // A write's time as bytes of 16 cells of 2 us; a time not known is a turn at 300 rpm.
    EXPECT_EQ(mfm_track_bytes_within(200'000'000), 6250u);
    EXPECT_EQ(mfm_track_bytes_within(194'000'000), 6062u);
    EXPECT_EQ(mfm_track_bytes_within(206'000'031), 6437u);
    EXPECT_EQ(mfm_track_bytes_within(0), 6250u);
}

TEST(MfmEncoder, MarksLeaveOutTheirClockAndDataKeepsEveryClockRule) {
    const BitcellTrack cells = mfm_cells(mfm_track_bytes(nine_sectors(0, 0)));
    EXPECT_EQ(cells.cell_count, 6250u * 16);
    EXPECT_EQ(cells.bit_rate, 250000u);
    EXPECT_EQ(cells_at(cells, 0), 0x9254);   // 4E after a 0 bit
    EXPECT_EQ(cells_at(cells, 80), 0xAAAA);  // 00 after 4E ends in 0
    EXPECT_EQ(cells_at(cells, 92), 0x5224);  // C2 without the clock before its fifth bit
    EXPECT_EQ(cells_at(cells, 158), 0x4489); // A1 without the clock before its sixth bit
    EXPECT_EQ(cells_at(cells, 159), 0x4489);
    EXPECT_EQ(cells_at(cells, 161), 0x5554); // FE after A1 (which ends in a 1)
}

TEST(MfmEncoder, FluxIsTwoThreeOrFourCellsBetweenTransitionsAt2Microseconds) {
    const BitcellTrack cells = mfm_cells(mfm_track_bytes(nine_sectors(0, 0)));
    const std::vector<uint32_t> flux = mfm_flux_intervals(cells);
    // 4E's cells 1001..: the first transition ends the first cell.
    ASSERT_FALSE(flux.empty());
    EXPECT_EQ(flux[0], 2000u);
    EXPECT_EQ(flux[1], 6000u);
    uint64_t total = 0;
    size_t ones = 0;
    for (size_t i = 0; i < cells.cell_count; ++i) {
        ones += cells.cells[i / 8] >> (7 - i % 8) & 1;
    }
    for (size_t i = 0; i < flux.size(); ++i) {
        total += flux[i];
        if (i > 0) {
            EXPECT_TRUE(flux[i] == 4000 || flux[i] == 6000 || flux[i] == 8000) << i;
        }
    }
    EXPECT_EQ(flux.size(), ones);
    EXPECT_LE(total, 200'000'000u);
    EXPECT_GT(total, 200'000'000u - 8000);
}

TEST(MfmEncoder, TheDecoderReadsEveryWrittenSectorBack) {
    std::vector<MfmSectorWrite> sectors = nine_sectors(79, 1);
    sectors[8].deleted = true;
    const std::vector<FluxSector> read = decode_bitcell_track(mfm_cells(mfm_track_bytes(sectors)));
    ASSERT_EQ(read.size(), 9u);
    for (size_t s = 0; s < 9; ++s) {
        EXPECT_EQ(read[s].cylinder, 79);
        EXPECT_EQ(read[s].head, 1);
        EXPECT_EQ(read[s].record, s + 1);
        EXPECT_EQ(read[s].status, FluxSectorStatus::sound);
        EXPECT_EQ(read[s].deleted, s == 8);
        EXPECT_TRUE(read[s].data == sectors[s].data);
    }
}

} // namespace
