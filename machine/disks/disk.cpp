// What every kind of disk shares: the rules of a sector's record, the tracks kept as read (read
// again where a retry asks it of a drive, after a write, after a disk change), a run moved
// through those records, and the one line that says why a disk cannot be used.

#include "machine/disks/disk.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "host/shown_name.h"
#include "host/status_line.h"

size_t sector_size(const SectorRecord& sector) {
    return sector.id[3] <= 7 ? size_t{128} << sector.id[3] : sector.data.size();
}

Condition read_condition(const SectorRecord& sector) {
    if (sector.id_crc_error) {
        return Condition::id_crc_error;
    }
    if (sector.no_data_mark) {
        return Condition::no_data_mark;
    }
    if (sector.failure != Condition::good) {
        return sector.failure;
    }
    return sector.data_crc_error ? Condition::data_crc_error : Condition::good;
}

bool data_field_writable(const SectorRecord& sector) {
    return !sector.id_crc_error && sector.failure == Condition::good;
}

bool sector_sound(const SectorRecord& sector) {
    return read_condition(sector) == Condition::good && !sector.deleted &&
           sector.data.size() == sector_size(sector);
}

Disk::KeptTrack* Disk::kept(int cylinder, int head) {
    if (cylinder < 0 || head < 0 || head > 1) {
        return nullptr;
    }
    size_t slot = static_cast<size_t>(cylinder) * 2 + static_cast<size_t>(head);
    if (slot >= static_cast<size_t>(max_cylinders + 1) * 2) {
        return nullptr;
    }
    // A deque grown at its end keeps every record handed out where it is.
    if (slot >= kept_tracks.size()) {
        kept_tracks.resize(slot + 1);
    }
    return &kept_tracks[slot];
}

AttemptStatus Disk::track(int cylinder, int head, bool writing, TrackRecord** record) {
    *record = nullptr;
    KeptTrack* held = kept(cylinder, head);
    if (held == nullptr) {
        return attempt_status(Condition::no_id_mark);
    }
    if (!(writing ? held->for_writes : held->for_reads)) {
        held->record.sectors.clear();
        held->for_reads = false;
        held->for_writes = false;
        AttemptStatus status = read_track(cylinder, head, held->record);
        if (!attempt_ok(status)) {
            held->record.sectors.clear();
            return status;
        }
        held->for_reads = true;
        held->for_writes = true;
    }
    *record = &held->record;
    return attempt_status(Condition::good);
}

const TrackRecord* Disk::known_track(int cylinder, int head) {
    KeptTrack* held = kept(cylinder, head);
    if (held == nullptr) {
        return nullptr;
    }
    if (held->for_reads || held->for_writes) {
        return &held->record;
    }
    TrackRecord* record = nullptr;
    if (reads_again() || !attempt_ok(track(cylinder, head, false, &record))) {
        return nullptr;
    }
    return record;
}

void Disk::read_again(int cylinder, int head) {
    KeptTrack* held = kept(cylinder, head);
    if (held != nullptr && reads_again()) {
        held->for_reads = false;
        held->for_writes = false;
    }
}

namespace {

// True when a run may move the sector: `bytes` long, and sound for a read; for a write, one
// whose data field the write lays anew (so a worn track's unsound sector can be given back).
bool run_takes(const SectorRecord& sector, size_t bytes, bool writing) {
    if (sector_size(sector) != bytes) {
        return false;
    }
    return writing ? data_field_writable(sector) : sector_sound(sector);
}

// A write lays down a new data field: a damaged, missing or deleted one becomes sound.
void lay_new_data_field(SectorRecord& sector) {
    sector.data_crc_error = false;
    sector.no_data_mark = false;
    sector.deleted = false;
    sector.copies_agreed = 1;
}

} // namespace

int Disk::write_sector(int cylinder, int head, TrackRecord& record, int index,
                       const uint8_t* buffer, size_t bytes) {
    SectorRecord& sector = record.sectors[static_cast<size_t>(index)];
    size_t size = sector_size(sector);
    size_t count = bytes < size ? bytes : size;
    if (sector.data.size() < size) {
        sector.data.resize(size, 0);
    }
    // A sector that stores no data (a D88 sector header with a data size of 0) takes none.
    if (count > 0) {
        std::memcpy(sector.data.data(), buffer, count);
    }
    lay_new_data_field(sector);
    KeptTrack* held = kept(cylinder, head);
    int error = write_sectors(cylinder, head, record, &index, 1, count);
    held->for_reads = false;
    held->for_writes = error == 0;
    return error;
}

void Disk::drop_tracks() {
    // Each record emptied in its place: a kind may be told of a disk change in the middle of a
    // read, whose record must stay where it is.
    for (KeptTrack& held : kept_tracks) {
        held.record.sectors.clear();
        held.record.sectors.shrink_to_fit();
        held.for_reads = false;
        held.for_writes = false;
    }
}

void Disk::forget_track(int cylinder, int head) {
    KeptTrack* held = kept(cylinder, head);
    if (held != nullptr) {
        held->for_reads = false;
        held->for_writes = false;
    }
}

void Disk::release_tracks() {
    kept_tracks.clear();
    kept_tracks.shrink_to_fit();
}

void Disk::forget_run_tracks(const RunPart parts[], int count) {
    for (int i = 0; i < count; ++i) {
        KeptTrack* held = kept(parts[i].cylinder, parts[i].head);
        if (held != nullptr) {
            held->for_reads = false;
            held->for_writes = false;
        }
    }
}

bool Disk::move_run_by_records(const RunPart parts[], int count, Density density, uint8_t* buffer,
                               size_t bytes, bool writing) {
    // Every sector of every part first, so that nothing moves of a run that is not one.
    std::vector<std::vector<int>> indices(static_cast<size_t>(count));
    std::vector<TrackRecord*> records(static_cast<size_t>(count), nullptr);
    for (int p = 0; p < count; ++p) {
        const RunPart& part = parts[p];
        if (!attempt_ok(track(part.cylinder, part.head, writing, &records[p]))) {
            return false;
        }
        uint8_t id[4] = {part.first_id[0], part.first_id[1], part.first_id[2], part.first_id[3]};
        for (int i = 0; i < part.count; ++i) {
            id[2] = static_cast<uint8_t>(part.first_id[2] + i);
            int found = -1;
            const std::vector<SectorRecord>& sectors = records[p]->sectors;
            for (size_t k = 0; k < sectors.size() && found < 0; ++k) {
                if (sectors[k].density == density && std::memcmp(sectors[k].id, id, 4) == 0) {
                    found = static_cast<int>(k);
                }
            }
            if (found < 0 || !run_takes(sectors[static_cast<size_t>(found)], bytes, writing)) {
                return false;
            }
            indices[p].push_back(found);
        }
    }
    uint8_t* at = buffer;
    for (int p = 0; p < count; ++p) {
        TrackRecord& record = *records[p];
        for (int index : indices[p]) {
            SectorRecord& sector = record.sectors[static_cast<size_t>(index)];
            std::vector<uint8_t>& data = sector.data;
            if (bytes == 0) {
                continue; // a sector that stores no data moves none
            }
            if (writing) {
                data.resize(bytes);
                std::memcpy(data.data(), at, bytes);
                lay_new_data_field(sector);
            } else {
                std::memcpy(at, data.data(), bytes);
            }
            at += bytes;
        }
        if (writing) {
            KeptTrack* held = kept(parts[p].cylinder, parts[p].head);
            int error = write_sectors(parts[p].cylinder, parts[p].head, record, indices[p].data(),
                                      static_cast<int>(indices[p].size()), bytes);
            held->for_reads = false;
            held->for_writes = error == 0;
            if (error != 0) {
                return false;
            }
        }
    }
    return true;
}

bool Disk::holds_file(const char* name) const {
    struct stat info = {};
    // stat follows symbolic links, so every name of the disk's file gives its identity.
    return stat(name, &info) == 0 && file_device == static_cast<uint64_t>(info.st_dev) &&
           file_inode == static_cast<uint64_t>(info.st_ino);
}

AttemptStatus Disk::failure_status(int, bool) { return attempt_status(Condition::abnormal_end); }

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
