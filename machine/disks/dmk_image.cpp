// The DMK image as a disk (formats/dmk.h): every track is read and checked when the file is
// opened, so that a damaged file is refused in one line before any command uses it; an attempt
// reads its track's raw bytes again from the file and finds its sectors there as a controller
// would, CRC errors, deleted marks, missing data marks, odd sizes and IDs as the track holds them.
// A write lays the sector's data field anew where the track holds it (FBh, the data, a fresh
// CRC), the rest of the track kept byte for byte; the header's byte 0 protects the disk.

#include <cerrno>
#include <cstring>
#include <map>
#include <sys/stat.h>

#include "formats/dmk.h"
#include "formats/floppy_track.h"
#include "machine/disks/disk_kind.h"
#include "machine/disks/image_file.h"

namespace {

// Where a controller writing a sector whose ID has no data field lays one: after the ID's CRC,
// 22 x 4E and 12 x 00, as a format lays it.
constexpr size_t gap2_bytes = 22;
constexpr size_t sync_gap_bytes = 12;
constexpr uint8_t syncs[track_sync_count] = {track_sync_byte, track_sync_byte, track_sync_byte};

SectorRecord record_of(const DmkSector& sector) {
    SectorRecord record;
    std::memcpy(record.id, sector.id, 4);
    record.density = sector.fm ? DENSITY_FM : DENSITY_MFM;
    record.id_crc_error = sector.id_crc_error;
    record.no_data_mark = sector.no_data_mark;
    record.deleted = sector.deleted;
    record.data_crc_error = sector.data_crc_error;
    record.data = sector.data;
    return record;
}

class DmkImage : public ImageFile {
  public:
    using ImageFile::ImageFile;

    DmkHeader header;

    std::string describe() const override {
        return "DMK image, " + std::to_string(header.tracks) + " cylinders";
    }

    // The track's sectors in the order of its table; none for a track the file does not hold.
    AttemptStatus read_track(int cylinder, int head, TrackRecord& track) override {
        track.sectors.clear();
        std::vector<DmkSector> sectors;
        if (int error = read_sectors(cylinder, head, sectors)) {
            return failure_status(error, false);
        }
        track.sectors.reserve(sectors.size());
        for (const DmkSector& sector : sectors) {
            track.sectors.push_back(record_of(sector));
        }
        return attempt_status(Condition::good);
    }

    // Each sector's data field laid anew in the track's bytes, which go back to the file in one
    // write: the mark FBh, the data, its CRC.
    int write_sectors(int cylinder, int head, const TrackRecord& track, const int which[],
                      int count, size_t) override {
        std::vector<DmkSector> sectors;
        if (int error = read_sectors(cylinder, head, sectors)) {
            return error;
        }
        for (int i = 0; i < count; ++i) {
            size_t index = static_cast<size_t>(which[i]);
            if (index >= sectors.size() || index >= track.sectors.size()) {
                return EIO;
            }
            // The record holds the sector's whole new data (bytes of it from the write).
            const std::vector<uint8_t>& data = track.sectors[index].data;
            if (int error = lay_data_field(sectors, index, data.data(), data.size())) {
                return error;
            }
        }
        return write_at(dmk_track_offset(header, cylinder, head), raw.data(), raw.size());
    }

    bool move_run(const RunPart parts[], int count, Density density, uint8_t* buffer, size_t bytes,
                  bool writing) override {
        return move_run_by_records(parts, count, density, buffer, bytes, writing);
    }

    // Every track read and checked, and the layout DOS numbers sectors by: the header's cylinders
    // and sides, and the most common count of sectors a track (ties go to the larger). 0, or -1
    // with error.
    int check_tracks(std::string& error) {
        header_protected = header.write_protected;
        cylinders = header.tracks;
        heads = header.sides;
        std::map<size_t, int> counts;
        for (int cylinder = 0; cylinder < header.tracks; ++cylinder) {
            for (int side = 0; side < header.sides; ++side) {
                std::vector<DmkSector> sectors;
                if (int failure = read_sectors(cylinder, side, sectors, &error)) {
                    if (error.empty()) {
                        error = std::string("cannot be read: ") + std::strerror(failure);
                    } else {
                        error = dmk_unusable_words +
                                ("track " + std::to_string(cylinder) + " side " +
                                 std::to_string(side) + ": ") +
                                error;
                    }
                    return -1;
                }
                ++counts[sectors.size()];
            }
        }
        int most = 0;
        for (const auto& [sectors, tracks] : counts) {
            if (sectors > 0 && tracks >= most) {
                most = tracks;
                sectors_per_track = static_cast<int>(sectors);
            }
        }
        return 0;
    }

  private:
    // The track's raw bytes into raw and its sectors. 0, or the errno (EIO for a track that does
    // not read as DMK, with problem saying why where asked); no sectors for a track the file
    // does not hold.
    int read_sectors(int cylinder, int head, std::vector<DmkSector>& sectors,
                     std::string* problem = nullptr) {
        sectors.clear();
        raw.clear();
        if (cylinder < 0 || cylinder >= header.tracks || head < 0 || head >= header.sides) {
            return 0;
        }
        raw.resize(header.track_bytes);
        if (int error = read_at(dmk_track_offset(header, cylinder, head), raw.data(), raw.size())) {
            return error;
        }
        std::string error;
        if (dmk_read_track(header, raw.data(), sectors, error) != 0) {
            if (problem != nullptr) {
                *problem = error;
            }
            return EIO;
        }
        return 0;
    }

    // Lays sector index's data field with `size` bytes of data into raw: where its mark is, or,
    // for an ID with none, where a controller writes one (never over the next ID). 0, or EIO
    // where the field does not fit the track or the sector is in FM (which MSX disks never use).
    int lay_data_field(const std::vector<DmkSector>& sectors, size_t index, const uint8_t* data,
                       size_t size) {
        const DmkSector& sector = sectors[index];
        if (sector.fm) {
            return EIO;
        }
        size_t mark_at = sector.data_at - 1;
        size_t start = mark_at - 3;
        if (sector.no_data_mark) {
            start = sector.id_at + 7 + gap2_bytes + sync_gap_bytes;
            mark_at = start + 3;
        }
        size_t end = mark_at + 1 + size + 2;
        size_t limit = index + 1 < sectors.size() ? sectors[index + 1].id_at - 3 : raw.size();
        if (end > limit) {
            return EIO;
        }
        if (sector.no_data_mark) {
            std::memset(raw.data() + sector.id_at + 7, 0x4E, gap2_bytes);
            std::memset(raw.data() + sector.id_at + 7 + gap2_bytes, 0x00, sync_gap_bytes);
            std::memcpy(raw.data() + start, syncs, 3);
        }
        raw[mark_at] = track_data_mark;
        if (size > 0) {
            std::memcpy(raw.data() + mark_at + 1, data, size);
        }
        uint16_t crc = track_field_crc(raw.data() + mark_at, size + 1, track_field_crc(syncs, 3));
        raw[end - 2] = static_cast<uint8_t>(crc >> 8);
        raw[end - 1] = static_cast<uint8_t>(crc);
        return 0;
    }

    std::vector<uint8_t> raw; // the bytes of the track read last
};

// By its header alone: a file named .dmk whose header is none is read as the plain image it may
// be, as openMSX reads it.
bool recognises(const FoundDisk& found) {
    return found.fd >= 0 && dmk_header_says(found.head, found.head_size);
}

std::unique_ptr<Disk> open(FoundDisk& found, const RawGeometry& geometry, DiskUse,
                           std::string& error) {
    if (geometry.cylinders != 0) {
        error = "is a DMK image, which records its own geometry (remove geometry)";
        return nullptr;
    }
    uint64_t size = static_cast<uint64_t>(found.node.st_size);
    auto disk = std::make_unique<DmkImage>(found);
    std::string problem;
    if (dmk_read_header(found.head, size, disk->header, problem) != 0) {
        error = dmk_unusable_words + problem;
        return nullptr;
    }
    if (disk->check_tracks(error) != 0) {
        return nullptr;
    }
    return disk;
}

} // namespace

// Listed where disks are opened (disk_open.cpp).
extern const DiskKind dmk_image_kind = {recognises, open};
