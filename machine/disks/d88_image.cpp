// The D88 image as a disk: its header and every track and sector header are checked when it is
// opened (formats/d88.h), the file read once through the pages its runs later move through; a
// track's sectors are read when an attempt first needs them, their D88 fields (density byte,
// deleted mark, status byte) turned into the conditions of a sector's record here. Each sector's
// data follows its 16-byte header in the file, which also records the sector's status and deleted
// mark, and the header's write-protect flag protects the disk.

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/uio.h>
#include <utility>

#include "formats/d88.h"
#include "formats/msx_formats.h"
#include "host/little_endian.h"
#include "host/whole_io.h"
#include "machine/disks/disk_kind.h"
#include "machine/disks/image_file.h"
#include "machine/disks/pc98_statuses.h"

namespace {

// A D88 run as the file holds it: each sector's data, with the 16-byte header of every sector
// after the first between them. A run that fits is moved through one contiguous piece, which the
// kernel copies in one go as it does a raw image's run, instead of twice as many small pieces.
constexpr size_t d88_staging_bytes = 64 * 1024;
alignas(64) uint8_t d88_staging[d88_staging_bytes];

// The D88 status byte as the conditions of a sector's record: a DISK-BIOS status. 10h, the
// deleted mark's, reads as good.
void take_status(uint8_t status, SectorRecord& sector) {
    switch (pc98_condition(status)) {
    case Condition::good:
        break;
    case Condition::deleted_data:
        sector.deleted = true;
        break;
    case Condition::id_crc_error:
        sector.id_crc_error = true;
        break;
    case Condition::data_crc_error:
        sector.data_crc_error = true;
        break;
    case Condition::no_data_mark:
        sector.no_data_mark = true;
        break;
    default:
        sector.failure = pc98_condition(status);
        break;
    }
}

class D88Image : public ImageFile {
  public:
    using ImageFile::ImageFile;

    // "D88 image, 2D 9 sector": the MSX format of the geometry its tracks give, else the
    // header's media type.
    std::string describe() const override {
        if (two_hd) {
            return "D88 image, 2HD";
        }
        if (const MsxFormat* format = msx_format_of_geometry(cylinders, heads, sectors_per_track)) {
            return std::string("D88 image, ") + format->name;
        }
        if (media == d88_media_2d || media == d88_media_2dd) {
            return media == d88_media_2d ? "D88 image, 2D" : "D88 image, 2DD";
        }
        return "D88 image";
    }

    // The track's sectors as its headers record them, each with the data the file stores for
    // it, clipped to its size and padded with zeros to it.
    AttemptStatus read_track(int cylinder, int head, TrackRecord& track) override {
        track.sectors.clear();
        const std::vector<D88SectorEntry>* sectors = sectors_of(cylinder, head);
        if (sectors == nullptr) {
            return attempt_status(Condition::good);
        }
        track.sectors.reserve(sectors->size());
        for (const D88SectorEntry& entry : *sectors) {
            SectorRecord& record = track.sectors.emplace_back();
            std::memcpy(record.id, entry.id, 4);
            record.density = entry.fm ? DENSITY_FM : DENSITY_MFM;
            record.deleted = entry.deleted;
            take_status(entry.status, record);
            size_t size = entry.id[3] <= 7 ? size_t{128} << entry.id[3] : entry.stored_bytes;
            size_t stored = entry.stored_bytes < size ? entry.stored_bytes : size;
            record.data.assign(size, 0);
            if (stored > 0) {
                if (int error = read_at(entry.data_offset, record.data.data(), stored)) {
                    return failure_status(error, false);
                }
            }
        }
        return attempt_status(Condition::good);
    }

    // Each sector's data goes where the file stores it (what lies beyond what it stores is
    // dropped); its header keeps its state, so a damaged or deleted sector is made sound there
    // too: the deleted mark is the header's byte 07h, the status 08h.
    int write_sectors(int cylinder, int head, const TrackRecord& track, const int which[],
                      int count, size_t bytes) override {
        std::vector<D88SectorEntry>* sectors = sectors_of(cylinder, head);
        for (int i = 0; i < count; ++i) {
            if (sectors == nullptr || static_cast<size_t>(which[i]) >= sectors->size()) {
                return EIO;
            }
            D88SectorEntry& entry = (*sectors)[static_cast<size_t>(which[i])];
            size_t stored = bytes < entry.stored_bytes ? bytes : entry.stored_bytes;
            const uint8_t* data = track.sectors[static_cast<size_t>(which[i])].data.data();
            if (int error = write_at(entry.data_offset, data, stored)) {
                return error;
            }
            if (entry.status != 0 || entry.deleted) {
                entry.header[7] = 0;
                entry.header[8] = 0;
                if (int error = write_at(entry.header_offset + 7, entry.header + 7, 2)) {
                    return error;
                }
                entry.status = 0;
                entry.deleted = false;
            }
        }
        return 0;
    }

    // One host call for a run: the sectors' data from or into buffer, and the header of every
    // sector after the first, written as the file holds it or read into scratch.
    bool move_run(const RunPart parts[], int count, Density density, uint8_t* buffer, size_t bytes,
                  bool writing) override {
        D88SectorEntry* sectors[max_run_sectors] = {};
        int total = run_sectors(parts, count, density, bytes, sectors);
        if (total <= 0) {
            return false;
        }
        if (writing) {
            forget_run_tracks(parts, count);
        }
        size_t staged = static_cast<size_t>(total) * (bytes + d88_sector_header_bytes) -
                        d88_sector_header_bytes;
        if (staged <= d88_staging_bytes) {
            return move_staged(sectors, total, buffer, bytes, staged, writing) == 0;
        }
        constexpr int most_pieces = 2 * max_run_sectors;
        iovec pieces[most_pieces];
        uint8_t scratch[d88_sector_header_bytes];
        int used = 0;
        size_t moved = 0;
        for (int i = 0; i < total; ++i) {
            if (i > 0) {
                void* header = writing ? static_cast<void*>(sectors[i]->header) : scratch;
                pieces[used++] = {header, d88_sector_header_bytes};
                moved += d88_sector_header_bytes;
            }
            pieces[used++] = {buffer + bytes * static_cast<size_t>(i), bytes};
            moved += bytes;
        }
        return transfer(pieces, used, moved, sectors[0]->data_offset, writing) == 0;
    }

    // Its layout goes with it: a disk put away opens again, as it is found then.
    void put_away() override {
        ImageFile::put_away();
        tracks.clear();
        tracks.shrink_to_fit();
    }

    // The disk's sectors as the layout gives them, each with its header as the file holds it:
    // the layout's own tracks, taken over.
    void take_layout(D88Layout& layout) {
        header_protected = layout.write_protected;
        two_hd = layout.two_hd;
        cylinders = layout.cylinders;
        heads = layout.heads;
        sectors_per_track = layout.sectors_per_track;
        tracks = std::move(layout.tracks);
    }

    uint8_t media = 0xFF; // the header's media type; FFh where the file is too short for one

  private:
    std::vector<D88SectorEntry>* sectors_of(int cylinder, int head) {
        size_t slot = static_cast<size_t>(cylinder) * 2 + static_cast<size_t>(head);
        if (cylinder < 0 || head < 0 || head > 1 || slot >= tracks.size()) {
            return nullptr;
        }
        return &tracks[slot];
    }

    // The sectors of a run that one host call can move, in order: each the first of its ID in
    // the density on its track, recorded good with no deleted mark, holding exactly `bytes`
    // bytes, and each following the one before in the file with one sector header between. Their
    // count, or 0 when the run is no such run.
    int run_sectors(const RunPart parts[], int count, Density density, size_t bytes,
                    D88SectorEntry* sectors[]) {
        int total = 0;
        for (int p = 0; p < count; ++p) {
            const RunPart& part = parts[p];
            std::vector<D88SectorEntry>* track = sectors_of(part.cylinder, part.head);
            if (track == nullptr || part.count < 1 || total + part.count > max_run_sectors) {
                return 0;
            }
            uint8_t id[4] = {part.first_id[0], part.first_id[1], part.first_id[2],
                             part.first_id[3]};
            for (int i = 0; i < part.count; ++i) {
                id[2] = static_cast<uint8_t>(part.first_id[2] + i);
                D88SectorEntry* found = nullptr;
                for (D88SectorEntry& sector : *track) {
                    if ((sector.fm ? DENSITY_FM : DENSITY_MFM) == density &&
                        std::memcmp(sector.id, id, 4) == 0) {
                        found = &sector;
                        break;
                    }
                }
                if (found == nullptr || found->status != 0 || found->deleted || found->id[3] > 7 ||
                    (size_t{128} << found->id[3]) != bytes || found->stored_bytes != bytes) {
                    return 0;
                }
                if (total > 0 && found->data_offset != sectors[total - 1]->data_offset + bytes +
                                                           d88_sector_header_bytes) {
                    return 0;
                }
                sectors[total++] = found;
            }
        }
        return total;
    }

    int move_staged(D88SectorEntry* const sectors[], int count, uint8_t* buffer, size_t bytes,
                    size_t staged, bool writing) {
        iovec whole = {d88_staging, staged};
        uint8_t* at = d88_staging;
        if (writing) {
            for (int i = 0; i < count; ++i) {
                if (i > 0) {
                    std::memcpy(at, sectors[i]->header, d88_sector_header_bytes);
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

    std::vector<std::vector<D88SectorEntry>> tracks; // index cylinder * 2 + head, in track order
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
    disk->take_layout(layout);
    if (found.head_size > d88_media_at) {
        disk->media = found.head[d88_media_at];
    }
    return disk;
}

} // namespace

// Listed where disks are opened (disk_open.cpp).
extern const DiskKind d88_image_kind = {recognises, open};
