// The raw sector image: every sector of every track one after another, 512 bytes each, with no
// header. Its geometry is told by its size and, for a size of two formats, its first sectors
// (or given by the description); a track's record is
// read from the file when an attempt first needs it, and a run of sectors moves straight
// between the file and the buffer in one host call, without records.

#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <vector>

#include "formats/msx_formats.h"
#include "machine/disks/disk_kind.h"
#include "machine/disks/image_file.h"
#include "machine/disks/raw_layout.h"

namespace {

class RawImage : public ImageFile {
  public:
    using ImageFile::ImageFile;

    // "raw image, 2D 9 sector": the MSX format of its geometry, else its sectors a track.
    std::string describe() const override {
        if (const char* format = raw_format_name(*this)) {
            return std::string("raw image, ") + format;
        }
        return "raw image, " + std::to_string(sectors_per_track) + " sectors a track";
    }

    // The track's sectors from the file, read into their records with one host call.
    AttemptStatus read_track(int cylinder, int head, TrackRecord& track) override {
        track.sectors.clear();
        if (!raw_track_held(*this, cylinder, head)) {
            return attempt_status(Condition::good);
        }
        raw_track_ids(*this, cylinder, head, track);
        std::vector<iovec> pieces;
        for (SectorRecord& sector : track.sectors) {
            sector.data.resize(raw_sector_bytes);
            pieces.push_back({sector.data.data(), raw_sector_bytes});
        }
        if (int error = transfer(pieces.data(), static_cast<int>(pieces.size()),
                                 pieces.size() * raw_sector_bytes,
                                 raw_sector_offset(*this, cylinder, head, 1), false)) {
            return failure_status(error, false);
        }
        return attempt_status(Condition::good);
    }

    int write_sectors(int cylinder, int head, const TrackRecord& track, const int which[],
                      int count, size_t bytes) override {
        for (int i = 0; i < count; ++i) {
            const SectorRecord& sector = track.sectors[static_cast<size_t>(which[i])];
            iovec piece = {const_cast<uint8_t*>(sector.data.data()), bytes};
            if (int error =
                    transfer(&piece, 1, bytes,
                             raw_sector_offset(*this, cylinder, head, sector.id[2]), true)) {
                return error;
            }
        }
        return 0;
    }

    // The run is one piece of the file, which the kernel copies in one go.
    bool move_run(const RunPart parts[], int count, Density density, uint8_t* buffer, size_t bytes,
                  bool writing) override {
        long long offset = raw_run_offset(*this, parts, count, density, bytes);
        if (offset < 0) {
            return false;
        }
        size_t total = 0;
        for (int i = 0; i < count; ++i) {
            total += static_cast<size_t>(parts[i].count) * bytes;
        }
        if (writing) {
            forget_run_tracks(parts, count);
        }
        iovec whole = {buffer, total};
        return transfer(&whole, 1, total, static_cast<uint64_t>(offset), writing) == 0;
    }
};

bool recognises(const FoundDisk& found) { return found.fd >= 0 && S_ISREG(found.node.st_mode); }

std::unique_ptr<Disk> open(FoundDisk& found, const RawGeometry& geometry, DiskUse,
                           std::string& error) {
    auto disk = std::make_unique<RawImage>(found);
    // The boot sector and the first byte of the FAT, where a size is two formats.
    const uint8_t* first_sectors = found.head_size > msx_sector_bytes ? found.head : nullptr;
    if (raw_geometry_choose(static_cast<uint64_t>(found.node.st_size), geometry, false,
                            first_sectors, *disk, error) != 0) {
        return nullptr;
    }
    disk->geometry = geometry;
    return disk;
}

} // namespace

// Listed where disks are opened (disk_open.cpp).
extern const DiskKind raw_image_kind = {recognises, open};
