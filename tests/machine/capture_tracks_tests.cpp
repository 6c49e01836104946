// A flux capture in the machine's 80-track drive gives the cylinders it holds, and blank tracks
// past them (no address mark: E0h, 02h), as a real drive gives past a disk's last cylinder.
// A capture taken by a 40-track drive holds one track a cylinder; one taken with an 80-track
// drive of a 40-track disk holds the disk's cylinder c at its track 2c, with blank tracks
// between, which a unit's step = 2 reads (and which, without it, reads as a disk of another
// step: an ID naming half the cylinder asked on an even track, nothing on an odd one).
//
// The real captures are ../shared/flux-captures' kf360 (a KryoFlux set of 40 cylinders, and an
// HFE of 42 whose cylinders 40 and 41 are blank) and transylvania (an HFE of 42), each with its
// reference image.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/bios/controller.h"
#include "machine/bios/emulated_pcat_bios.h"
#include "machine/core/machine.h"
#include "machine/disks/pc98_statuses.h"
#include "tests/flux/fixtures/capture_files.h"
#include "tests/machine/controller_attempts.h"
#include "tests/machine/machine_fixture.h"
#include "tests/support/d88_writer.h"
#include "tests/support/flux_captures.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

std::string file_text(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Past the disk: READ ID and a read find no address mark on either head.
void expect_blank(int cylinder) {
    SCOPED_TRACE("cylinder " + std::to_string(cylinder));
    for (int head = 0; head < 2; ++head) {
        uint8_t id[4] = {};
        Attempt found = read_id(cylinder, head, id);
        EXPECT_EQ(found.pc98, 0xE0);
        EXPECT_EQ(found.at, 0x02);
        Attempt data = read_sector(cylinder, head, 1);
        EXPECT_EQ(data.pc98, 0xE0);
        EXPECT_EQ(data.at, 0x02);
    }
}

// Every sector of the 360 KB disk (40 x 2 x 9) reads sound as the reference holds it.
void expect_whole_360k(const std::string& reference) {
    ASSERT_EQ(reference.size(), 368640u);
    for (int cylinder = 0; cylinder < 40; ++cylinder) {
        for (int head = 0; head < 2; ++head) {
            for (int record = 1; record <= 9; ++record) {
                Attempt sector = read_sector(cylinder, head, record);
                const size_t at = static_cast<size_t>((cylinder * 2 + head) * 9 + record - 1) * 512;
                ASSERT_EQ(sector.pc98, 0) << cylinder << "." << head << " R " << record;
                ASSERT_EQ(sector.data, reference.substr(at, 512))
                    << cylinder << "." << head << " R " << record;
            }
        }
    }
}

class RealCaptureDisk : public MachineTest {};

TEST_F(RealCaptureDisk, AKryofluxSetOf40CylindersGivesThemAndBlankTracksPast) {
    SKIP_WITHOUT_FLUX_CAPTURES();
    const fs::path kf360 = flux_captures_folder() / "kf360";
    ToolResult unzip = run_tool(folder, "unzip -q -o '" + (kf360 / "kf.zip").string() + "'");
    ASSERT_EQ(unzip.status, 0) << unzip.output;
    use("[unit.0]\ndisk = \"track00.0.raw\"\n");
    expect_whole_360k(file_text(kf360 / "ref.img"));
    for (int cylinder : {40, 41, 42, 79}) {
        expect_blank(cylinder);
    }
    EXPECT_EQ(unit_disk(0)->cylinders, 40) << "DOS numbers the cylinders the capture holds";
    EXPECT_EQ(unit_disk(0)->heads, 2);
}

TEST_F(RealCaptureDisk, HfeImagesOf42CylindersGiveTheDiskAndBlankTracksPast) {
    SKIP_WITHOUT_FLUX_CAPTURES();
    const fs::path captures = flux_captures_folder();
    struct Real {
        fs::path capture;
        fs::path reference;
    };
    for (const Real& real : {Real{captures / "kf360" / "ref.hfe", captures / "kf360" / "ref.img"},
                             Real{captures / "transylvania" / "Transylvania.hfe",
                                  captures / "transylvania" / "Transylvania.img"}}) {
        SCOPED_TRACE(real.capture.string());
        use("[unit.0]\ndisk = \"" + real.capture.string() + "\"\n");
        expect_whole_360k(file_text(real.reference));
        for (int cylinder : {40, 41, 42, 43, 79}) {
            expect_blank(cylinder);
        }
        machine_reset();
    }
}

// A capture taken with an 80-track drive of a 40-track disk of `cylinders` cylinders: drive
// track 2c holds cylinder c (IDs C = c), the odd tracks between are blank, as such a drive
// reads them.
class DoubleSteppedCapture : public MachineTest {
  protected:
    static constexpr int cylinders = 5;

    void SetUp() override {
        MachineTest::SetUp();
        image = raw_image(cylinders, 2, 9);
        std::vector<uint8_t> bytes(image.begin(), image.end());
        std::vector<TrackToWrite> tracks;
        for (int track = 0; track < cylinders * 2; ++track) {
            for (int head = 0; head < 2; ++head) {
                TrackToWrite written;
                written.cylinder = track;
                written.head = head;
                if (track % 2 == 0) {
                    written.layout = layout_from_image(bytes, 9, track / 2, head);
                }
                tracks.push_back(written);
            }
        }
        capture = fs::path(write_capture(CaptureFormat::scp, folder, tracks, ordinary_drive(4), 2))
                      .filename()
                      .string();
    }

    std::string sector_of(int cylinder, int head, int record) const {
        return image.substr(static_cast<size_t>((cylinder * 2 + head) * 9 + record - 1) * 512, 512);
    }

    std::string image;
    std::string capture;
};

TEST_F(DoubleSteppedCapture, StepTwoReadsCylinderCAtTrack2c) {
    use("[unit.0]\ndisk = \"" + capture + "\"\nstep = 2\n");
    for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
        for (int head = 0; head < 2; ++head) {
            SCOPED_TRACE(std::to_string(cylinder) + "." + std::to_string(head));
            uint8_t id[4] = {};
            ASSERT_EQ(read_id(cylinder, head, id).pc98, 0);
            EXPECT_EQ(id[0], cylinder);
            for (int record : {1, 9}) {
                Attempt sector = read_sector(cylinder, head, record);
                EXPECT_EQ(sector.pc98, 0);
                EXPECT_EQ(sector.data, sector_of(cylinder, head, record));
            }
        }
    }
    expect_blank(cylinders); // the drive's track 10, past the capture
    EXPECT_EQ(unit_disk(0)->cylinders, cylinders);
}

// Without step 2 the head reads the drive's track c for cylinder c: an even one holds the
// disk's cylinder c / 2, whose IDs do not name the cylinder asked (record not found, C0h and
// 04h; READ ID tells the cylinder they name), and an odd one lies between the disk's tracks
// (no address mark, E0h and 02h).
TEST_F(DoubleSteppedCapture, WithoutStepTwoOddCylindersAreNotFound) {
    use("[unit.0]\ndisk = \"" + capture + "\"\n");
    uint8_t id[4] = {};
    for (int cylinder : {1, 3, 7}) {
        SCOPED_TRACE("cylinder " + std::to_string(cylinder));
        Attempt between = read_id(cylinder, 0, id);
        EXPECT_EQ(between.pc98, 0xE0);
        EXPECT_EQ(between.at, 0x02);
        Attempt data = read_sector(cylinder, 0, 1);
        EXPECT_EQ(data.pc98, 0xE0);
        EXPECT_EQ(data.at, 0x02);
    }
    for (int cylinder : {2, 4, 8}) {
        SCOPED_TRACE("cylinder " + std::to_string(cylinder));
        ASSERT_EQ(read_id(cylinder, 1, id).pc98, 0);
        EXPECT_EQ(id[0], cylinder / 2);
        EXPECT_EQ(id[1], 1);
        Attempt data = read_sector(cylinder, 1, 1);
        EXPECT_EQ(data.pc98, 0xC0);
        EXPECT_EQ(data.at, 0x04);
    }
    Attempt first = read_sector(0, 0, 1);
    EXPECT_EQ(first.pc98, 0);
    EXPECT_EQ(first.data, sector_of(0, 0, 1));
}

// One capture is one disk: two units that would read it at two steps refuse the description.
TEST_F(DoubleSteppedCapture, TwoUnitsCannotReadOneCaptureAtTwoSteps) {
    const std::string text =
        "[unit.0]\ndisk = \"" + capture + "\"\n[unit.1]\nstep = 2\nnext = [\"" + capture + "\"]\n";
    EXPECT_EQ(load(text), (folder / "machine.toml").string() + ":4: unit.1 reads \"" + capture +
                              "\" at step 2, and another unit at step 1");
}

} // namespace
