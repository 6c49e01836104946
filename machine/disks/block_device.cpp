// Host block devices as disks. See block_device.h for what they promise; block_device_errors.h
// for what their failures mean.

#include "machine/disks/block_device.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "formats/msx_formats.h"
#include "host/process.h"
#include "host/whole_io.h"
#include "machine/disks/block_device_errors.h"
#include "machine/disks/disk_kind.h"
#include "machine/disks/raw_layout.h"

namespace {

// Direct transfers need memory aligned to the logical block; a page covers every device.
constexpr size_t direct_alignment = 4096;

// One buffer for every direct transfer, grown to the largest asked for.
uint8_t* bounce = nullptr;
size_t bounce_bytes = 0;

uint8_t* bounce_of(size_t bytes) {
    if (bytes <= bounce_bytes) {
        return bounce;
    }
    void* grown = nullptr;
    if (posix_memalign(&grown, direct_alignment, bytes) != 0) {
        return nullptr;
    }
    std::free(bounce);
    bounce = static_cast<uint8_t*>(grown);
    bounce_bytes = bytes;
    return bounce;
}

// open(), with the flags for a device: exclusive, direct where the device takes it, and each
// write durable when it returns.
int open_device(const std::string& path, int access, bool& direct) {
    int flags = access | O_EXCL | O_CLOEXEC | O_DSYNC;
    for (;;) {
        int fd = open(path.c_str(), flags | O_DIRECT);
        if (fd >= 0) {
            direct = true;
            return fd;
        }
        if (errno == EINVAL) {
            // A device that takes no direct I/O: through the page cache, emptied at each open.
            fd = open(path.c_str(), flags);
            if (fd >= 0) {
                direct = false;
                posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            }
            return fd;
        }
        if (errno != EINTR) {
            return -1;
        }
        exit_if_interrupted();
    }
}

// The open itself: read-write, else read-only where writing is refused. The floppy driver
// answers the first open after a disk change with ENXIO even when a disk is in, so an ENXIO is
// tried once more. The descriptor, or -1 with errno.
int open_for_use(const std::string& path, bool& writable, bool& direct) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = open_device(path, O_RDWR, direct);
        writable = fd >= 0;
        if (fd < 0 && (errno == EROFS || errno == EACCES || errno == EPERM)) {
            fd = open_device(path, O_RDONLY, direct);
        }
        if (fd >= 0 || errno != ENXIO) {
            return fd;
        }
    }
    return -1;
}

// The name of a group from /etc/group (read by hand: the program is linked statically, where
// the system's name services are not at hand); its number when it is not there.
std::string group_name(gid_t group) {
    std::FILE* groups = std::fopen("/etc/group", "re");
    std::string name = std::to_string(group);
    if (groups == nullptr) {
        return name;
    }
    char line[1024];
    while (std::fgets(line, sizeof line, groups) != nullptr) {
        // name:password:gid:members
        char* first_colon = std::strchr(line, ':');
        char* second_colon = first_colon ? std::strchr(first_colon + 1, ':') : nullptr;
        if (second_colon != nullptr &&
            std::strtoul(second_colon + 1, nullptr, 10) == static_cast<unsigned long>(group) &&
            second_colon[1] != ':') {
            name.assign(line, first_colon);
            break;
        }
    }
    std::fclose(groups);
    return name;
}

std::string permission_problem(const std::string& path) {
    std::string problem = "permission denied";
    struct stat info = {};
    if (stat(path.c_str(), &info) == 0) {
        problem += " (the device belongs to group " + group_name(info.st_gid) +
                   "; add yourself to it, or run as a user who may use it)";
    }
    return problem;
}

std::string problem_of(int error, const std::string& path) {
    switch (host_error_kind(error, false)) {
    case HOST_NO_MEDIUM:
        return "no disk in the drive";
    case HOST_IN_USE:
        return "in use (mounted, or opened by another program)";
    case HOST_NO_DEVICE:
        return "no such device";
    case HOST_PERMISSION:
        return permission_problem(path);
    default:
        return std::strerror(error);
    }
}

// The maker and model that sysfs gives for the device with this number (a SCSI or USB disk, or
// a partition of one: the disk's), as "VENDOR MODEL"; empty when it gives none (the floppy
// controller's drives, loop devices).
std::string vendor_and_model(dev_t device) {
    std::string block =
        "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    for (const char* above : {"/device/", "/../device/"}) {
        std::string words;
        for (const char* file : {"vendor", "model"}) {
            std::ifstream in(block + above + file);
            std::string word;
            while (in >> word) {
                words += (words.empty() ? "" : " ") + word;
            }
        }
        if (!words.empty()) {
            return words;
        }
    }
    return "";
}

// A plain open for a look: read-only and not exclusive. The floppy driver's ENXIO after a disk
// change is tried once more, as open_for_use does. The descriptor, or -1 with errno.
int open_to_look(const std::string& path) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        while (fd < 0 && errno == EINTR) {
            exit_if_interrupted();
            fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        }
        if (fd >= 0 || errno != ENXIO) {
            return fd;
        }
    }
    return -1;
}

// True when another program holds the device exclusively, or it is mounted: an exclusive open,
// without the wait for the medium, closed at once.
bool held_by_another(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_EXCL | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR) {
        exit_if_interrupted();
        fd = open(path.c_str(), O_RDONLY | O_EXCL | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == EBUSY;
}

// True when the device refuses an open for writing as read-only (EROFS): the floppy driver tells
// a write-protected disk only so, at the open, while BLKROGET says the device may be written. The
// open is neither exclusive nor kept, so the drive is not taken.
bool refuses_write_open(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    while (fd < 0 && errno == EINTR) {
        exit_if_interrupted();
        fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    }
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == EROFS;
}

// pread or pwrite of the whole span. 0, or the errno (EIO for a device that ends early).
int whole_transfer(int fd, uint8_t* span, size_t bytes, uint64_t offset, bool writing) {
    long long at = static_cast<long long>(offset);
    long moved = writing ? write_fully(fd, span, bytes, at) : read_fully(fd, span, bytes, at);
    if (moved < 0) {
        return errno;
    }
    return static_cast<size_t>(moved) == bytes ? 0 : EIO;
}

// A block device held open for the run, or an empty drive when it holds no medium now (it is
// opened again at each attempt then). Its geometry is taken anew each time it is opened, and
// the tracks read are dropped at a disk change: the disk in the drive may be another.
class BlockDevice : public Disk {
  public:
    BlockDevice(const std::string& device_path, const struct stat* node, const RawGeometry& given) {
        path = device_path;
        geometry = given;
        if (node != nullptr) {
            file_device = static_cast<uint64_t>(node->st_dev);
            file_inode = static_cast<uint64_t>(node->st_ino);
        }
    }
    ~BlockDevice() override { close(); }

    // Opens the device and lays it out from its size (and the geometry, which may describe a
    // disk smaller than the device: the first sectors are the disk). 0; or -1 with open_error
    // the errno of the failure (EMEDIUMTYPE for a size of no known geometry) and open_problem
    // saying what is wrong, without the device's name.
    int open_device() {
        close();
        int opened = open_for_use(path, writable, direct);
        if (opened < 0) {
            int error = errno;
            return fail_open(error, problem_of(error, path));
        }
        fd = opened;
        int read_only = 0;
        if (ioctl(fd, BLKROGET, &read_only) == 0 && read_only != 0) {
            writable = false;
        }
        int block = 512;
        if (ioctl(fd, BLKSSZGET, &block) != 0 || block < 512) {
            block = 512;
        }
        block_bytes = static_cast<uint32_t>(block);
        uint64_t size = 0;
        if (ioctl(fd, BLKGETSIZE64, &size) != 0) {
            int error = errno;
            return fail_open(error, std::string("size cannot be read: ") + std::strerror(error));
        }
        // A removable drive without a disk may open and report no size.
        if (size == 0) {
            return fail_open(ENOMEDIUM, problem_of(ENOMEDIUM, path));
        }
        device_bytes = size;
        // A size of two MSX formats is told by the disk's first sectors, as an image's is; a
        // disk whose first sectors cannot be read takes the 80-cylinder one.
        uint8_t first[2 * raw_sector_bytes] = {};
        const MsxFormat* formats[2] = {};
        bool first_read = geometry.cylinders == 0 && msx_formats_of_size(size, formats) == 2 &&
                          read_at(0, first, sizeof first) == 0;
        std::string problem;
        if (raw_geometry_choose(size, geometry, true, first_read ? first : nullptr, *this,
                                problem) != 0) {
            return fail_open(EMEDIUMTYPE, problem);
        }
        open_error = 0;
        open_problem.clear();
        problem_told = false;
        return 0;
    }

    // "block device", with what sysfs names it and the size and layout a look found.
    std::string describe() const override {
        std::string words = "block device";
        if (!maker.empty()) {
            words += " (" + maker + ")";
        }
        if (looked_bytes != 0) {
            words += ", " + std::to_string(looked_bytes / 1024) + " KiB";
        }
        if (sectors_per_track != 0) {
            words += ", " + std::to_string(sectors_per_track) + " sectors a track";
        }
        return words;
    }

    // A plain read-only open, closed again before the look returns: the drive is not taken (an
    // exclusive open is tried only to see whether another program holds it, and closed at once).
    DiskLook look() override {
        struct stat node = {};
        if (stat(path.c_str(), &node) == 0 && S_ISBLK(node.st_mode)) {
            maker = vendor_and_model(node.st_rdev);
        }
        int looking = open_to_look(path);
        if (looking < 0) {
            return {false, problem_of(errno, path)};
        }
        uint64_t size = 0;
        bool sized = ioctl(looking, BLKGETSIZE64, &size) == 0;
        int size_error = errno;
        int read_only = 0;
        bool flagged = ioctl(looking, BLKROGET, &read_only) == 0 && read_only != 0;
        ::close(looking);
        if (!sized) {
            return {false, std::string("size cannot be read: ") + std::strerror(size_error)};
        }
        if (size == 0) {
            return {false, problem_of(ENOMEDIUM, path)};
        }
        looked_bytes = size;
        if (held_by_another(path)) {
            return {false, problem_of(EBUSY, path)};
        }
        std::string problem;
        if (raw_geometry_choose(size, geometry, true, nullptr, *this, problem) != 0) {
            return {false, problem};
        }
        writable = !flagged && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 &&
                   !refuses_write_open(path);
        return {true, "a disk in the drive"};
    }

    // True when the last open failed because the drive holds no medium (ENXIO, ENOMEDIUM): an
    // empty drive, not an unusable one.
    bool found_no_medium() const { return host_error_kind(open_error, false) == HOST_NO_MEDIUM; }

    const std::string& open_problem_text() const { return open_problem; }

    // Open, opening it first when it is not (an empty drive at the last attempt, a disk changed
    // at a prompt); when it cannot be opened, the line that says why is printed.
    bool ready() override {
        if (fd >= 0 || open_device() == 0) {
            return true;
        }
        tell_problem_once(": " + open_problem);
        return false;
    }

    // The track's sectors read one at a time, so that a sector that cannot be read fails alone:
    // it has no data then, and a data CRC error where the medium gave the error; a drive whose
    // disk has gone fails the whole read as not ready.
    AttemptStatus read_track(int cylinder, int head, TrackRecord& track) override {
        TrackRecord read;
        if (fd >= 0 && raw_track_held(*this, cylinder, head)) {
            raw_track_ids(*this, cylinder, head, read);
        }
        for (SectorRecord& sector : read.sectors) {
            sector.data.resize(raw_sector_bytes);
            int error = read_at(raw_sector_offset(*this, cylinder, head, sector.id[2]),
                                sector.data.data(), raw_sector_bytes);
            if (error == 0) {
                continue;
            }
            sector.data.clear();
            AttemptStatus failed = failure_status(error, false);
            if (failed.condition == Condition::not_ready) {
                return failed;
            }
            if (failed.condition == Condition::data_crc_error) {
                sector.data_crc_error = true;
            } else {
                sector.failure = failed.condition;
            }
        }
        track = std::move(read);
        return attempt_status(Condition::good);
    }

    bool reads_again() const override { return true; }

    int write_sectors(int cylinder, int head, const TrackRecord& track, const int which[],
                      int count, size_t bytes) override {
        if (fd < 0) {
            return ENOMEDIUM;
        }
        for (int i = 0; i < count; ++i) {
            const SectorRecord& sector = track.sectors[static_cast<size_t>(which[i])];
            if (int error = write_at(raw_sector_offset(*this, cylinder, head, sector.id[2]),
                                     sector.data.data(), bytes)) {
                return error;
            }
        }
        return 0;
    }

    // A device's sectors lie back to back: the run is one span.
    bool move_run(const RunPart parts[], int count, Density density, uint8_t* buffer, size_t bytes,
                  bool writing) override {
        long long offset = fd < 0 ? -1 : raw_run_offset(*this, parts, count, density, bytes);
        if (offset < 0) {
            return false;
        }
        size_t total = 0;
        for (int i = 0; i < count; ++i) {
            total += static_cast<size_t>(parts[i].count) * bytes;
        }
        if (writing) {
            forget_run_tracks(parts, count);
            return write_at(static_cast<uint64_t>(offset), buffer, total) == 0;
        }
        return read_at(static_cast<uint64_t>(offset), buffer, total) == 0;
    }

    // What the failure means for the drive: block_device_errors.h; docs/machine.md gives the
    // whole table.
    AttemptStatus failure_status(int error, bool writing) override {
        switch (host_error_kind(error, writing)) {
        case HOST_MEDIUM_ERROR: {
            // A disk taken out mid-copy fails its reads like a bad sector: open the device again
            // and see whether it still holds the same disk.
            uint64_t size_before = device_bytes;
            if (open_device() != 0) {
                tell_problem_once(": " + open_problem);
                return attempt_status(Condition::not_ready);
            }
            if (device_bytes != size_before) {
                return attempt_status(Condition::not_ready);
            }
            return attempt_status(Condition::data_crc_error);
        }
        case HOST_NO_MEDIUM:
        case HOST_NO_DEVICE:
            // Gone: the next use opens it again, and says why it cannot.
            disk_changed();
            ready();
            return attempt_status(Condition::not_ready);
        case HOST_READ_ONLY:
            return attempt_status(Condition::write_protected);
        default:
            return attempt_status(Condition::abnormal_end);
        }
    }

    // The disk in the drive may be another: opened again at its next use.
    void disk_changed() override {
        close();
        drop_tracks();
        problem_told = false;
    }

    void put_away() override {
        close();
        release_tracks();
    }

    void close() override {
        if (fd >= 0) {
            ::close(fd);
        }
        fd = -1;
    }

  private:
    // The whole logical blocks of the device that hold `bytes` bytes at `offset`, and the aligned
    // buffer they move through (bytes nullptr when it cannot be had).
    struct Span {
        uint64_t first = 0;
        size_t size = 0;
        uint8_t* bytes = nullptr;
    };

    Span span_of(uint64_t offset, size_t bytes) const {
        uint64_t block = block_bytes;
        uint64_t first = offset / block * block;
        uint64_t end = (offset + bytes + block - 1) / block * block;
        size_t size = static_cast<size_t>(end - first);
        return {first, size, bounce_of(size)};
    }

    // `bytes` bytes at `offset` (both multiples of 512), moved through whole logical blocks.
    int read_at(uint64_t offset, uint8_t* buffer, size_t bytes) {
        if (bytes == 0) {
            return 0;
        }
        Span span = span_of(offset, bytes);
        if (span.bytes == nullptr) {
            return ENOMEM;
        }
        if (int error = whole_transfer(fd, span.bytes, span.size, span.first, false)) {
            return error;
        }
        std::memcpy(buffer, span.bytes + (offset - span.first), bytes);
        return 0;
    }

    int write_at(uint64_t offset, const uint8_t* buffer, size_t bytes) {
        if (bytes == 0) {
            return 0;
        }
        Span span = span_of(offset, bytes);
        if (span.bytes == nullptr) {
            return ENOMEM;
        }
        // A device whose logical block is larger than a sector keeps the rest of the block.
        if (span.first != offset || span.size != bytes) {
            if (int error = whole_transfer(fd, span.bytes, span.size, span.first, false)) {
                return error;
            }
        }
        std::memcpy(span.bytes + (offset - span.first), buffer, bytes);
        return whole_transfer(fd, span.bytes, span.size, span.first, true);
    }

    int fail_open(int error, const std::string& problem) {
        close();
        drop_tracks();
        if (open_error != error || open_problem != problem) {
            problem_told = false;
        }
        open_error = error;
        open_problem = problem;
        return -1;
    }

    int fd = -1;
    uint64_t device_bytes = 0;
    uint32_t block_bytes = 512;
    bool direct = false;       // read and written directly (O_DIRECT)
    int open_error = 0;        // errno of the last failed open; 0 when open or not yet tried
    std::string open_problem;  // that failure in words, for the line that tells it
    uint64_t looked_bytes = 0; // the size the last look found; 0 before
    std::string maker;         // vendor and model from sysfs, found by a look
};

bool recognises(const FoundDisk& found) { return S_ISBLK(found.node.st_mode); }

// A device that holds no medium now is an empty drive, not an unusable one. For a look it is
// not opened at all.
std::unique_ptr<Disk> open(FoundDisk& found, const RawGeometry& geometry, DiskUse use,
                           std::string& error) {
    auto disk = std::make_unique<BlockDevice>(found.path, &found.node, geometry);
    if (use == DISK_LOOK) {
        return disk;
    }
    if (disk->open_device() != 0 && !disk->found_no_medium()) {
        error = "cannot be used: " + disk->open_problem_text();
        return nullptr;
    }
    return disk;
}

} // namespace

// Listed where disks are opened (disk_open.cpp).
extern const DiskKind block_device_kind = {recognises, open};

std::unique_ptr<Disk> block_device_in_drive(const std::string& path, const struct stat* node,
                                            bool open_now) {
    auto disk = std::make_unique<BlockDevice>(path, node, RawGeometry{});
    if (node != nullptr && open_now) {
        disk->open_device();
    }
    return disk;
}
