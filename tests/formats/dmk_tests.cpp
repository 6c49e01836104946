// The DMK reader and track layout. Expected values come from the format's public description
// (the header, the IDAM table: pointers to the FEh byte counted from the track's start, bit 15
// for MFM), the MSX 2DD layout's gaps as its format writes them (80 x 4E, 12 x 00, C2 C2 C2 FC,
// 50 x 4E, then 12 x 00 before each ID field), and CRC-16/CCITT's published values: 29B1h for
// "123456789", CDB4h after the three A1 syncs, CA6Fh for the ID field of cylinder 0, head 0,
// sector 1, 512 bytes, the one every MSX and PC disk's first sector carries.

#include "formats/dmk.h"
#include "formats/floppy_track.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

DmkHeader header_2dd() {
    DmkHeader header;
    header.tracks = 80;
    header.sides = 2;
    header.track_bytes = dmk_track_bytes;
    return header;
}

DmkSectorLaid sector(uint8_t c, uint8_t h, uint8_t r, uint8_t n, uint8_t fill) {
    DmkSectorLaid laid;
    laid.id[0] = c;
    laid.id[1] = h;
    laid.id[2] = r;
    laid.id[3] = n;
    laid.data.assign(size_t{128} << n, fill);
    return laid;
}

std::vector<DmkSectorLaid> msx_track(uint8_t cylinder, uint8_t head) {
    std::vector<DmkSectorLaid> sectors;
    for (uint8_t r = 1; r <= 9; ++r) {
        sectors.push_back(sector(cylinder, head, r, 2, static_cast<uint8_t>(r * 7)));
    }
    return sectors;
}

TEST(DmkCrc, GivesThePublishedValues) {
    const char* check = "123456789";
    EXPECT_EQ(track_field_crc(reinterpret_cast<const uint8_t*>(check), 9), 0x29B1);
    const uint8_t syncs[3] = {0xA1, 0xA1, 0xA1};
    EXPECT_EQ(track_field_crc(syncs, 3), 0xCDB4);
    const uint8_t first_id[8] = {0xA1, 0xA1, 0xA1, 0xFE, 0, 0, 1, 2};
    EXPECT_EQ(track_field_crc(first_id, 8), 0xCA6F);
}

TEST(DmkName, EndsInDmkOfAnyCase) {
    EXPECT_TRUE(dmk_name_says("game.dmk"));
    EXPECT_TRUE(dmk_name_says("GAME.DMK"));
    EXPECT_TRUE(dmk_name_says("a/b.DmK"));
    EXPECT_FALSE(dmk_name_says("game.dsk"));
    EXPECT_FALSE(dmk_name_says("dmk"));
    EXPECT_FALSE(dmk_name_says("game.dmk.dsk"));
}

struct HeaderCase {
    const char* what;
    std::vector<uint8_t> head;
    bool says;
};

TEST(DmkHeader, IsToldFromPlainImages) {
    std::vector<uint8_t> dmk = {0x00, 80, 0x00, 0x19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> boot = {0xEB, 0xFE, 0x90, 'M', 'S', 'X', '_', '0',
                                 '2',  0,    0,    0,   0,   0,   0,   0};
    std::vector<uint8_t> protected_dmk = dmk;
    protected_dmk[0] = 0xFF;
    std::vector<uint8_t> single_sided = dmk;
    single_sided[4] = 0x10;
    std::vector<uint8_t> odd_flag = dmk;
    odd_flag[4] = 0x20;
    std::vector<uint8_t> nonzero_tail = dmk;
    nonzero_tail[12] = 0x78;
    nonzero_tail[13] = 0x56;
    nonzero_tail[14] = 0x34;
    nonzero_tail[15] = 0x12;
    std::vector<uint8_t> no_tracks = dmk;
    no_tracks[1] = 0;
    const HeaderCase cases[] = {
        {"a 2DD DMK header", dmk, true},
        {"a write-protected one", protected_dmk, true},
        {"a single-sided one", single_sided, true},
        {"an MSX boot sector", boot, false},
        {"an empty (zero) image", std::vector<uint8_t>(16, 0), false},
        {"a flag the format does not have", odd_flag, false},
        {"bytes 12 to 15 not zero", nonzero_tail, false},
        {"no tracks", no_tracks, false},
        {"too short", std::vector<uint8_t>(dmk.begin(), dmk.begin() + 8), false},
    };
    for (const HeaderCase& c : cases) {
        EXPECT_EQ(dmk_header_says(c.head.data(), c.head.size()), c.says) << c.what;
    }
}

TEST(DmkHeader, ReadsTheFieldsAndRefusesWhatDoesNotFit) {
    uint8_t head[16];
    dmk_make_header(82, true, dmk_track_bytes, head);
    const uint8_t expected[16] = {0xFF, 82, 0x00, 0x19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(head, expected, 16), 0);
    DmkHeader header;
    std::string error;
    ASSERT_EQ(dmk_read_header(head, 16 + 82 * 2 * 0x1900, header, error), 0) << error;
    EXPECT_TRUE(header.write_protected);
    EXPECT_EQ(header.tracks, 82);
    EXPECT_EQ(header.sides, 2);
    EXPECT_EQ(header.track_bytes, 0x1900u);
    EXPECT_EQ(dmk_track_offset(header, 1, 1), 16u + 3 * 0x1900);

    struct Refusal {
        const char* what;
        size_t track_bytes;
        uint64_t file_bytes;
        std::string words;
    };
    const Refusal refusals[] = {
        {"a track no longer than its table", 0x80, 1 << 24, "track length 80h is out of range"},
        {"a track of 4000h", 0x4000, 1 << 24, "track length 4000h is out of range"},
        {"more tracks than the file", 0x1900, 737280, "more than its 737280 bytes hold"},
    };
    for (const Refusal& r : refusals) {
        dmk_make_header(80, false, r.track_bytes, head);
        EXPECT_EQ(dmk_read_header(head, r.file_bytes, header, error), -1) << r.what;
        EXPECT_NE(error.find(r.words), std::string::npos) << r.what << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << r.what;
    }
}

TEST(DmkLayout, LaysTheMsxFormatsTrack) {
    std::vector<uint8_t> track;
    ASSERT_EQ(dmk_lay_track(msx_track(0, 0), dmk_track_bytes, track), 0);
    ASSERT_EQ(track.size(), dmk_track_bytes);
    // The first ID's FEh: table, 80 x 4E, 12 x 00, C2 C2 C2 FC, 50 x 4E, 12 x 00, A1 A1 A1.
    const size_t first_id = 128 + 80 + 12 + 4 + 50 + 12 + 3;
    EXPECT_EQ(track[0], static_cast<uint8_t>(first_id));
    EXPECT_EQ(track[1], static_cast<uint8_t>(0x80 | first_id >> 8));
    const uint8_t id_field[] = {0xA1, 0xA1, 0xA1, 0xFE, 0, 0, 1, 2, 0xCA, 0x6F};
    EXPECT_EQ(std::memcmp(&track[first_id - 3], id_field, sizeof id_field), 0);
    const uint8_t index_mark[] = {0x4E, 0x00, 0xC2, 0xC2, 0xC2, 0xFC, 0x4E};
    EXPECT_EQ(std::memcmp(&track[128 + 79], index_mark, 2), 0);
    EXPECT_EQ(std::memcmp(&track[128 + 80 + 12], index_mark + 2, 5), 0);
    // Nine pointers, ascending, then zeros.
    for (int i = 9; i < 64; ++i) {
        EXPECT_EQ(track[2 * i] | track[2 * i + 1], 0) << i;
    }
    std::vector<DmkSector> read;
    std::string error;
    ASSERT_EQ(dmk_read_track(header_2dd(), track.data(), read, error), 0) << error;
    ASSERT_EQ(read.size(), 9u);
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].id[2], i + 1);
        EXPECT_FALSE(read[i].fm || read[i].id_crc_error || read[i].data_crc_error ||
                     read[i].deleted || read[i].no_data_mark)
            << i;
        EXPECT_EQ(read[i].data, std::vector<uint8_t>(512, static_cast<uint8_t>((i + 1) * 7)));
    }
}

TEST(DmkLayout, KeepsWhatAProtectedTrackHolds) {
    std::vector<DmkSectorLaid> sectors = msx_track(81, 1);
    sectors[4].data_crc_error = true;
    sectors[5].deleted = true;
    sectors[6].no_data_mark = true;
    sectors[7] = sector(81, 1, 8, 3, 0x5A); // 1,024 bytes
    sectors[8].id_crc_error = true;
    sectors.push_back(sector(1, 0, 0xF7, 0, 0xE5)); // an ID claiming another cylinder, 128 bytes
    std::vector<uint8_t> track;
    ASSERT_EQ(dmk_lay_track(sectors, dmk_track_bytes, track), 0);
    std::vector<DmkSector> read;
    std::string error;
    ASSERT_EQ(dmk_read_track(header_2dd(), track.data(), read, error), 0) << error;
    ASSERT_EQ(read.size(), 10u);
    EXPECT_TRUE(read[4].data_crc_error);
    EXPECT_EQ(read[4].data, sectors[4].data); // its bytes as laid
    EXPECT_TRUE(read[5].deleted);
    EXPECT_FALSE(read[5].data_crc_error);
    EXPECT_TRUE(read[6].no_data_mark);
    EXPECT_TRUE(read[6].data.empty());
    EXPECT_EQ(read[7].data.size(), 1024u);
    EXPECT_FALSE(read[7].data_crc_error);
    EXPECT_TRUE(read[8].id_crc_error);
    EXPECT_EQ(read[9].id[0], 1);
    EXPECT_EQ(read[9].id[2], 0xF7);
    EXPECT_EQ(read[9].data, std::vector<uint8_t>(128, 0xE5));
    for (int i : {0, 1, 2, 3}) {
        EXPECT_EQ(read[i].id[0], 81);
        EXPECT_EQ(read[i].id[1], 1);
        EXPECT_FALSE(read[i].data_crc_error || read[i].id_crc_error);
    }
}

// A sector as a source gives one it could not read the ID of: no data at all. Its ID is laid,
// with its CRC spoilt, and an empty data field after it, which no reader takes for its data.
TEST(DmkLayout, LaysAnUnreadIdWithoutData) {
    std::vector<DmkSectorLaid> sectors = msx_track(3, 0);
    sectors[2].id_crc_error = true;
    sectors[2].data.clear();
    std::vector<uint8_t> track;
    ASSERT_EQ(dmk_lay_track(sectors, dmk_track_bytes, track), 0);
    std::vector<DmkSector> read;
    std::string error;
    ASSERT_EQ(dmk_read_track(header_2dd(), track.data(), read, error), 0) << error;
    ASSERT_EQ(read.size(), 9u);
    EXPECT_TRUE(read[2].id_crc_error);
    EXPECT_TRUE(read[2].data.empty());
    EXPECT_FALSE(read[3].id_crc_error || read[3].data_crc_error);
}

TEST(DmkLayout, ShrinksGapsToFitAndRefusesWhatCannotFit) {
    std::vector<DmkSectorLaid> ten = msx_track(0, 0);
    ten.push_back(sector(0, 0, 10, 2, 1));
    std::vector<uint8_t> track;
    ASSERT_EQ(dmk_lay_track(ten, dmk_track_bytes, track), 0);
    std::vector<DmkSector> read;
    std::string error;
    ASSERT_EQ(dmk_read_track(header_2dd(), track.data(), read, error), 0) << error;
    ASSERT_EQ(read.size(), 10u);
    for (const DmkSector& s : read) {
        EXPECT_FALSE(s.data_crc_error);
    }
    // Within what a drive writes back in one turn (6,250 bytes at 300 rpm, a drive 4 % fast).
    EXPECT_LE(read.back().data_at + 512 + 2, 128u + 6000);
    std::vector<DmkSectorLaid> too_many(7, sector(0, 0, 1, 3, 0)); // 7 x 1,024 bytes
    EXPECT_EQ(dmk_lay_track(too_many, dmk_track_bytes, track), -1);
}

// A track with a sound MFM sector at 200h and pointers (from a test) at i.
std::vector<uint8_t> track_with_pointers(const std::vector<uint16_t>& pointers) {
    std::vector<uint8_t> track(dmk_track_bytes, 0x4E);
    std::memset(track.data(), 0, 128);
    for (size_t i = 0; i < pointers.size(); ++i) {
        track[2 * i] = static_cast<uint8_t>(pointers[i]);
        track[2 * i + 1] = static_cast<uint8_t>(pointers[i] >> 8);
    }
    const uint8_t id[] = {0xA1, 0xA1, 0xA1, 0xFE, 0, 0, 1, 2, 0xCA, 0x6F};
    std::memcpy(&track[0x200 - 3], id, sizeof id);
    return track;
}

TEST(DmkTrack, RefusesADamagedTableInOneLine) {
    struct Case {
        const char* what;
        std::vector<uint16_t> pointers;
        std::string words;
    };
    const Case cases[] = {
        {"a pointer past the track", {0x8000 | 0x18FE}, "runs past the track"},
        {"a pointer into the table", {0x8040}, "points into the table"},
        {"pointers that do not ascend", {0x8200, 0x8100}, "does not ascend"},
        {"two pointers to one ID", {0x8200, 0x8200}, "does not ascend"},
        {"a pointer after the end", {0x8200, 0x0000, 0x8300}, "follows the 0"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> track = track_with_pointers(c.pointers);
        std::vector<DmkSector> read;
        std::string error;
        EXPECT_EQ(dmk_read_track(header_2dd(), track.data(), read, error), -1) << c.what;
        EXPECT_NE(error.find(c.words), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.what;
    }
}

TEST(DmkTrack, ReadsAnIdWithoutDataAndSkipsAPointerToNoId) {
    // Bit 14 is undefined and masked off; a pointer whose byte is no FEh finds nothing.
    std::vector<uint8_t> track = track_with_pointers({0x8000 | 0x4000 | 0x200, 0x8300});
    std::vector<DmkSector> read;
    std::string error;
    ASSERT_EQ(dmk_read_track(header_2dd(), track.data(), read, error), 0) << error;
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].id[2], 1);
    EXPECT_FALSE(read[0].id_crc_error);
    EXPECT_TRUE(read[0].no_data_mark);
}

TEST(DmkTrack, ReadsAnFmSectorStoredTwice) {
    // FM: FE 00 00 01 00 and CRC (from FFFFh over FE and the ID), data mark FB, 128 bytes, each
    // byte stored twice.
    std::vector<uint8_t> fm = {0xFE, 0, 0, 1, 0};
    uint16_t crc = track_field_crc(fm.data(), fm.size());
    fm.push_back(static_cast<uint8_t>(crc >> 8));
    fm.push_back(static_cast<uint8_t>(crc));
    fm.insert(fm.end(), 11, 0xFF);
    std::vector<uint8_t> data = {0xFB};
    data.insert(data.end(), 128, 0x33);
    uint16_t data_crc = track_field_crc(data.data(), data.size());
    data.push_back(static_cast<uint8_t>(data_crc >> 8));
    data.push_back(static_cast<uint8_t>(data_crc));
    fm.insert(fm.end(), 6, 0x00);
    fm.insert(fm.end(), data.begin(), data.end());
    std::vector<uint8_t> track(dmk_track_bytes, 0xFF);
    std::memset(track.data(), 0, 128);
    track[0] = 0x00;
    track[1] = 0x02; // 0200h, FM
    for (size_t i = 0; i < fm.size(); ++i) {
        track[0x200 + 2 * i] = fm[i];
        track[0x200 + 2 * i + 1] = fm[i];
    }
    std::vector<DmkSector> read;
    std::string error;
    ASSERT_EQ(dmk_read_track(header_2dd(), track.data(), read, error), 0) << error;
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(read[0].fm);
    EXPECT_FALSE(read[0].id_crc_error);
    EXPECT_FALSE(read[0].data_crc_error);
    EXPECT_EQ(read[0].data, std::vector<uint8_t>(128, 0x33));
}

// The fuzz target's seeds are DMKs the reader takes whole, so that fuzzing starts past its checks.
TEST(DmkSeeds, ReadWhole) {
    int seeds = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(QUILLET_FUZZ_SEEDS) + "/dmk")) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
        DmkHeader header;
        std::string error;
        ASSERT_EQ(dmk_read_header(file.data(), file.size(), header, error), 0)
            << entry.path() << ": " << error;
        for (int c = 0; c < header.tracks; ++c) {
            for (int s = 0; s < header.sides; ++s) {
                std::vector<DmkSector> sectors;
                ASSERT_EQ(
                    dmk_read_track(header, &file[dmk_track_offset(header, c, s)], sectors, error),
                    0)
                    << entry.path() << ": " << error;
                EXPECT_EQ(sectors.size(), 9u) << entry.path();
            }
        }
        ++seeds;
    }
    EXPECT_GE(seeds, 2);
}

} // namespace
