// A flux capture as a disk (an SCP file, a KryoFlux stream set, an HFE bitstream): loading reads
// its headers only, and a track is decoded from every revolution the first time an attempt
// reaches it, once in a run; only that track's flux is held meanwhile. The decoded sectors keep
// what their revolutions gave (sound, a data CRC error with the majority of the copies, or no
// data mark), so the BIOSes and DOS meet them as they would on the disk itself. A capture is a
// record of a disk, not the disk: every write is refused as write protected.

#include <cerrno>
#include <cstring>

#include "machine/decoded_track.h"
#include "machine/disk_kind.h"
#include "machine/flux/flux_capture.h"
#include "machine/flux/track_decoder.h"
#include "machine/status_codes.h"

namespace {

class FluxImage : public Disk {
  public:
    explicit FluxImage(const FoundDisk& found) {
        path = found.path;
        file_device = static_cast<uint64_t>(found.node.st_dev);
        file_inode = static_cast<uint64_t>(found.node.st_ino);
        writable = false;
    }
    ~FluxImage() override { close(); }

    // The capture was opened with the disk; the first use learns the sectors a track holds
    // from cylinder 0, for DOS's numbering of the sectors.
    bool ready() override {
        if (sectors_per_track == 0) {
            sectors_per_track = flux_dos_sectors_per_track(track(0, 0));
        }
        return true;
    }

    // The decoded data, as if a file held every decoded sector one after another.
    int read_at(uint64_t offset, uint8_t* buffer, size_t bytes) override {
        if (offset > decoded.size() || bytes > decoded.size() - offset) {
            return EIO;
        }
        std::memcpy(buffer, decoded.data() + offset, bytes);
        return 0;
    }

    int write_at(uint64_t, const uint8_t*, size_t) override { return EROFS; }

    int move_run(SectorRecord* const sectors[], int count, uint8_t* buffer, size_t bytes,
                 bool writing) override {
        if (writing) {
            return EROFS;
        }
        if (count <= 0) {
            return 0;
        }
        return read_at(sectors[0]->data_offset, buffer, bytes * static_cast<size_t>(count));
    }

    TrackRecord* track(int cylinder, int head) override {
        if (cylinder < 0 || head < 0 || head > 1 || !reaches(cylinder)) {
            return nullptr;
        }
        size_t slot = static_cast<size_t>(cylinder) * 2 + static_cast<size_t>(head);
        if (!decoded_slot[slot]) {
            decode(cylinder, head, tracks[slot]);
            decoded_slot[slot] = true;
        }
        return &tracks[slot];
    }

    AttemptStatus find_track(int cylinder, int, bool) override {
        return reaches(cylinder) ? STATUS_GOOD : STATUS_SEEK;
    }

    // True when the capture holds a track of the cylinder.
    bool reaches(int cylinder) const {
        return cylinder >= 0 && static_cast<size_t>(cylinder) < held_cylinder.size() &&
               held_cylinder[static_cast<size_t>(cylinder)];
    }

    void put_away() override {
        close();
        tracks.clear();
        tracks.shrink_to_fit();
        reopen_when_used = true;
    }

    void close() override {
        if (source != nullptr) {
            source->close();
        }
        decoded.clear();
        decoded.shrink_to_fit();
        decoded_slot.clear();
        held_cylinder.clear();
        sectors_per_track = 0;
    }

    std::string describe() const override { return words; }

    DiskLook look() override { return {}; }

    // Takes the capture found at path and sizes the tracks from what it holds. 0, or -1 with
    // reason.
    int open_capture(FoundDisk& found, std::string& reason) {
        source = flux_capture_take(path.c_str(), found.fd, found.head, found.head_size, reason);
        found.fd = -1;
        if (source == nullptr) {
            return -1;
        }
        words = source->describe();
        int held = source->cylinder_count();
        bool two_sided = false;
        held_cylinder.assign(static_cast<size_t>(held), false);
        for (int cylinder = 0; cylinder < held; ++cylinder) {
            bool side0 = source->holds_track(cylinder, 0);
            bool side1 = source->holds_track(cylinder, 1);
            held_cylinder[static_cast<size_t>(cylinder)] = side0 || side1;
            two_sided = two_sided || side1;
        }
        int slots = held > flux_dos_cylinders ? held : flux_dos_cylinders;
        tracks.assign(static_cast<size_t>(slots) * 2, TrackRecord{});
        decoded_slot.assign(tracks.size(), false);
        cylinders = flux_dos_cylinders;
        heads = two_sided ? 2 : 1;
        sectors_per_track = 0;
        return 0;
    }

  private:
    // Decodes a track into its records, its sectors' data appended to `decoded`. A track whose
    // flux cannot be read is one with no sectors, told once.
    void decode(int cylinder, int head, TrackRecord& into) {
        into.sectors.clear();
        std::vector<FluxSector> sectors;
        std::string reason;
        if (decode_source_track(*source, cylinder, head, sectors, reason) == FluxOutcome::damaged) {
            tell_problem_once(" " + reason);
            return;
        }
        decoded_track_records(sectors, into, decoded);
    }

    std::unique_ptr<FluxSource> source;
    std::string words = "flux capture";
    std::vector<uint8_t> decoded;    // the data of every sector decoded so far
    std::vector<bool> decoded_slot;  // per track slot: decoded this run
    std::vector<bool> held_cylinder; // per cylinder: the capture holds a track of it
};

bool recognises(const FoundDisk& found) {
    return found.fd >= 0 &&
           flux_kind_of(found.path.c_str(), found.head, found.head_size) != FluxKind::none;
}

// The capture is taken by its own readers, which check its headers now: a damaged capture is
// refused here, as a damaged image is.
std::unique_ptr<Disk> open(FoundDisk& found, const RawGeometry& geometry, DiskUse,
                           std::string& error) {
    if (geometry.cylinders != 0) {
        error = "is a flux capture, which records its own geometry (remove geometry)";
        return nullptr;
    }
    auto disk = std::make_unique<FluxImage>(found);
    if (disk->open_capture(found, error) != 0) {
        return nullptr;
    }
    return disk;
}

} // namespace

// Listed where disks are opened (disk_open.cpp).
extern const DiskKind flux_image_kind = {recognises, open};
