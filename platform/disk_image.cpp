// Disks as files of the host. An image file is read whole when it is opened and kept in memory
// beside the file; every write goes to the file at once (pwrite) and to the copy, so the file
// always holds what the disk holds. A block device is read and written at each attempt.

#include "platform/disk_image.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct SizeGeometry {
    uint64_t bytes;
    int cylinders;
    int heads;
    int sectors;
};

// clang-format off
constexpr SizeGeometry raw_geometries[] = {
    {737280,  80, 2, 9},  // 2DD, 9 sectors
    {655360,  80, 2, 8},  // 2DD, 8 sectors
    {368640,  80, 1, 9},  // 1DD, 9 sectors
    {327680,  80, 1, 8},  // 1DD, 8 sectors
    {1474560, 80, 2, 18}, // 2HD
};
// clang-format on

constexpr uint64_t two_hd_bytes = 1474560;

// Reads the whole of a file into bytes. 0, or -1 with errno set.
int read_whole(int fd, uint64_t size, std::vector<uint8_t>& bytes) {
    bytes.resize(size);
    uint64_t done = 0;
    while (done < size) {
        ssize_t got = pread(fd, bytes.data() + done, size - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            errno = EIO; // the file got shorter since fstat
            return -1;
        }
        done += static_cast<uint64_t>(got);
    }
    return 0;
}

// Writes all of buffer at offset. 0, or -1.
int write_at(int fd, const uint8_t* buffer, size_t bytes, uint64_t offset) {
    size_t done = 0;
    while (done < bytes) {
        ssize_t put = pwrite(fd, buffer + done, bytes - done, static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return -1;
        }
        done += static_cast<size_t>(put);
    }
    return 0;
}

// Gives the raw layout for a size, or the description's geometry. 0, or -1 with error.
int choose_raw_geometry(uint64_t size, const RawGeometry& geometry, DiskImage& disk,
                        std::string& error) {
    if (geometry.cylinders != 0) {
        uint64_t expected =
            static_cast<uint64_t>(geometry.cylinders) * geometry.heads * geometry.sectors * 512;
        if (expected != size) {
            error = "holds " + std::to_string(size) + " bytes, but the geometry [" +
                    std::to_string(geometry.cylinders) + ", " + std::to_string(geometry.heads) +
                    ", " + std::to_string(geometry.sectors) + "] needs " + std::to_string(expected);
            return -1;
        }
        raw_layout(disk, geometry.cylinders, geometry.heads, geometry.sectors);
        disk.two_hd = size == two_hd_bytes;
        return 0;
    }
    for (const SizeGeometry& known : raw_geometries) {
        if (known.bytes == size) {
            raw_layout(disk, known.cylinders, known.heads, known.sectors);
            disk.two_hd = size == two_hd_bytes;
            return 0;
        }
    }
    error = "holds " + std::to_string(size) +
            " bytes, a size of no known geometry (give geometry = [cylinders, heads, sectors])";
    return -1;
}

} // namespace

void raw_layout(DiskImage& disk, int cylinders, int heads, int sectors) {
    disk.cylinders = cylinders;
    disk.heads = heads;
    disk.sectors_per_track = sectors;
    disk.tracks.assign(static_cast<size_t>(cylinders) * 2, TrackRecord{});
    uint64_t offset = 0;
    for (int c = 0; c < cylinders; ++c) {
        for (int h = 0; h < heads; ++h) {
            TrackRecord& track = disk.tracks[static_cast<size_t>(c) * 2 + h];
            track.sectors.resize(static_cast<size_t>(sectors));
            for (int r = 1; r <= sectors; ++r) {
                SectorRecord& sector = track.sectors[static_cast<size_t>(r - 1)];
                sector.id[0] = static_cast<uint8_t>(c);
                sector.id[1] = static_cast<uint8_t>(h);
                sector.id[2] = static_cast<uint8_t>(r);
                sector.id[3] = 2;
                sector.data_offset = offset;
                sector.stored_bytes = 512;
                offset += 512;
            }
        }
    }
}

int disk_open(const std::string& path, const RawGeometry& geometry, DiskImage& disk,
              std::string& error) {
    disk = DiskImage{};
    disk.path = path;
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    disk.writable = fd >= 0;
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        error = std::string("cannot be opened: ") + std::strerror(errno);
        return -1;
    }
    disk.fd = fd;
    struct stat info = {};
    if (fstat(fd, &info) != 0) {
        error = std::string("cannot be examined: ") + std::strerror(errno);
        disk_close(disk);
        return -1;
    }
    disk.file_device = static_cast<uint64_t>(info.st_dev);
    disk.file_inode = static_cast<uint64_t>(info.st_ino);
    if (S_ISBLK(info.st_mode)) {
        uint64_t size = 0;
        if (ioctl(fd, BLKGETSIZE64, &size) != 0) {
            error =
                std::string("is a block device whose size cannot be read: ") + std::strerror(errno);
            disk_close(disk);
            return -1;
        }
        disk.kind = DISK_DEVICE;
        if (choose_raw_geometry(size, geometry, disk, error) != 0) {
            disk_close(disk);
            return -1;
        }
        return 0;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "is neither a disk image file nor a block device";
        disk_close(disk);
        return -1;
    }
    uint64_t size = static_cast<uint64_t>(info.st_size);
    uint8_t head[0x2B0] = {};
    size_t head_size = size < sizeof head ? static_cast<size_t>(size) : sizeof head;
    ssize_t got = pread(fd, head, head_size, 0);
    if (got < 0 || static_cast<size_t>(got) != head_size) {
        error = std::string("cannot be read: ") + std::strerror(got < 0 ? errno : EIO);
        disk_close(disk);
        return -1;
    }
    if (d88_recognised(path, head, head_size)) {
        if (geometry.cylinders != 0) {
            error = "is a D88 image, which records its own geometry (remove geometry)";
            disk_close(disk);
            return -1;
        }
        // Only the first disk of the file is read; its size is in the header.
        uint64_t disk_size = size;
        if (head_size >= 0x20) {
            uint32_t stated = static_cast<uint32_t>(head[0x1C] | head[0x1D] << 8 |
                                                    head[0x1E] << 16 | head[0x1F] << 24);
            // Never below the fixed header, so that a size too small is told as what it is.
            if (stated < disk_size) {
                disk_size = stated < 0x20 ? 0x20 : stated;
            }
        }
        std::vector<uint8_t> bytes;
        if (read_whole(fd, disk_size, bytes) != 0) {
            error = std::string("cannot be read: ") + std::strerror(errno);
            disk_close(disk);
            return -1;
        }
        std::string problem;
        if (d88_parse(bytes.data(), bytes.size(), disk, problem) != 0) {
            error = "is not a usable D88 image: " + problem;
            disk_close(disk);
            return -1;
        }
        disk.bytes = std::move(bytes);
        disk.path = path;
        disk.fd = fd;
        return 0;
    }
    if (choose_raw_geometry(size, geometry, disk, error) != 0) {
        disk_close(disk);
        return -1;
    }
    if (read_whole(fd, size, disk.bytes) != 0) {
        error = std::string("cannot be read: ") + std::strerror(errno);
        disk_close(disk);
        return -1;
    }
    disk.kind = DISK_RAW;
    return 0;
}

void disk_close(DiskImage& disk) {
    if (disk.fd >= 0) {
        close(disk.fd);
    }
    disk.fd = -1;
}

size_t sector_size(const SectorRecord& sector) {
    return sector.id[3] <= 7 ? size_t{128} << sector.id[3] : sector.stored_bytes;
}

long disk_read_data(const DiskImage& disk, const SectorRecord& sector, uint8_t* buffer,
                    size_t bytes) {
    size_t size = sector_size(sector);
    size_t count = bytes < size ? bytes : size;
    size_t stored = count < sector.stored_bytes ? count : sector.stored_bytes;
    if (disk.kind == DISK_DEVICE) {
        size_t done = 0;
        while (done < stored) {
            ssize_t got = pread(disk.fd, buffer + done, stored - done,
                                static_cast<off_t>(sector.data_offset + done));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return -1;
            }
            done += static_cast<size_t>(got);
        }
    } else if (stored > 0) {
        std::memcpy(buffer, disk.bytes.data() + sector.data_offset, stored);
    }
    if (count > stored) {
        std::memset(buffer + stored, 0, count - stored);
    }
    return static_cast<long>(count);
}

int disk_write_data(DiskImage& disk, const SectorRecord& sector, const uint8_t* buffer,
                    size_t bytes) {
    size_t size = sector_size(sector);
    size_t count = bytes < size ? bytes : size;
    if (count > sector.stored_bytes) {
        count = sector.stored_bytes;
    }
    if (write_at(disk.fd, buffer, count, sector.data_offset) != 0) {
        return -1;
    }
    if (disk.kind != DISK_DEVICE && count > 0) {
        std::memcpy(disk.bytes.data() + sector.data_offset, buffer, count);
    }
    return 0;
}

int disk_mark_sector_good(DiskImage& disk, SectorRecord& sector) {
    if (sector.status == 0 && !sector.deleted) {
        return 0;
    }
    sector.status = 0;
    sector.deleted = false;
    if (disk.kind != DISK_D88) {
        return 0;
    }
    // The deleted mark is byte 07h of the D88 sector header, the status byte 08h.
    const uint8_t good[2] = {0, 0};
    if (write_at(disk.fd, good, 2, sector.header_offset + 7) != 0) {
        return -1;
    }
    disk.bytes[sector.header_offset + 7] = 0;
    disk.bytes[sector.header_offset + 8] = 0;
    return 0;
}
