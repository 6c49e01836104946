// The rules every kind of disk shares through the controller, shown on a disk of the test's own
// that counts how often each track is read: a track is read at the first attempt that needs it
// and kept; a kind that reads a drive again is read afresh at a retry (an attempt on a track
// whose last attempt failed), as a drive gives each retry a fresh revolution, and a record of a
// disk never; after a write the next read reads the disk again, so that a verify reads what the
// disk took, while the next write goes on from the record written.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "machine/controller.h"
#include "machine/disk.h"
#include "machine/emulated_pc98_bios.h"
#include "machine/machine.h"

namespace {

constexpr int sectors_per_track = 9;
constexpr size_t sector_bytes = 512;

struct ReadLog {
    std::map<int, int> reads;  // per track slot
    std::map<int, int> writes; // per track slot
};

// A 9-sector disk of 4 cylinders whose sector 5 of cylinder 1, head 0 reads with a data CRC
// error in the first `unsound_reads` reads of its track.
class CountingDisk : public Disk {
  public:
    CountingDisk(bool again, int unsound, ReadLog& into)
        : reads_afresh(again), unsound_reads(unsound), log(into) {
        cylinders = 4;
        heads = 2;
        this->sectors_per_track = ::sectors_per_track;
        writable = true;
    }

    bool ready() override { return true; }

    AttemptStatus read_track(int cylinder, int head, TrackRecord& track) override {
        const int slot = cylinder * 2 + head;
        const int earlier = log.reads[slot]++;
        track.sectors.clear();
        for (int r = 1; r <= ::sectors_per_track; ++r) {
            SectorRecord& sector = track.sectors.emplace_back();
            sector.id[0] = static_cast<uint8_t>(cylinder);
            sector.id[1] = static_cast<uint8_t>(head);
            sector.id[2] = static_cast<uint8_t>(r);
            sector.id[3] = 2;
            sector.data.assign(sector_bytes, static_cast<uint8_t>(r));
            sector.data_crc_error = slot == 2 && r == 5 && earlier < unsound_reads;
        }
        return attempt_status(Condition::good);
    }

    bool reads_again() const override { return reads_afresh; }

    int write_sectors(int cylinder, int head, const TrackRecord&, const int[], int,
                      size_t) override {
        ++log.writes[cylinder * 2 + head];
        return 0;
    }

    bool move_run(const RunPart[], int, Density, uint8_t*, size_t, bool) override { return false; }

    void put_away() override {}
    void close() override {}
    std::string describe() const override { return "counting disk"; }
    DiskLook look() override { return {}; }

  private:
    bool reads_afresh;
    int unsound_reads;
    ReadLog& log;
};

class TrackRecords : public ::testing::Test {
  protected:
    void TearDown() override { machine_reset(); }

    void insert(bool reads_again, int unsound_reads) {
        Machine record;
        record.units[0].described = true;
        record.units[0].disks = {0};
        record.units[0].disk_index = 0;
        record.units[0].has_first_disk = true;
        record.disks.push_back(std::make_unique<CountingDisk>(reads_again, unsound_reads, log));
        machine_install(std::move(record));
    }

    uint8_t read(int cylinder, int head, int r) {
        unit_seek(0, cylinder);
        uint8_t id[4] = {static_cast<uint8_t>(cylinder), static_cast<uint8_t>(head),
                         static_cast<uint8_t>(r), 2};
        uint8_t buffer[sector_bytes] = {};
        size_t moved = 0;
        return pc98_status(
            controller_read_sector(0, head, id, DENSITY_MFM, buffer, sector_bytes, &moved));
    }

    uint8_t write(int cylinder, int head, int r) {
        unit_seek(0, cylinder);
        uint8_t id[4] = {static_cast<uint8_t>(cylinder), static_cast<uint8_t>(head),
                         static_cast<uint8_t>(r), 2};
        uint8_t buffer[sector_bytes] = {};
        return pc98_status(controller_write_sector(0, head, id, DENSITY_MFM, buffer, sector_bytes));
    }

    ReadLog log;
};

TEST_F(TrackRecords, ADriveIsReadAfreshOnlyAtARetry) {
    insert(true, 2);
    EXPECT_EQ(read(1, 0, 1), 0x00);
    EXPECT_EQ(read(1, 0, 2), 0x00);
    EXPECT_EQ(log.reads[2], 1) << "the track is kept for the next attempts";
    EXPECT_EQ(read(1, 0, 5), 0xB0);
    EXPECT_EQ(read(2, 0, 1), 0x00) << "an attempt on another track between them";
    EXPECT_EQ(read(1, 0, 5), 0xB0);
    EXPECT_EQ(log.reads[2], 2) << "the retry read the track afresh";
    EXPECT_EQ(read(1, 0, 5), 0x00) << "the third read gives the sector sound";
    EXPECT_EQ(read(1, 0, 6), 0x00);
    EXPECT_EQ(log.reads[2], 3) << "an attempt after one that succeeded reads nothing afresh";
    EXPECT_EQ(log.reads[4], 1);
}

TEST_F(TrackRecords, ARecordOfADiskIsReadOnce) {
    insert(false, 2);
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_EQ(read(1, 0, 5), 0xB0) << "the same record every time";
    }
    EXPECT_EQ(log.reads[2], 1);
}

TEST_F(TrackRecords, AfterAWriteTheNextReadReadsTheDiskAgain) {
    for (bool reads_again : {true, false}) {
        SCOPED_TRACE(reads_again ? "a drive" : "a record of a disk");
        log = {};
        insert(reads_again, 0);
        EXPECT_EQ(write(3, 1, 4), 0x00);
        EXPECT_EQ(write(3, 1, 5), 0x00);
        EXPECT_EQ(log.reads[7], 1) << "the second write goes on from the record written";
        EXPECT_EQ(log.writes[7], 2);
        EXPECT_EQ(read(3, 1, 4), 0x00);
        EXPECT_EQ(log.reads[7], 2) << "the read reads what the disk took";
        machine_reset();
    }
}

} // namespace
