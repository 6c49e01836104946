// The floppy controller: one attempt at a time on the disk in a unit, shared by every service.
//
// An attempt goes, in order: the drive must hold a disk (the eject point takes it out when an
// attempt first reaches that track); a write needs an unprotected disk; the head must find the
// cylinder (a flux capture may lack it: a seek failure); then the faults of the description,
// counted per (cylinder, head, sector, op) over every service; then what the disk records: a
// track with nothing in that density, a sector whose ID is not on the track, and the status the
// disk records for the sector (a D88's, or what a capture's revolutions gave).

#include "machine/controller.h"

#include <cstring>
#include <memory>

#include "machine/disk.h"
#include "machine/emulated_pc98_bios.h"
#include "machine/machine.h"

namespace {

UnitState* described_unit(int unit) {
    if (unit < 0 || unit >= unit_count || !machine.units[unit].described) {
        return nullptr;
    }
    return &machine.units[unit];
}

// The unit's disk for an attempt on a track, taking it out at the eject point.
Disk* disk_for_attempt(int unit, int head) {
    UnitState* state = described_unit(unit);
    if (state == nullptr) {
        return nullptr;
    }
    if (state->eject_given && !state->ejected && state->head_cylinder == state->eject_cylinder &&
        head == state->eject_head && state->disk_index >= 0) {
        state->ejected = true;
        state->disk_index = -1;
    }
    return unit_disk(unit);
}

uint32_t attempt_key(int cylinder, int head, int sector, FaultOp op) {
    return static_cast<uint32_t>(cylinder & 0xFF) << 24 | static_cast<uint32_t>(head & 0xFF) << 16 |
           static_cast<uint32_t>(sector & 0xFF) << 8 | op;
}

// Counts one attempt and gives the status of the first fault that makes it fail; good when none.
AttemptStatus fault_check(UnitState& state, int head, int sector, FaultOp op) {
    if (state.faults.empty()) {
        return attempt_status(Condition::good);
    }
    int cylinder = state.head_cylinder;
    int count = ++state.attempts[attempt_key(cylinder, head, sector, op)];
    for (const FaultRule& rule : state.faults) {
        if (rule.op != op || rule.cylinder != cylinder || rule.head != head) {
            continue;
        }
        if (rule.sector >= 0 && rule.sector != sector) {
            continue;
        }
        if (rule.times >= 0 && count > rule.times) {
            continue;
        }
        return rule.status;
    }
    return attempt_status(Condition::good);
}

const TrackRecord* track_under_head(Disk& disk, int cylinder, int head) {
    return disk.track(cylinder, head);
}

// The track under the head found for an attempt; good, or the attempt's status.
AttemptStatus track_found(Disk& disk, const UnitState& state, int head, bool writing) {
    return disk.find_track(state.head_cylinder, head, writing);
}

// An attempt's status, told to the disk in the unit when it failed.
AttemptStatus attempt_ends(int unit, int head, AttemptStatus status) {
    UnitState* state = described_unit(unit);
    if (!attempt_ok(status) && state != nullptr && state->disk_index >= 0) {
        size_t disk = static_cast<size_t>(state->disks[static_cast<size_t>(state->disk_index)]);
        machine.disks[disk]->attempt_failed(state->head_cylinder, head);
    }
    return status;
}

bool track_has_density(const TrackRecord* track, Density density) {
    if (track == nullptr) {
        return false;
    }
    for (const SectorRecord& sector : track->sectors) {
        if (sector.density == density) {
            return true;
        }
    }
    return false;
}

// The sector with this ID in this density, or nullptr.
SectorRecord* find_sector(Disk& disk, int cylinder, int head, const uint8_t id[4],
                          Density density) {
    const TrackRecord* track = track_under_head(disk, cylinder, head);
    if (track == nullptr) {
        return nullptr;
    }
    for (const SectorRecord& sector : track->sectors) {
        if (sector.density == density && std::memcmp(sector.id, id, 4) == 0) {
            return const_cast<SectorRecord*>(&sector);
        }
    }
    return nullptr;
}

// True when a write to the disk in the unit is refused as write protected: by the description's
// write_protected, else the D88 header's flag, or a file or device that cannot be written.
bool refuses_writes(const UnitState& state, const Disk& disk) {
    bool flagged = state.write_protected >= 0 ? state.write_protected != 0 : disk.header_protected;
    return flagged || !disk.writable;
}

// The one host call of a run found sound: a write only where the disk takes writes. True when
// every sector moved.
bool move_run(const UnitState& state, Disk& disk, SectorRecord* const sectors[], int count,
              uint8_t* buffer, size_t bytes, bool write) {
    if (write && refuses_writes(state, disk)) {
        return false;
    }
    return disk.move_run(sectors, count, buffer, bytes, write) == 0;
}

bool track_has_faults(const UnitState& state, int head, FaultOp op) {
    for (const FaultRule& rule : state.faults) {
        if (rule.op == op && rule.cylinder == state.head_cylinder && rule.head == head) {
            return true;
        }
    }
    return false;
}

// The disk for a run of sectors first_id[2], first_id[2] + 1, ... that one host call can move:
// every sector recorded in the density with its ID, sound, no fault scripted on the track, the
// data lying as the disk's host call needs it. Fills sectors; nullptr when the run is not such a
// run (the caller goes sector by sector, which gives each sector its own outcome).
Disk* run_disk(int unit, int head, const uint8_t first_id[4], int count, Density density,
               size_t bytes, FaultOp op, SectorRecord* sectors[]) {
    if (count < 1 || count > max_run_sectors || first_id[2] + count - 1 > 0xFF) {
        return nullptr;
    }
    Disk* disk = disk_for_attempt(unit, head);
    if (disk == nullptr) {
        return nullptr;
    }
    UnitState& state = machine.units[unit];
    if (track_has_faults(state, head, op) ||
        !attempt_ok(track_found(*disk, state, head, op == FAULT_WRITE))) {
        return nullptr;
    }
    uint8_t id[4] = {first_id[0], first_id[1], first_id[2], first_id[3]};
    for (int i = 0; i < count; ++i) {
        id[2] = static_cast<uint8_t>(first_id[2] + i);
        SectorRecord* sector = find_sector(*disk, state.head_cylinder, head, id, density);
        if (sector == nullptr || sector->status != 0 || sector->deleted) {
            return nullptr;
        }
        sectors[i] = sector;
    }
    return disk->run_is_contiguous(sectors, count, bytes) ? disk : nullptr;
}

} // namespace

uint8_t unit_answers(int unit) {
    UnitState* state = described_unit(unit);
    if (state == nullptr) {
        return 0;
    }
    if (state->answers_given) {
        return state->answers;
    }
    Disk* disk = unit_disk(unit);
    if (disk != nullptr && disk->two_hd) {
        return ANSWERS_9X;
    }
    return ANSWERS_1X | ANSWERS_7X;
}

bool unit_ready(int unit) { return unit_disk(unit) != nullptr; }

void unit_seek(int unit, int cylinder) {
    UnitState* state = described_unit(unit);
    if (state == nullptr) {
        return;
    }
    state->head_cylinder = cylinder < 0 ? 0 : cylinder > 255 ? 255 : cylinder;
}

int unit_head_cylinder(int unit) {
    UnitState* state = described_unit(unit);
    return state == nullptr ? 0 : state->head_cylinder;
}

namespace {

AttemptStatus read_id_attempt(int unit, int head, Density density, uint8_t id[4]) {
    Disk* disk = disk_for_attempt(unit, head);
    if (disk == nullptr) {
        return attempt_status(Condition::not_ready);
    }
    UnitState& state = machine.units[unit];
    if (AttemptStatus found = track_found(*disk, state, head, false); !attempt_ok(found)) {
        return found;
    }
    const TrackRecord* track = track_under_head(*disk, state.head_cylinder, head);
    const SectorRecord* first = nullptr;
    if (track != nullptr) {
        for (const SectorRecord& sector : track->sectors) {
            if (sector.density == density) {
                first = &sector;
                break;
            }
        }
    }
    // An "id" fault names the sector that READ ID would answer with (any, when it has none).
    AttemptStatus fault = fault_check(state, head, first != nullptr ? first->id[2] : 0, FAULT_ID);
    if (!attempt_ok(fault)) {
        return fault;
    }
    if (first == nullptr) {
        return attempt_status(Condition::no_id_mark);
    }
    std::memcpy(id, first->id, 4);
    return attempt_status(Condition::good);
}

AttemptStatus read_sector_attempt(int unit, int head, const uint8_t id[4], Density density,
                                  uint8_t* buffer, size_t bytes, size_t* moved) {
    *moved = 0;
    Disk* disk = disk_for_attempt(unit, head);
    if (disk == nullptr) {
        return attempt_status(Condition::not_ready);
    }
    UnitState& state = machine.units[unit];
    if (AttemptStatus found = track_found(*disk, state, head, false); !attempt_ok(found)) {
        return found;
    }
    SectorRecord* sector = find_sector(*disk, state.head_cylinder, head, id, density);
    AttemptStatus status = fault_check(state, head, id[2], FAULT_READ);
    if (attempt_ok(status)) {
        if (!track_has_density(track_under_head(*disk, state.head_cylinder, head), density)) {
            return attempt_status(Condition::no_id_mark);
        }
        if (sector == nullptr) {
            return attempt_status(Condition::sector_not_found);
        }
        // A deleted data mark (10h) reads as good; any other recorded status is reported.
        if (sector->status != 0 && sector->status != pc98_status_deleted_mark) {
            status = pc98_given_status(sector->status);
        }
    }
    // A data CRC error still hands over the sector's (damaged) data.
    bool moves_data = attempt_ok(status) || status.condition == Condition::data_crc_error;
    if (sector != nullptr && moves_data) {
        if (int error = disk->read_sector(*sector, buffer, bytes, moved)) {
            return disk->failure_status(error, false);
        }
    }
    return status;
}

} // namespace

AttemptStatus controller_read_id(int unit, int head, Density density, uint8_t id[4]) {
    return attempt_ends(unit, head, read_id_attempt(unit, head, density, id));
}

AttemptStatus controller_read_sector(int unit, int head, const uint8_t id[4], Density density,
                                     uint8_t* buffer, size_t bytes, size_t* moved) {
    return attempt_ends(unit, head,
                        read_sector_attempt(unit, head, id, density, buffer, bytes, moved));
}

AttemptStatus controller_write_sector(int unit, int head, const uint8_t id[4], Density density,
                                      const uint8_t* buffer, size_t bytes) {
    Disk* disk = disk_for_attempt(unit, head);
    if (disk == nullptr) {
        return attempt_status(Condition::not_ready);
    }
    UnitState& state = machine.units[unit];
    if (refuses_writes(state, *disk)) {
        return attempt_status(Condition::write_protected);
    }
    if (AttemptStatus found = track_found(*disk, state, head, true); !attempt_ok(found)) {
        return found;
    }
    AttemptStatus status = fault_check(state, head, id[2], FAULT_WRITE);
    if (!attempt_ok(status)) {
        return status;
    }
    if (!track_has_density(track_under_head(*disk, state.head_cylinder, head), density)) {
        return attempt_status(Condition::no_id_mark);
    }
    SectorRecord* sector = find_sector(*disk, state.head_cylinder, head, id, density);
    if (sector == nullptr) {
        return attempt_status(Condition::sector_not_found);
    }
    // A write lays down a new data field, so a damaged or deleted one becomes sound; a status
    // about the ID field (ID CRC, no address mark, ...) keeps the sector from being found.
    uint8_t recorded = sector->status;
    bool data_field_only = recorded == 0 || recorded == pc98_status_deleted_mark ||
                           recorded == pc98_status_data_crc || recorded == pc98_status_no_data_mark;
    if (!data_field_only) {
        return pc98_given_status(recorded);
    }
    int error = disk->write_sector(*sector, buffer, bytes);
    if (error == 0) {
        error = disk->mark_sound(*sector);
    }
    if (error != 0) {
        return disk->failure_status(error, true);
    }
    return attempt_status(Condition::good);
}

bool controller_read_run(int unit, int head, const uint8_t first_id[4], int count, Density density,
                         uint8_t* buffer, size_t bytes) {
    SectorRecord* sectors[max_run_sectors] = {};
    Disk* disk = run_disk(unit, head, first_id, count, density, bytes, FAULT_READ, sectors);
    return disk != nullptr &&
           move_run(machine.units[unit], *disk, sectors, count, buffer, bytes, false);
}

bool controller_write_run(int unit, int head, const uint8_t first_id[4], int count, Density density,
                          const uint8_t* buffer, size_t bytes) {
    SectorRecord* sectors[max_run_sectors] = {};
    Disk* disk = run_disk(unit, head, first_id, count, density, bytes, FAULT_WRITE, sectors);
    // The sectors are only read from buffer when writing.
    return disk != nullptr && move_run(machine.units[unit], *disk, sectors, count,
                                       const_cast<uint8_t*>(buffer), bytes, true);
}

bool controller_move_runs(int unit, const RunPart parts[], int part_count, Density density,
                          uint8_t* buffer, size_t bytes, bool write) {
    UnitState* state = described_unit(unit);
    // Only where no attempt can be told from another: no fault scripted, no eject point.
    if (state == nullptr || !state->faults.empty() || state->eject_given) {
        return false;
    }
    SectorRecord* sectors[max_run_sectors] = {};
    int total = 0;
    Disk* disk = nullptr;
    for (int i = 0; i < part_count; ++i) {
        const RunPart& part = parts[i];
        if (total + part.count > max_run_sectors) {
            return false;
        }
        unit_seek(unit, part.cylinder);
        Disk* holder = run_disk(unit, part.head, part.first_id, part.count, density, bytes,
                                write ? FAULT_WRITE : FAULT_READ, sectors + total);
        if (holder == nullptr || (disk != nullptr && holder != disk)) {
            return false;
        }
        disk = holder;
        total += part.count;
    }
    if (disk == nullptr || !disk->run_is_contiguous(sectors, total, bytes)) {
        return false;
    }
    return move_run(*state, *disk, sectors, total, buffer, bytes, write);
}

void units_next_disks() {
    // The operator may have changed the disk in any real drive: every disk is told so (a device
    // is opened again at its next use), so that nothing read before is taken for the new disk.
    for (std::unique_ptr<Disk>& disk : machine.disks) {
        disk->disk_changed();
    }
    for (UnitState& state : machine.units) {
        if (!state.described) {
            continue;
        }
        int first_next = state.has_first_disk ? 1 : 0;
        int next_count = static_cast<int>(state.disks.size()) - first_next;
        if (next_count <= 0) {
            continue;
        }
        // Which disk comes next follows the swaps made so far, not what is in the drive: an
        // ejected disk is replaced by the next one all the same.
        int taken_out =
            state.disk_index >= 0 ? state.disks[static_cast<size_t>(state.disk_index)] : -1;
        state.disk_index = -1;
        ++state.swaps;
        int next = first_next + state.swaps - 1;
        if (next < static_cast<int>(state.disks.size())) {
            state.disk_index = next;
        }
        if (taken_out >= 0 && !disk_in_a_drive(machine, taken_out)) {
            machine.disks[static_cast<size_t>(taken_out)]->put_away();
        }
    }
}

int controller_track_last_sector(int unit, int head, Density density) {
    Disk* disk = unit_disk(unit);
    if (disk == nullptr) {
        return 0;
    }
    const TrackRecord* track = disk->track(unit_head_cylinder(unit), head);
    if (track == nullptr) {
        return 0;
    }
    int last = 0;
    for (const SectorRecord& sector : track->sectors) {
        if (sector.density == density && sector.id[2] > last) {
            last = sector.id[2];
        }
    }
    return last;
}
