// A track's sectors chosen from the copies its revolutions hold: which copy is the sector, and
// how many of the copies agree with what was chosen.

#include <gtest/gtest.h>

#include <vector>

#include "machine/flux/sector_choice.h"

namespace {

// A copy of ID (0, 0, R, 2) in a revolution: its data field, sound or not, or none.
PlacedIdCopy copy_of(uint8_t record, double angle, std::vector<uint8_t> data, bool sound,
                     bool has_data = true, int pass = 0) {
    PlacedIdCopy placed;
    placed.pass = pass;
    placed.id.record = record;
    placed.id.size_code = 2;
    placed.id.has_data = has_data;
    placed.id.data_sound = sound;
    placed.id.data = std::move(data);
    placed.angle = angle;
    return placed;
}

TEST(SectorChoice, CountsTheCopiesThatAgreeWithTheSector) {
    const std::vector<uint8_t> good(512, 0x11);
    std::vector<uint8_t> bent = good;
    bent[100] = 0x99;
    struct Case {
        const char* what;
        std::vector<PlacedIdCopy> copies;
        FluxSectorStatus status;
        int agreed;
    };
    const Case cases[] = {
        {"three sound copies alike",
         {copy_of(1, 0.1, good, true), copy_of(1, 1.1, good, true), copy_of(1, 2.1, good, true)},
         FluxSectorStatus::sound,
         3},
        {"a damaged copy beside two sound ones",
         {copy_of(1, 0.1, bent, false), copy_of(1, 1.1, good, true), copy_of(1, 2.1, good, true)},
         FluxSectorStatus::sound,
         2},
        {"no sound copy: the two alike outvote the third",
         {copy_of(1, 0.1, good, false), copy_of(1, 1.1, bent, false), copy_of(1, 2.1, good, false)},
         FluxSectorStatus::crc_error,
         2},
        {"a single copy", {copy_of(1, 0.1, good, true)}, FluxSectorStatus::sound, 1},
        // The decoder's second loop finds copies in the same revolutions: they count once.
        {"two revolutions found by both loops",
         {copy_of(1, 0.1, good, true), copy_of(1, 1.1, good, true),
          copy_of(1, 0.1, good, true, true, 1), copy_of(1, 1.1, good, true, true, 1)},
         FluxSectorStatus::sound,
         2},
        {"copies found by the second loop alone",
         {copy_of(1, 0.1, good, true, true, 1), copy_of(1, 1.1, bent, false, true, 1)},
         FluxSectorStatus::sound,
         1},
        {"no data field in any revolution",
         {copy_of(1, 0.1, {}, false, false), copy_of(1, 1.1, {}, false, false)},
         FluxSectorStatus::no_data_mark,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<FluxSector> sectors = choose_sectors(c.copies, false);
        ASSERT_EQ(sectors.size(), 1u);
        EXPECT_EQ(sectors[0].status, c.status);
        EXPECT_EQ(sectors[0].copies_agreed, c.agreed);
    }
}

} // namespace
