// A flux capture in a unit of the machine, attempt by attempt: its tracks decoded when an
// attempt first reaches them and only then, a cylinder it lacks failing as a seek (a blank
// track past its last), READ ID in the order of the track, and every write refused as write
// protected.

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "machine/bios/controller.h"
#include "machine/bios/emulated_pcat_bios.h"
#include "machine/disks/pc98_statuses.h"
#include "tests/flux/fixtures/capture_files.h"
#include "tests/machine/machine_fixture.h"
#include "tests/support/blackbox_machine.h"

namespace {

namespace fs = std::filesystem;

struct Read {
    AttemptStatus status;
    std::string data;
};

Read read_sector(int cylinder, int head, int record) {
    unit_seek(0, cylinder);
    uint8_t id[4] = {static_cast<uint8_t>(cylinder), static_cast<uint8_t>(head),
                     static_cast<uint8_t>(record), 2};
    std::string buffer(512, '\xEE');
    size_t moved = 0;
    AttemptStatus status = controller_read_sector(
        0, head, id, DENSITY_MFM, reinterpret_cast<uint8_t*>(buffer.data()), 512, &moved);
    buffer.resize(moved);
    return {status, buffer};
}

std::string sector_of(const std::string& image, int cylinder, int head, int record) {
    return image.substr(static_cast<size_t>((cylinder * 2 + head) * 9 + record - 1) * 512, 512);
}

class FluxDisk : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        image = patterned_disk(9, 2);
        std::vector<TrackToWrite> tracks =
            tracks_of_image(std::vector<uint8_t>(image.begin(), image.end()), 9);
        tracks.resize(20);                                      // cylinders 0 to 9
        tracks.erase(tracks.begin() + 14, tracks.begin() + 16); // not cylinder 7
        // Cylinder 2, head 0 holds its sectors in the order 5 to 9, then 1 to 4.
        std::vector<SectorLayout>& sectors = tracks[4].layout.sectors;
        std::rotate(sectors.begin(), sectors.begin() + 4, sectors.end());
        write_capture(CaptureFormat::kryoflux, folder, tracks, ordinary_drive(1), 2);
        use("[unit.0]\ndisk = \"track00.0.raw\"\n");
    }
    std::string image;
};

// A track's flux is read when an attempt first reaches it, and once: a stream file spoiled
// after loading but before its track is used is found spoiled; one spoiled after its track was
// decoded is never read again.
TEST_F(FluxDisk, TracksAreDecodedAtTheirFirstUseAndOnlyThen) {
    Read first = read_sector(3, 0, 1);
    EXPECT_EQ(pc98_status(first.status), 0);
    EXPECT_EQ(first.data, sector_of(image, 3, 0, 1));
    write_file(folder / "track03.0.raw", "spoiled");
    write_file(folder / "track04.0.raw", "spoiled");
    Read again = read_sector(3, 0, 9);
    EXPECT_EQ(pc98_status(again.status), 0);
    EXPECT_EQ(again.data, sector_of(image, 3, 0, 9));
    testing::internal::CaptureStderr();
    Read later = read_sector(4, 0, 1);
    std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(pc98_status(later.status), 0xE0)
        << "a track whose flux cannot be read has no sectors";
    EXPECT_NE(told.find("track04.0.raw"), std::string::npos) << told;
}

// A cylinder missing between captured ones is a hole in the record, which fails as a seek;
// past the last cylinder captured the head finds what a drive finds past a disk's last
// cylinder: a blank track, no address mark (E0h, 02h) for READ ID and for a read.
TEST_F(FluxDisk, ACylinderNotCapturedFailsAsASeekAndPastTheLastIsBlank) {
    Read missing = read_sector(7, 1, 1);
    EXPECT_EQ(pc98_status(missing.status), 0x40);
    EXPECT_EQ(pcat_status(missing.status), 0x40);
    EXPECT_EQ(pc98_status(read_sector(8, 0, 1).status), 0) << "the next cylinder is there";
    for (int cylinder : {10, 40, 79}) {
        SCOPED_TRACE("cylinder " + std::to_string(cylinder));
        Read past = read_sector(cylinder, 0, 1);
        EXPECT_EQ(pc98_status(past.status), 0xE0) << "past the last cylinder captured";
        EXPECT_EQ(pcat_status(past.status), 0x02);
        EXPECT_TRUE(past.data.empty());
        uint8_t id[4] = {};
        EXPECT_EQ(pc98_status(controller_read_id(0, 1, DENSITY_MFM, id)), 0xE0);
    }
}

TEST_F(FluxDisk, ReadIdAnswersWithTheFirstSectorOfTheTrack) {
    uint8_t id[4] = {};
    unit_seek(0, 2);
    AttemptStatus status = controller_read_id(0, 0, DENSITY_MFM, id);
    EXPECT_EQ(pc98_status(status), 0);
    EXPECT_EQ(id[2], 5);
    EXPECT_EQ(controller_track_last_sector(0, 0, DENSITY_MFM), 9);
}

TEST_F(FluxDisk, EveryWriteIsRefusedAsWriteProtected) {
    std::string data(512, 'W');
    unit_seek(0, 1);
    uint8_t id[4] = {1, 0, 1, 2};
    AttemptStatus status = controller_write_sector(
        0, 0, id, DENSITY_MFM, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    EXPECT_EQ(pc98_status(status), 0x70);
    EXPECT_EQ(pcat_status(status), 0x03);
    EXPECT_FALSE(controller_write_run(0, 0, id, 9, DENSITY_MFM,
                                      reinterpret_cast<const uint8_t*>(image.data()), 512));
    EXPECT_EQ(read_sector(1, 0, 1).data, sector_of(image, 1, 0, 1));
}

// A stream set names its tracks' cylinders with two digits: each cylinder it holds is reached,
// also past the 84 a drive's head usually steps to (some drives step further).
TEST_F(FluxDisk, AStreamSetReachesEveryCylinderItHolds) {
    std::vector<TrackToWrite> tracks =
        tracks_of_image(std::vector<uint8_t>(image.begin(), image.end()), 9);
    std::vector<TrackToWrite> far = {tracks[0], tracks[0]};
    far[1].cylinder = 85;
    for (SectorLayout& sector : far[1].layout.sectors) {
        sector.cylinder = 85;
    }
    fs::path set = folder / "far";
    fs::create_directories(set);
    write_capture(CaptureFormat::kryoflux, set, far, ordinary_drive(3), 2);
    use("[unit.0]\ndisk = \"far/track00.0.raw\"\n");
    Read read = read_sector(85, 0, 1);
    EXPECT_EQ(pc98_status(read.status), 0);
    EXPECT_EQ(read.data, sector_of(image, 0, 0, 1));
    EXPECT_EQ(pc98_status(read_sector(84, 0, 1).status), 0x40)
        << "a cylinder between them is not held";
}

} // namespace
