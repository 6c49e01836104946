// The D88 image as a disk: its header and every track and sector header are checked when it is
// opened (formats/d88.h), the file read once through the pages its runs later move through; the
// sectors' data is read when a service asks for it. Each sector's data follows its 16-byte header
// in the file, which also records the sector's status and deleted mark, and the header's
// write-protect flag protects the disk.

#include <cstring>
#include <sys/stat.h>
#include <sys/uio.h>

#include "formats/d88.h"
#include "host/little_endian.h"
#include "host/whole_io.h"
#include "machine/disk_kind.h"
#include "machine/image_file.h"

namespace {

// A D88 run as the file holds it: each sector's data, with the 16-byte header of every sector
// after the first between them. A run that fits is moved through one contiguous piece, which the
// kernel copies in one go as it does a raw image's run, instead of twice as many small pieces.
constexpr size_t d88_staging_bytes = 64 * 1024;
alignas(64) uint8_t d88_staging[d88_staging_bytes];

class D88Image : public ImageFile {
  public:
    using ImageFile::ImageFile;

    std::string describe() const override { return two_hd ? "D88 image, 2HD" : "D88 image"; }

    uint64_t bytes_between_sectors() const override { return d88_sector_header_bytes; }

    // One host call for a run: the sectors' data from or into buffer, and the header of every
    // sector after the first, written as the file holds it or read into scratch.
    int move_run(SectorRecord* const sectors[], int count, uint8_t* buffer, size_t bytes,
                 bool writing) override {
        if (count <= 0) {
            return 0;
        }
        size_t staged = static_cast<size_t>(count) * (bytes + d88_sector_header_bytes) -
                        d88_sector_header_bytes;
        if (staged <= d88_staging_bytes) {
            return move_staged(sectors, count, buffer, bytes, staged, writing);
        }
        constexpr int most_pieces = 2 * max_run_sectors;
        iovec pieces[most_pieces];
        uint8_t scratch[d88_sector_header_bytes];
        int used = 0;
        size_t total = 0;
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                void* header = writing ? static_cast<void*>(sectors[i]->d88_header) : scratch;
                pieces[used++] = {header, d88_sector_header_bytes};
                total += d88_sector_header_bytes;
            }
            pieces[used++] = {buffer + bytes * static_cast<size_t>(i), bytes};
            total += bytes;
        }
        return transfer(pieces, used, total, sectors[0]->data_offset, writing);
    }

    // The header keeps the sector's state: the deleted mark is its byte 07h, the status 08h.
    int mark_sound(SectorRecord& sector) override {
        if (sector.status == 0 && !sector.deleted) {
            return 0;
        }
        Disk::mark_sound(sector);
        sector.d88_header[7] = 0;
        sector.d88_header[8] = 0;
        return write_at(sector.header_offset + 7, sector.d88_header + 7, 2);
    }

  private:
    int move_staged(SectorRecord* const sectors[], int count, uint8_t* buffer, size_t bytes,
                    size_t staged, bool writing) {
        iovec whole = {d88_staging, staged};
        uint8_t* at = d88_staging;
        if (writing) {
            for (int i = 0; i < count; ++i) {
                if (i > 0) {
                    std::memcpy(at, sectors[i]->d88_header, d88_sector_header_bytes);
                    at += d88_sector_header_bytes;
                }
                std::memcpy(at, buffer + bytes * static_cast<size_t>(i), bytes);
                at += bytes;
            }
            return transfer(&whole, 1, staged, sectors[0]->data_offset, true);
        }
        if (int error = transfer(&whole, 1, staged, sectors[0]->data_offset, false)) {
            return error;
        }
        for (int i = 0; i < count; ++i) {
            std::memcpy(buffer + bytes * static_cast<size_t>(i), at, bytes);
            at += bytes + d88_sector_header_bytes;
        }
        return 0;
    }
};

bool recognises(const FoundDisk& found) {
    return found.fd >= 0 &&
           (d88_name_says(found.path) || d88_header_says(found.head, found.head_size));
}

// The D88 reader's source: the disk's bytes in the file, read through d88_staging one window at
// a time, so that the check of every header reads the file once, in a few large reads, into the
// pages the runs of the copy then move through. A mapping of the file would cost a fault and an
// unmap for each of its pages, and a buffer of the file's size a fault for each of its own.
struct WindowedFile {
    int fd = -1;
    uint64_t size = 0;  // the disk's bytes, from the file's first byte
    uint64_t start = 0; // the file's offset of d88_staging's first byte
    size_t held = 0;    // the bytes of the file d88_staging holds from start
};

int read_windowed(void* state, uint64_t offset, uint8_t* into, size_t bytes) {
    auto& file = *static_cast<WindowedFile*>(state);
    if (offset > file.size || bytes > file.size - offset || bytes > d88_staging_bytes) {
        return -1;
    }
    if (offset < file.start || offset + bytes > file.start + file.held) {
        uint64_t left = file.size - offset;
        size_t window = left < d88_staging_bytes ? static_cast<size_t>(left) : d88_staging_bytes;
        long got = read_fully(file.fd, d88_staging, window, static_cast<long long>(offset));
        if (got < static_cast<long>(bytes)) {
            file.held = 0;
            return -1;
        }
        file.start = offset;
        file.held = static_cast<size_t>(got);
    }
    std::memcpy(into, d88_staging + (offset - file.start), bytes);
    return 0;
}

// The disk's tracks as the layout gives them, each sector with a copy of its header, which a
// write that makes the sector sound changes in the file. Each track of the layout is let go once
// taken, so that the next track's records take the memory it held.
void take_tracks(D88Layout& layout, Disk& disk) {
    disk.header_protected = layout.write_protected;
    disk.two_hd = layout.two_hd;
    disk.cylinders = layout.cylinders;
    disk.heads = layout.heads;
    disk.sectors_per_track = layout.sectors_per_track;
    disk.tracks.assign(layout.tracks.size(), TrackRecord{});
    for (size_t t = 0; t < layout.tracks.size(); ++t) {
        std::vector<SectorRecord>& sectors = disk.tracks[t].sectors;
        sectors.reserve(layout.tracks[t].size());
        for (const D88SectorEntry& entry : layout.tracks[t]) {
            SectorRecord& sector = sectors.emplace_back();
            std::memcpy(sector.id, entry.id, 4);
            sector.density = entry.fm ? DENSITY_FM : DENSITY_MFM;
            sector.deleted = entry.deleted;
            sector.status = entry.status;
            sector.header_offset = entry.header_offset;
            std::memcpy(sector.d88_header, entry.header, d88_sector_header_bytes);
            sector.data_offset = entry.data_offset;
            sector.stored_bytes = entry.stored_bytes;
        }
        std::vector<D88SectorEntry>().swap(layout.tracks[t]);
    }
}

// Only the first disk of the file is taken; its size is in the header. The disk, or nullptr
// with error.
std::unique_ptr<Disk> open(FoundDisk& found, const RawGeometry& geometry, DiskUse,
                           std::string& error) {
    if (geometry.cylinders != 0) {
        error = "is a D88 image, which records its own geometry (remove geometry)";
        return nullptr;
    }
    WindowedFile file;
    file.fd = found.fd;
    auto disk = std::make_unique<D88Image>(found);
    file.size = static_cast<uint64_t>(found.node.st_size);
    if (found.head_size >= d88_fixed_header_bytes) {
        uint32_t stated = le32(found.head + d88_disk_size_at);
        // Never below the fixed header, so that a size too small is told as what it is.
        if (stated < file.size) {
            file.size = stated < d88_fixed_header_bytes ? d88_fixed_header_bytes : stated;
        }
    }
    std::string problem;
    D88Layout layout;
    if (d88_parse({read_windowed, &file, file.size}, layout, problem) != 0) {
        error = d88_unusable_words + problem;
        return nullptr;
    }
    take_tracks(layout, *disk);
    return disk;
}

} // namespace

// Listed where disks are opened (disk_open.cpp).
extern const DiskKind d88_image_kind = {recognises, open};
