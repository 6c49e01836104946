// What every kind of disk shares: a sector's data clipped to what the file stores, the test for
// a run that one host call can move, and the one line that says why a disk cannot be used.

#include "machine/disk.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "host/shown_name.h"
#include "host/status_line.h"
#include "machine/status_codes.h"

size_t sector_size(const SectorRecord& sector) {
    return sector.id[3] <= 7 ? size_t{128} << sector.id[3] : sector.stored_bytes;
}

int Disk::mark_sound(SectorRecord& sector) {
    sector.status = 0;
    sector.deleted = false;
    return 0;
}

TrackRecord* Disk::track(int cylinder, int head) {
    size_t index = static_cast<size_t>(cylinder) * 2 + static_cast<size_t>(head);
    if (head < 0 || head > 1 || cylinder < 0 || index >= tracks.size()) {
        return nullptr;
    }
    return &tracks[index];
}

AttemptStatus Disk::find_track(int, int, bool) { return STATUS_GOOD; }

bool Disk::holds_file(const char* name) const {
    struct stat info = {};
    // stat follows symbolic links, so every name of the disk's file gives its identity.
    return stat(name, &info) == 0 && file_device == static_cast<uint64_t>(info.st_dev) &&
           file_inode == static_cast<uint64_t>(info.st_ino);
}

AttemptStatus Disk::failure_status(int, bool) { return STATUS_HOST_FAILURE; }

int Disk::read_sector(const SectorRecord& sector, uint8_t* buffer, size_t bytes, size_t* moved) {
    size_t size = sector_size(sector);
    size_t count = bytes < size ? bytes : size;
    size_t stored = count < sector.stored_bytes ? count : sector.stored_bytes;
    if (stored > 0) {
        if (int error = read_at(sector.data_offset, buffer, stored)) {
            return error;
        }
    }
    if (count > stored) {
        std::memset(buffer + stored, 0, count - stored);
    }
    *moved = count;
    return 0;
}

int Disk::write_sector(const SectorRecord& sector, const uint8_t* buffer, size_t bytes) {
    size_t size = sector_size(sector);
    size_t count = bytes < size ? bytes : size;
    if (count > sector.stored_bytes) {
        count = sector.stored_bytes;
    }
    return write_at(sector.data_offset, buffer, count);
}

bool Disk::run_is_contiguous(SectorRecord* const sectors[], int count, size_t bytes) const {
    uint64_t gap = bytes_between_sectors();
    for (int i = 0; i < count; ++i) {
        if (sector_size(*sectors[i]) != bytes || sectors[i]->stored_bytes != bytes) {
            return false;
        }
        if (i > 0 && sectors[i]->data_offset != sectors[i - 1]->data_offset + bytes + gap) {
            return false;
        }
    }
    return true;
}

void Disk::tell_problem_once(const std::string& text) {
    if (problem_told) {
        return;
    }
    tell_line(text);
    problem_told = true;
}

void Disk::tell_line(const std::string& text) {
    status_line_erase();
    std::fputs("quillet: ", stderr);
    put_shown_name(stderr, path.c_str());
    std::fprintf(stderr, "%s\n", text.c_str());
}
