// Each BIOS's status for every condition of an attempt, and the condition a status given in one
// BIOS's coding names for the other, held against the statuses the two BIOSes are described
// with: the PC-98 DISK-BIOS's by their high nibble (00h good, 10h deleted data, 20h DMA
// boundary, 30h end of cylinder, 40h equipment check, 50h overrun, 60h not ready, 70h not
// writable, 80h abnormal end, 90h time out, A0h ID CRC, B0h data CRC, C0h no data, D0h bad
// cylinder, E0h missing address mark, F0h missing data mark), and the INT 13h ones of the same
// conditions (03h write protected, 04h sector not found, 10h CRC error, 40h seek failure, 80h
// time out; 02h address mark not found, 08h DMA overrun, 09h DMA boundary, 20h controller
// failure).

#include <gtest/gtest.h>

#include "machine/emulated_pc98_bios.h"
#include "machine/emulated_pcat_bios.h"

namespace {

struct ConditionCase {
    const char* name;
    Condition condition;
    uint8_t pc98;
    uint8_t at;
};

// clang-format off
const ConditionCase conditions[] = {
    {"good",             Condition::good,             0x00, 0x00},
    {"deleted_data",     Condition::deleted_data,     0x10, 0x00},
    {"dma_boundary",     Condition::dma_boundary,     0x20, 0x09},
    {"end_of_cylinder",  Condition::end_of_cylinder,  0x30, 0x04},
    {"seek_failure",     Condition::seek_failure,     0x40, 0x40},
    {"overrun",          Condition::overrun,          0x50, 0x08},
    {"not_ready",        Condition::not_ready,        0x60, 0x80},
    {"write_protected",  Condition::write_protected,  0x70, 0x03},
    {"abnormal_end",     Condition::abnormal_end,     0x80, 0x20},
    {"time_out",         Condition::time_out,         0x90, 0x80},
    {"id_crc_error",     Condition::id_crc_error,     0xA0, 0x10},
    {"data_crc_error",   Condition::data_crc_error,   0xB0, 0x10},
    {"sector_not_found", Condition::sector_not_found, 0xC0, 0x04},
    {"bad_cylinder",     Condition::bad_cylinder,     0xD0, 0x40},
    {"no_id_mark",       Condition::no_id_mark,       0xE0, 0x02},
    {"no_data_mark",     Condition::no_data_mark,     0xF0, 0x02},
};
// clang-format on

TEST(BiosStatus, EachConditionHasTheStatusEachBiosGivesIt) {
    for (const ConditionCase& c : conditions) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pc98_status(attempt_status(c.condition)), c.pc98);
        EXPECT_EQ(pcat_status(attempt_status(c.condition)), c.at);
        // A DISK-BIOS status names its condition whatever its low nibble holds.
        EXPECT_EQ(pc98_condition(c.pc98), c.condition);
        EXPECT_EQ(pc98_condition(static_cast<uint8_t>(c.pc98 | 0x05)), c.condition);
    }
}

// An INT 13h status given alone stands for one condition, whose DISK-BIOS status the other BIOS
// reports; a status that names none of them is an abnormal end.
TEST(BiosStatus, AnInt13StatusNamesTheConditionThePc98BiosReports) {
    struct Case {
        uint8_t at;
        uint8_t pc98;
    };
    const Case cases[] = {
        {0x01, 0x80}, {0x02, 0xE0}, {0x03, 0x70}, {0x04, 0xC0}, {0x08, 0x50}, {0x09, 0x20},
        {0x10, 0xB0}, {0x20, 0x80}, {0x40, 0x40}, {0x80, 0x60}, {0xAA, 0x80}, {0xCC, 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        AttemptStatus given = pcat_given_status(c.at);
        EXPECT_FALSE(attempt_ok(given));
        EXPECT_EQ(pcat_status(given), c.at) << "the status given is the one INT 13h reports";
        EXPECT_EQ(pc98_status(given), c.pc98);
    }
}

// A high density disk in the 2DD drive: the PC/AT BIOS reports 0Ch (media type not found), the
// DISK-BIOS a missing address mark, which names the condition of no ID mark.
TEST(BiosStatus, AnotherDensityIsAMediaTypeNotFound) {
    EXPECT_EQ(pcat_status(attempt_status(Condition::other_density)), 0x0C);
    EXPECT_EQ(pc98_status(attempt_status(Condition::other_density)), 0xE0);
    EXPECT_EQ(pc98_status(pcat_given_status(0x0C)), 0xE0);
}

// A status given for one BIOS is reported as given, even one whose condition is good (05h).
TEST(BiosStatus, AStatusGivenIsReportedAsItIs) {
    AttemptStatus low = pc98_given_status(0x05);
    EXPECT_FALSE(attempt_ok(low));
    EXPECT_EQ(pc98_status(low), 0x05);
    EXPECT_EQ(pcat_status(low), 0x00);
    AttemptStatus odd = pc98_given_status(0x61);
    EXPECT_EQ(pc98_status(odd), 0x61);
    EXPECT_EQ(pcat_status(odd), 0x80) << "61h is a not-ready status";
}

} // namespace
