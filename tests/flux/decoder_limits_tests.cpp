// The limits the decoder holds to (docs/flux.md): every sector of a track, from a single
// revolution, with the motor up to 8 % off speed either way, a wobble of up to 6 %, the
// transitions' times off by a normal jitter of up to 200 ns, and after a stretch with nothing to
// follow: unformatted surface or a weak area in the gap after every sector, and data fields
// written by another drive, at another speed and half a cell apart from their IDs.

#include <gtest/gtest.h>

#include "machine/flux/track_decoder.h"
#include "tests/flux/flux_fixture.h"

namespace {

// What lies in a track beside the drive's own imperfections.
enum class Trouble {
    none,
    silence,      // size cells with no transition after every sector's data field
    weak_area,    // size cells of random transitions there
    written_apart // every data field, from its sync gap on, written size (a fraction) longer
};

struct DriveCase {
    const char* name;
    double speed_error;
    double wobble;
    double wobbles_per_revolution;
    double jitter_ns;
    Trouble trouble = Trouble::none;
    double size = 0;
};

// clang-format off
const DriveCase worst_drives[] = {
    {"ExactDrive",                0,     0,    3,  0},
    {"ThreePercentSlowJittery",  -0.03,  0.02, 3,  200},
    {"ThreePercentFastJittery",   0.03,  0.02, 3,  200},
    {"ThreePercentSlowSteady",   -0.03,  0.02, 3,  50},
    {"ThreePercentFastSteady",    0.03,  0.02, 3,  50},
    {"EightPercentSlow",         -0.08,  0.02, 3,  150},
    {"EightPercentFast",          0.08,  0.02, 3,  150},
    {"SixPercentWobbleTenTimes",  0.02,  0.06, 10, 100},
    {"UnformattedAfterEachSector", 0.03, 0.01, 3,  120, Trouble::silence,       1200},
    {"WeakAreaAfterEachSector",   0.03,  0.01, 3,  120, Trouble::weak_area,     1000},
    {"WeakAreaNearTheNextId",     0.03,  0.01, 3,  120, Trouble::weak_area,     1200},
    {"DataWrittenFivePercentSlow", 0,    0.01, 3,  120, Trouble::written_apart,  0.05},
    {"DataWrittenFivePercentFast", 0,    0.01, 3,  120, Trouble::written_apart, -0.05},
    {"DataWrittenEightPercentSlow", 0,   0.01, 3,  120, Trouble::written_apart,  0.08},
    {"DataWrittenEightPercentFast", 0,   0.01, 3,  120, Trouble::written_apart, -0.08},
};
// clang-format on

// The drive of a case, for a track of this layout.
DriveImperfections drive_of(const DriveCase& drive_case, const TrackLayout& layout, uint64_t seed) {
    DriveImperfections drive;
    drive.speed_error = drive_case.speed_error;
    drive.wobble = drive_case.wobble;
    drive.wobbles_per_revolution = drive_case.wobbles_per_revolution;
    drive.jitter_ns = drive_case.jitter_ns;
    drive.index_offset = 0.97; // no sector runs across this index
    drive.seed = seed;
    constexpr size_t cells_per_byte = 16;
    for (size_t sector = 0; sector < layout.sectors.size(); ++sector) {
        const size_t data_field = data_field_byte(layout, sector);
        // Sync, mark, data, CRC.
        const size_t data_end = data_field + 4 + layout.sectors[sector].data.size() + 2;
        const CellStretch after_data{(data_end + 2) * cells_per_byte,
                                     static_cast<size_t>(drive_case.size)};
        switch (drive_case.trouble) {
        case Trouble::none:
            break;
        case Trouble::silence:
            drive.silent.push_back(after_data);
            break;
        case Trouble::weak_area:
            drive.noisy.push_back(after_data);
            break;
        case Trouble::written_apart: {
            // From the 12 zeros before the sync to a little past the CRC, half a cell late.
            const size_t first = data_field - 12;
            drive.splices.push_back(
                {{first * cells_per_byte, (data_end + 8 - first) * cells_per_byte},
                 drive_case.size,
                 0.5});
            break;
        }
        }
    }
    return drive;
}

// One revolution of the case's drive over a track of the test image, as the decoder reads it.
struct CaseTrack {
    TrackLayout layout;
    std::vector<FluxSector> sectors;
};

CaseTrack decode_case(const DriveCase& drive_case, uint64_t seed,
                      const DecoderSettings& settings = quillet_decoder) {
    CaseTrack track;
    track.layout = layout_from_image(test_image(9), 9, static_cast<int>(seed) * 20, 1);
    const DriveImperfections drive = drive_of(drive_case, track.layout, seed);
    track.sectors =
        decode_flux_track(flux_of(time_capture({encode_track(track.layout, 0)}, drive)), settings);
    return track;
}

void expect_every_sector_sound(const CaseTrack& track) {
    ASSERT_EQ(track.sectors.size(), 9u);
    for (const FluxSector& sector : track.sectors) {
        EXPECT_EQ(sector.status, FluxSectorStatus::sound) << int{sector.record};
        EXPECT_TRUE(sector.data == track.layout.sectors[sector.record - 1].data)
            << int{sector.record};
    }
}

class WorstDrive : public testing::TestWithParam<DriveCase> {};

TEST_P(WorstDrive, DecodesEverySectorFromOneRevolution) {
    for (uint64_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        expect_every_sector_sound(decode_case(GetParam(), seed));
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, WorstDrive, testing::ValuesIn(worst_drives),
                         [](const auto& info) { return std::string(info.param.name); });

// A track the first loop leaves a sector of unsound is decoded again by the second before the
// sector counts as bad: jitter of 200 ns with the motor 5 % fast, which the first loop's strong
// phase correction lets through now and then.
TEST(SecondDecode, ReadsWhatTheFirstLoopLeavesUnsound) {
    const DriveCase fast_jittery = {"FivePercentFastJittery", 0.05, 0.02, 3, 200};
    DecoderSettings first_only = quillet_decoder;
    first_only.second_decode = false;
    int first_unsound = 0;
    for (uint64_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        for (const FluxSector& sector : decode_case(fast_jittery, seed, first_only).sectors) {
            first_unsound += sector.status != FluxSectorStatus::sound;
        }
        expect_every_sector_sound(decode_case(fast_jittery, seed));
    }
    EXPECT_GT(first_unsound, 0) << "the case no longer shows the second decode at work";
}

// A drive that turns at 360 a minute reads a 300 rpm disk's cells a sixth faster: the index times
// say so, and the nominal cell scales with them.
TEST(DriveSpeed, AThreeHundredSixtyRpmDriveIsScaledFromItsIndexTimes) {
    const TrackLayout layout = layout_from_image(test_image(8), 8, 7, 0);
    DriveImperfections drive;
    drive.speed_error = 0.2;
    drive.jitter_ns = 40;
    drive.index_offset = 0.98;
    const FluxTrack flux = flux_of(time_capture({encode_track(layout, 0)}, drive));
    EXPECT_NEAR(static_cast<double>(flux.revolutions[0].index_ns), 200e6 / 1.2, 1e5);
    const std::vector<FluxSector> sectors = decode_flux_track(flux);
    ASSERT_EQ(sectors.size(), 8u);
    for (const FluxSector& sector : sectors) {
        EXPECT_EQ(sector.status, FluxSectorStatus::sound) << int{sector.record};
    }
}

} // namespace
