// The flux disk over a source of its own: a fake that serves MSX 2DD tracks laid out by the
// product's encoder (one sector of one track unsound in the first reads), counts every read and
// write of each track, and takes a write as a disk would. It shows the rules the flux disk keeps
// for every source: a source whose reads are fresh is read again only after an attempt failed,
// a record of a disk never; a write lays out a whole track, only one whose every sector the read
// gave sound (or was written anew since), and the next read reads back what the source took.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "machine/bios/controller.h"
#include "machine/bios/emulated_pcat_bios.h"
#include "machine/core/machine.h"
#include "machine/disks/flux_disk.h"
#include "machine/disks/pc98_statuses.h"
#include "machine/flux/track_decoder.h"
#include "tests/flux/fixtures/drive_model.h"
#include "tests/flux/fixtures/mfm_track_writer.h"
#include "tests/support/blackbox_machine.h"

namespace {

constexpr int sectors_per_track = 9;
constexpr size_t sector_bytes = 512;
constexpr int cylinders = 3;
constexpr uint64_t revolution_ns = 200'000'000; // 300 rpm

int slot_of(int cylinder, int head) { return cylinder * 2 + head; }

// What the fake did, kept by the test after the disk owns the source.
struct SourceLog {
    std::map<int, int> reads;                        // per track slot
    std::map<int, std::vector<uint32_t>> last_write; // per track slot: the flux it was given
    std::map<int, int> writes;
    int gone_at_read = 0; // this read (1 the first of all) finds the source gone
    int all_reads = 0;
};

// Which sector of which track reads unsound, and in how many of the track's first reads (each
// of two revolutions spoiled); a sector left out of its track altogether.
struct Flaws {
    int slot = -1;
    int record = 0;
    int unsound_reads = 0;
    int missing_record = 0;
};

class FakeSource : public FluxSource {
  public:
    FakeSource(const std::string& image, bool fresh, bool writes, const Flaws& flaws,
               SourceLog& log)
        : image_(image.begin(), image.end()), fresh_(fresh), writes_(writes), flaws_(flaws),
          log_(log) {}

    int cylinder_count() const override { return cylinders; }

    bool holds_track(int cylinder, int head) const override {
        return cylinder >= 0 && cylinder < cylinders && head >= 0 && head <= 1;
    }

    FluxOutcome read_track(int cylinder, int head, const TrackTaker& take,
                           std::string& reason) override {
        const int slot = slot_of(cylinder, head);
        const int earlier = log_.reads[slot]++;
        if (++log_.all_reads == log_.gone_at_read) {
            reason = "the source went away";
            return FluxOutcome::gone;
        }
        auto written = log_.last_write.find(slot);
        if (written != log_.last_write.end()) {
            take.revolution(FluxRevolution{written->second, revolution_ns});
            return FluxOutcome::done;
        }
        TrackLayout layout = layout_from_image(image_, sectors_per_track, cylinder, head);
        for (SectorLayout& sector : layout.sectors) {
            if (slot == flaws_.slot && sector.record == flaws_.record &&
                earlier < flaws_.unsound_reads) {
                sector.spoiled_in = {0, 1};
            }
            sector.without_id = slot == flaws_.slot && sector.record == flaws_.missing_record;
        }
        FluxTrack flux =
            flux_of(time_capture({encode_track(layout, 0), encode_track(layout, 1)}, {}));
        for (const FluxRevolution& revolution : flux.revolutions) {
            take.revolution(revolution);
        }
        return FluxOutcome::done;
    }

    bool fresh_reads() const override { return fresh_; }
    bool takes_writes() const override { return writes_; }

    FluxOutcome write_track(int cylinder, int head, const std::vector<uint32_t>& intervals_ns,
                            std::string&) override {
        const int slot = slot_of(cylinder, head);
        ++log_.writes[slot];
        log_.last_write[slot] = intervals_ns;
        return FluxOutcome::done;
    }

    void close() override {}
    std::string describe() const override { return "fake flux source"; }

  private:
    std::vector<uint8_t> image_;
    bool fresh_;
    bool writes_;
    Flaws flaws_;
    SourceLog& log_;
};

struct Sector {
    AttemptStatus status;
    std::string data;
};

class FluxDiskOverASource : public ::testing::Test {
  protected:
    void TearDown() override { machine_reset(); }

    // Unit 0 holds the flux disk of a fake source over the image.
    void insert(bool fresh, bool writes, const Flaws& flaws = {}) {
        struct stat node = {};
        node.st_mode = S_IFREG;
        Machine record;
        record.units[0].described = true;
        record.units[0].disks = {0};
        record.units[0].disk_index = 0;
        record.units[0].has_first_disk = true;
        record.disks.push_back(flux_disk(
            "fake", node, std::make_unique<FakeSource>(image, fresh, writes, flaws, log)));
        machine_install(std::move(record));
    }

    Sector read(int cylinder, int head, int record) {
        unit_seek(0, cylinder);
        uint8_t id[4] = {static_cast<uint8_t>(cylinder), static_cast<uint8_t>(head),
                         static_cast<uint8_t>(record), 2};
        std::string buffer(sector_bytes, '\xEE');
        size_t moved = 0;
        AttemptStatus status =
            controller_read_sector(0, head, id, DENSITY_MFM,
                                   reinterpret_cast<uint8_t*>(buffer.data()), sector_bytes, &moved);
        buffer.resize(moved);
        return {status, buffer};
    }

    AttemptStatus write(int cylinder, int head, int record, const std::string& data) {
        unit_seek(0, cylinder);
        uint8_t id[4] = {static_cast<uint8_t>(cylinder), static_cast<uint8_t>(head),
                         static_cast<uint8_t>(record), 2};
        return controller_write_sector(0, head, id, DENSITY_MFM,
                                       reinterpret_cast<const uint8_t*>(data.data()), data.size());
    }

    std::string original(int cylinder, int head, int record) const {
        size_t sector = static_cast<size_t>(slot_of(cylinder, head) * sectors_per_track) +
                        static_cast<size_t>(record - 1);
        return image.substr(sector * sector_bytes, sector_bytes);
    }

    // The sectors of the flux the source was last given for a track, decoded as a disk that
    // took it would give them back.
    std::vector<FluxSector> written_sectors(int slot) {
        return decode_flux_track(FluxTrack{{FluxRevolution{log.last_write[slot], revolution_ns}}});
    }

    std::string image = patterned_disk(sectors_per_track, 5)
                            .substr(0, size_t{cylinders} * 2 * sectors_per_track * sector_bytes);
    SourceLog log;
};

// Sector 5 of track 1.0 reads unsound in the track's first two reads.
const Flaws weak_sector = {slot_of(1, 0), 5, 2, 0};

TEST_F(FluxDiskOverASource, AFreshSourceIsReadAgainOnlyAfterAFailedAttempt) {
    insert(true, false, weak_sector);
    EXPECT_EQ(pc98_status(read(1, 0, 5).status), 0xB0);
    EXPECT_EQ(pc98_status(read(1, 0, 5).status), 0xB0);
    Sector third = read(1, 0, 5);
    EXPECT_EQ(pc98_status(third.status), 0) << "the third read of the track gives it sound";
    EXPECT_EQ(third.data, original(1, 0, 5));
    EXPECT_EQ(log.reads[slot_of(1, 0)], 3);
    for (int record = 1; record <= sectors_per_track; ++record) {
        EXPECT_EQ(read(1, 0, record).data, original(1, 0, record));
    }
    EXPECT_EQ(log.reads[slot_of(1, 0)], 3) << "attempts that succeed read nothing again";
    EXPECT_EQ(read(2, 1, 9).data, original(2, 1, 9));
    EXPECT_EQ(log.reads[slot_of(2, 1)], 1);
}

TEST_F(FluxDiskOverASource, ARecordOfADiskIsReadOnceWhateverFails) {
    insert(false, false, weak_sector);
    for (int attempt = 0; attempt < 4; ++attempt) {
        EXPECT_EQ(pc98_status(read(1, 0, 5).status), 0xB0);
    }
    EXPECT_EQ(log.reads[slot_of(1, 0)], 1);
}

TEST_F(FluxDiskOverASource, ASourceThatGoesAwayIsNotAskedAgain) {
    log.gone_at_read = 2; // the first is track 0.0's, read when the disk is first used
    insert(true, false);
    testing::internal::CaptureStderr();
    EXPECT_EQ(pc98_status(read(1, 0, 1).status), 0x60);
    EXPECT_EQ(pc98_status(read(2, 0, 1).status), 0x60);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "quillet: fake: the source went away\n");
    EXPECT_EQ(log.all_reads, 2);
}

// Sector 5 of track 1.0 never reads sound: no other sector's write may lay the track out again
// (sector 5 would go down as sound with guessed data); sector 5's own write replaces it, and
// from then on the track's writes go.
TEST_F(FluxDiskOverASource, ATrackIsWrittenOnlyWhenEverySectorOfItIsKnown) {
    insert(true, true, {slot_of(1, 0), 5, 1000, 0});
    const std::string first(sector_bytes, 'A');
    EXPECT_FALSE(attempt_ok(write(1, 0, 3, first)));
    EXPECT_EQ(log.writes[slot_of(1, 0)], 0);
    const int reads = log.reads[slot_of(1, 0)];
    EXPECT_FALSE(attempt_ok(write(1, 0, 3, first)));
    EXPECT_EQ(log.reads[slot_of(1, 0)], reads + 1) << "the failed write has the track read again";

    const std::string fifth(sector_bytes, 'E');
    ASSERT_EQ(pc98_status(write(1, 0, 5, fifth)), 0);
    ASSERT_EQ(log.writes[slot_of(1, 0)], 1);
    const std::string third(sector_bytes, 'C');
    ASSERT_EQ(pc98_status(write(1, 0, 3, third)), 0);
    EXPECT_EQ(log.writes[slot_of(1, 0)], 2);

    std::vector<FluxSector> sectors = written_sectors(slot_of(1, 0));
    ASSERT_EQ(sectors.size(), size_t{sectors_per_track});
    for (const FluxSector& sector : sectors) {
        SCOPED_TRACE(sector.record);
        EXPECT_EQ(sector.status, FluxSectorStatus::sound);
        std::string expected = sector.record == 5   ? fifth
                               : sector.record == 3 ? third
                                                    : original(1, 0, sector.record);
        EXPECT_EQ(std::string(sector.data.begin(), sector.data.end()), expected);
    }
}

TEST_F(FluxDiskOverASource, ATrackMissingASectorOfTheFormatIsNeverWritten) {
    insert(true, true, {slot_of(1, 0), 0, 0, 7});
    EXPECT_FALSE(attempt_ok(write(1, 0, 3, std::string(sector_bytes, 'C'))));
    EXPECT_EQ(pc98_status(write(1, 0, 7, std::string(sector_bytes, 'G'))), 0xC0);
    EXPECT_EQ(log.writes[slot_of(1, 0)], 0);
}

// After a write the track is read again from the source, so a verify reads what it took.
TEST_F(FluxDiskOverASource, AReadAfterAWriteReadsWhatTheSourceTook) {
    insert(true, true);
    const std::string data(sector_bytes, 'W');
    ASSERT_EQ(pc98_status(write(2, 1, 4, data)), 0);
    const int reads = log.reads[slot_of(2, 1)];
    Sector back = read(2, 1, 4);
    EXPECT_EQ(pc98_status(back.status), 0);
    EXPECT_EQ(back.data, data);
    EXPECT_EQ(log.reads[slot_of(2, 1)], reads + 1);
    EXPECT_EQ(read(2, 1, 5).data, original(2, 1, 5));
}

// A run of sectors on one track goes to the source as one write of the track.
TEST_F(FluxDiskOverASource, ARunOfSectorsIsOneWriteOfItsTrack) {
    insert(true, true);
    ASSERT_EQ(pc98_status(read(2, 0, 1).status), 0);
    const std::string data(sectors_per_track * sector_bytes, 'R');
    uint8_t id[4] = {2, 0, 1, 2};
    unit_seek(0, 2);
    ASSERT_TRUE(controller_write_run(0, 0, id, sectors_per_track, DENSITY_MFM,
                                     reinterpret_cast<const uint8_t*>(data.data()), sector_bytes));
    EXPECT_EQ(log.writes[slot_of(2, 0)], 1);
    for (const FluxSector& sector : written_sectors(slot_of(2, 0))) {
        EXPECT_EQ(std::string(sector.data.begin(), sector.data.end()),
                  std::string(sector_bytes, 'R'));
    }
}

TEST_F(FluxDiskOverASource, ASourceThatTakesNoWritesIsWriteProtected) {
    insert(true, false);
    EXPECT_EQ(pc98_status(write(1, 0, 1, std::string(sector_bytes, 'X'))), 0x70);
    EXPECT_TRUE(log.writes.empty());
}

// A drive of 80 tracks with a 40-track disk in it, as a board reads it: its track 2c holds the
// disk's cylinder c, the track between two of them nothing. It counts the tracks read and
// written, and keeps what a write gave it.
class DoubleTrackDrive : public FluxSource {
  public:
    DoubleTrackDrive(const std::string& image, SourceLog& log)
        : image_(image.begin(), image.end()), log_(log) {}

    int cylinder_count() const override { return 2 * cylinders; }
    bool holds_track(int track, int head) const override {
        return track >= 0 && track < 2 * cylinders && head >= 0 && head <= 1;
    }

    FluxOutcome read_track(int track, int head, const TrackTaker& take, std::string&) override {
        const int slot = slot_of(track, head);
        ++log_.reads[slot];
        auto written = log_.last_write.find(slot);
        if (written != log_.last_write.end()) {
            take.revolution(FluxRevolution{written->second, revolution_ns});
            return FluxOutcome::done;
        }
        TrackLayout layout;
        if (track % 2 == 0) {
            layout = layout_from_image(image_, sectors_per_track, track / 2, head);
        }
        FluxTrack flux = flux_of(time_capture({encode_track(layout, 0)}, {}));
        for (const FluxRevolution& revolution : flux.revolutions) {
            take.revolution(revolution);
        }
        return FluxOutcome::done;
    }

    bool fresh_reads() const override { return true; }
    bool takes_writes() const override { return true; }

    FluxOutcome write_track(int track, int head, const std::vector<uint32_t>& intervals_ns,
                            std::string&) override {
        ++log_.writes[slot_of(track, head)];
        log_.last_write[slot_of(track, head)] = intervals_ns;
        return FluxOutcome::done;
    }

    void close() override {}
    std::string describe() const override { return "80-track drive"; }

  private:
    std::vector<uint8_t> image_;
    SourceLog& log_;
};

// With step 2 the drive is sent to track 2c for cylinder c, to read and to write: nothing is
// asked of the tracks between.
TEST_F(FluxDiskOverASource, StepTwoReadsAndWritesCylinderCAtTheDrivesTrack2c) {
    Machine record;
    record.units[0].described = true;
    record.units[0].disks = {0};
    record.units[0].disk_index = 0;
    record.units[0].has_first_disk = true;
    record.units[0].step = 2;
    struct stat node = {};
    node.st_mode = S_IFCHR;
    record.disks.push_back(
        flux_disk("drive", node, std::make_unique<DoubleTrackDrive>(image, log)));
    record.disks[0]->track_step = 2;
    machine_install(std::move(record));

    for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
        Sector sector = read(cylinder, 1, 9);
        EXPECT_EQ(pc98_status(sector.status), 0) << cylinder;
        EXPECT_EQ(sector.data, original(cylinder, 1, 9)) << cylinder;
    }
    const std::string data(sector_bytes, 'W');
    EXPECT_EQ(pc98_status(write(1, 1, 4, data)), 0);
    EXPECT_EQ(log.writes, (std::map<int, int>{{slot_of(2, 1), 1}}));
    Sector back = read(1, 1, 4);
    EXPECT_EQ(back.data, data);
    for (const auto& [slot, count] : log.reads) {
        EXPECT_EQ(slot / 2 % 2, 0) << "track " << slot / 2 << " is between the disk's tracks";
    }
    EXPECT_EQ(unit_disk(0)->cylinders, 40) << "an 80-track drive's tracks, counted by two";
}

} // namespace
