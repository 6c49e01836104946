#include "image/virtual_disk_file.h"

#include <cstring>

#include "disk/disk_format.h"
#include "formats/d88.h"
#include "formats/xsa.h"
#include "host/files.h"
#include "services/services.h"

namespace {

// The D88 reader's source: the file from the disk's first byte on.
struct DiskInFile {
    int file = -1;
    long start = 0;
};

int read_disk_bytes(void* state, uint64_t offset, uint8_t* into, size_t bytes) {
    const auto& disk = *static_cast<const DiskInFile*>(state);
    return file_read_all_at(disk.file, into, bytes, disk.start + static_cast<long>(offset)) ? 0
                                                                                            : -1;
}

// The sector size an ID's N gives, the sector records of D88 images counting at most 128 << 7.
int id_sector_bytes(uint8_t n) { return n <= 7 ? 128 << n : 0; }

// The geometry of a D88 disk as its tracks record it: the layout DOS numbers by, with the size
// of the first sector recorded.
DiskGeometry d88_geometry(const D88Layout& layout) {
    DiskGeometry geometry;
    geometry.heads = layout.heads;
    geometry.sectors_per_track = layout.sectors_per_track;
    geometry.sectors =
        static_cast<long>(layout.cylinders) * layout.heads * layout.sectors_per_track;
    for (const std::vector<D88SectorEntry>& track : layout.tracks) {
        if (!track.empty()) {
            geometry.sector_bytes = id_sector_bytes(track.front().id[3]);
            break;
        }
    }
    return geometry;
}

// Fills the table of the disk in hand: where in the file each logical sector's data lies.
void take_sectors(VirtualDiskFile& image, const D88Layout& layout) {
    constexpr uint8_t n_512 = 2;
    int per_track = layout.sectors_per_track;
    int heads = layout.heads;
    for (int s = 0; s < image.disk_sectors; ++s) {
        image.sector_data[s] = -1;
        if (per_track < 1) {
            continue;
        }
        int cylinder = s / (per_track * heads);
        int head = s / per_track % heads;
        if (cylinder > 0xFF) {
            continue;
        }
        uint8_t id[4] = {static_cast<uint8_t>(cylinder), static_cast<uint8_t>(head),
                         static_cast<uint8_t>(s % per_track + 1), n_512};
        const D88SectorEntry* sector = d88_find_mfm_sector(layout, cylinder, head, id);
        if (sector != nullptr && d88_status_reads_good(sector->status) &&
            sector->stored_bytes >= sector_bytes) {
            image.sector_data[s] = image.disk_start + static_cast<long>(sector->data_offset);
        }
    }
}

// The bytes of the logical sectors from `offset` on, up to `bytes`, that one read of the file
// gives: the rest of one sector. Its place in the file, or -1 where there is none.
long d88_piece(VirtualDiskFile& image, long offset, long* piece) {
    long disk_bytes = static_cast<long>(image.disk_sectors) * sector_bytes;
    if (disk_bytes <= 0) {
        return -1;
    }
    std::string problem;
    if (virtual_disk_take(image, static_cast<int>(offset / disk_bytes), problem) != VDISK_TAKEN) {
        return -1;
    }
    long in_disk = offset % disk_bytes;
    long within = in_disk % sector_bytes;
    long data = image.sector_data[in_disk / sector_bytes];
    if (data < 0) {
        return -1;
    }
    *piece = sector_bytes - within;
    return data + within;
}

// Reads `bytes` logical bytes at `offset` of a D88 image, sector by sector. The number read:
// fewer than asked where a disk or sector cannot give them; -1 when a read of the file fails.
long d88_read(VirtualDiskFile& image, uint8_t* buffer, long bytes, long offset) {
    long done = 0;
    while (done < bytes) {
        long piece = 0;
        long at = d88_piece(image, offset + done, &piece);
        if (at < 0) {
            break;
        }
        if (piece > bytes - done) {
            piece = bytes - done;
        }
        long got = file_read_at(image.file, buffer + done, static_cast<size_t>(piece), at);
        if (got < 0) {
            return -1;
        }
        done += got;
        if (got < piece) {
            break;
        }
    }
    return done;
}

// Reads `bytes` bytes at `offset` of an unpacked XSA image. The number read: fewer than asked
// at the image's end.
long unpacked_read(const VirtualDiskFile& image, void* buffer, long bytes, long offset) {
    if (offset < 0 || bytes < 0 || offset >= image.length) {
        return 0;
    }
    long got = bytes < image.length - offset ? bytes : image.length - offset;
    std::memcpy(buffer, image.unpacked + offset, static_cast<size_t>(got));
    return got;
}

} // namespace

void virtual_disk_begin(VirtualDiskFile& image, int file, int disk_sectors) {
    image = VirtualDiskFile{};
    image.file = file;
    image.length = file_length(file);
    image.disk_sectors = disk_sectors;
    if (image.length >= static_cast<long>(sizeof xsa_magic)) {
        uint8_t head[d88_head_bytes] = {};
        long got = file_read_at(file, head, sizeof head, 0);
        image.d88 = got > 0 && d88_header_says(head, static_cast<size_t>(got));
        image.xsa = !image.d88 && got > 0 && xsa_header_says(head, static_cast<size_t>(got));
    }
}

VirtualDiskTake virtual_disk_take(VirtualDiskFile& image, int disk, std::string& problem) {
    if (disk == image.disk) {
        return VDISK_TAKEN;
    }
    if (image.sector_data == nullptr) {
        size_t table = static_cast<size_t>(image.disk_sectors) * sizeof(long);
        image.sector_data = static_cast<long*>(heap_alloc(table));
        if (image.sector_data == nullptr) {
            return VDISK_NO_MEMORY;
        }
    }
    // The disks are found one after another: from the one in hand when it comes before.
    int index = 0;
    long start = 0;
    if (image.disk >= 0 && image.disk < disk) {
        index = image.disk + 1;
        start = image.disk_start + image.disk_bytes;
    }
    image.disk = -1;
    D88Layout layout;
    for (;; ++index) {
        if (start >= image.length) {
            return VDISK_PAST_END;
        }
        DiskInFile in_file{image.file, start};
        D88Source source{read_disk_bytes, &in_file, static_cast<uint64_t>(image.length - start)};
        if (d88_parse(source, layout, problem) != 0) {
            if (index > 0) {
                problem = "disk " + std::to_string(index + 1) + ": " + problem;
            }
            return VDISK_DAMAGED;
        }
        if (index == disk) {
            break;
        }
        start += static_cast<long>(layout.disk_bytes);
    }
    image.disk = disk;
    image.disk_start = start;
    image.disk_bytes = static_cast<long>(layout.disk_bytes);
    image.geometry = d88_geometry(layout);
    take_sectors(image, layout);
    return VDISK_TAKEN;
}

int virtual_disk_first_unsound(const VirtualDiskFile& image) {
    if (image.disk < 0) {
        return 0;
    }
    for (int s = 0; s < image.disk_sectors; ++s) {
        if (image.sector_data[s] < 0) {
            return s;
        }
    }
    return -1;
}

long virtual_disk_read(VirtualDiskFile& image, void* buffer, long bytes) {
    if (image.unpacked != nullptr) {
        long got = unpacked_read(image, buffer, bytes, image.position);
        image.position += got;
        return got;
    }
    if (!image.d88) {
        return file_read(image.file, buffer, static_cast<size_t>(bytes));
    }
    long got = d88_read(image, static_cast<uint8_t*>(buffer), bytes, image.position);
    if (got > 0) {
        image.position += got;
    }
    return got;
}

long virtual_disk_read_at(VirtualDiskFile& image, void* buffer, long bytes, long offset) {
    if (image.unpacked != nullptr) {
        return unpacked_read(image, buffer, bytes, offset);
    }
    if (!image.d88) {
        return file_read_at(image.file, buffer, static_cast<size_t>(bytes), offset);
    }
    return d88_read(image, static_cast<uint8_t*>(buffer), bytes, offset);
}

void virtual_disk_end(VirtualDiskFile& image) {
    heap_free(image.sector_data);
    image.sector_data = nullptr;
    heap_free(image.unpacked);
    image.unpacked = nullptr;
    file_close(image.file);
    image.file = -1;
}
