// The XSA image as a disk: the compressed form of a raw sector image (formats/xsa.h), unpacked
// whole into memory when it is opened, its geometry then told by the unpacked image's size as a
// raw image's is, and its sectors read from memory in the raw layout. Nothing writes XSA: the
// disk is write protected, so a write is refused as on a disk whose tab is set, and the file is
// never changed.

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "formats/xsa.h"
#include "host/whole_io.h"
#include "machine/disks/disk_kind.h"
#include "machine/disks/image_file.h"
#include "machine/disks/raw_layout.h"

namespace {

class XsaImage : public ImageFile {
  public:
    using ImageFile::ImageFile;

    std::string describe() const override {
        const char* format = raw_format_name(*this);
        return format != nullptr
                   ? std::string("XSA image, ") + format
                   : "XSA image, " + std::to_string(sectors_per_track) + " sectors a track";
    }

    AttemptStatus read_track(int cylinder, int head, TrackRecord& track) override {
        track.sectors.clear();
        if (!raw_track_held(*this, cylinder, head)) {
            return attempt_status(Condition::good);
        }
        raw_track_ids(*this, cylinder, head, track);
        for (SectorRecord& sector : track.sectors) {
            sector.data.assign(raw_sector_bytes, 0);
            if (!copy_out(raw_sector_offset(*this, cylinder, head, sector.id[2]),
                          sector.data.data(), raw_sector_bytes)) {
                return failure_status(EIO, false);
            }
        }
        return attempt_status(Condition::good);
    }

    // The disk is write protected, so the controller sends it no write; one that came would
    // find a read-only file system.
    int write_sectors(int, int, const TrackRecord&, const int[], int, size_t) override {
        return EROFS;
    }

    bool move_run(const RunPart parts[], int count, Density density, uint8_t* buffer, size_t bytes,
                  bool writing) override {
        long long offset = raw_run_offset(*this, parts, count, density, bytes);
        if (writing || offset < 0) {
            return false;
        }
        size_t total = 0;
        for (int i = 0; i < count; ++i) {
            total += static_cast<size_t>(parts[i].count) * bytes;
        }
        return copy_out(static_cast<uint64_t>(offset), buffer, total);
    }

    // Whatever the file's own permissions, the disk is never written.
    DiskLook look() override {
        DiskLook seen = ImageFile::look();
        writable = false;
        return seen;
    }

    void put_away() override {
        ImageFile::put_away();
        image.clear();
        image.shrink_to_fit();
    }

    std::vector<uint8_t> image; // the unpacked image

  private:
    bool copy_out(uint64_t offset, uint8_t* into, size_t bytes) const {
        if (offset > image.size() || bytes > image.size() - offset) {
            return false;
        }
        std::memcpy(into, image.data() + offset, bytes);
        return true;
    }
};

int read_file_bytes(void* state, uint64_t offset, uint8_t* into, size_t bytes) {
    int fd = *static_cast<const int*>(state);
    return read_fully(fd, into, bytes, static_cast<long long>(offset)) == static_cast<long>(bytes)
               ? 0
               : -1;
}

bool recognises(const FoundDisk& found) {
    return found.fd >= 0 && xsa_header_says(found.head, found.head_size);
}

// Unpacks the file; its geometry is that of a raw image of the unpacked size (or the one the
// description gives). The disk, or nullptr with error.
std::unique_ptr<Disk> open(FoundDisk& found, const RawGeometry& geometry, DiskUse,
                           std::string& error) {
    int fd = found.fd;
    XsaSource source{read_file_bytes, &fd, static_cast<uint64_t>(found.node.st_size)};
    auto disk = std::make_unique<XsaImage>(found);
    XsaHeader header;
    std::string problem;
    if (xsa_read_header(source, header, problem) != 0) {
        error = xsa_unusable_words + problem;
        return nullptr;
    }
    disk->image.assign(header.image_bytes, 0);
    if (xsa_unpack(source, header, disk->image.data(), problem) != 0) {
        error = xsa_unusable_words + problem;
        return nullptr;
    }
    const uint8_t* first_sectors = disk->image.size() >= 513 ? disk->image.data() : nullptr;
    if (raw_geometry_choose(disk->image.size(), geometry, false, first_sectors, *disk, problem) !=
        0) {
        error = "is an XSA image that " + problem;
        return nullptr;
    }
    disk->geometry = geometry;
    disk->writable = false;
    return disk;
}

} // namespace

// Listed where disks are opened (disk_open.cpp).
extern const DiskKind xsa_image_kind = {recognises, open};
