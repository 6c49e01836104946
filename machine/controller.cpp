// The floppy controller: one attempt at a time on the disk in a unit, shared by every service.
//
// An attempt goes, in order: the drive must hold a disk (the eject point takes it out when an
// attempt first reaches that track); a write needs an unprotected disk; the head must find the
// track, which the disk gives as a read of it finds it (a flux capture may lack the cylinder: a
// seek failure), read afresh at a retry where the disk reads again; then the faults of the
// description, counted per (cylinder, head, sector, op) over every service; then what the track
// holds: nothing in that density, no sector of that ID, or the sector's condition (a D88's
// recorded status, what a capture's revolutions gave).

#include "machine/controller.h"

#include <cstring>
#include <memory>

#include "machine/disk.h"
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

// True when a write to the disk in the unit is refused as write protected: by the description's
// write_protected, else the D88 header's flag, or a file or device that cannot be written.
bool refuses_writes(const UnitState& state, const Disk& disk) {
    bool flagged = state.write_protected >= 0 ? state.write_protected != 0 : disk.header_protected;
    return flagged || !disk.writable;
}

size_t track_slot(int cylinder, int head) {
    return static_cast<size_t>(cylinder) * 2 + static_cast<size_t>(head & 1);
}

// Where a retry begins: a disk that reads again is asked for a fresh read of the track whose
// last attempt failed.
void retry_begins(UnitState& state, Disk& disk, int cylinder, int head) {
    size_t slot = track_slot(cylinder, head);
    if (slot < state.retry_tracks.size() && state.retry_tracks[slot]) {
        state.retry_tracks[slot] = false;
        disk.read_again(cylinder, head);
    }
}

// An attempt under way: its unit, the disk in the drive and the track under the head.
struct Attempt {
    UnitState* state = nullptr;
    Disk* disk = nullptr;
    TrackRecord* track = nullptr;
};

// How every attempt begins: the drive holds a disk (the eject point takes it out), a write
// needs an unprotected disk, and the head finds the track under it, read afresh at a retry.
// Good with attempt filled, or the attempt's status.
AttemptStatus begin_attempt(int unit, int head, bool writing, Attempt& attempt) {
    attempt.disk = disk_for_attempt(unit, head);
    if (attempt.disk == nullptr) {
        return attempt_status(Condition::not_ready);
    }
    attempt.state = &machine.units[unit];
    if (writing && refuses_writes(*attempt.state, *attempt.disk)) {
        return attempt_status(Condition::write_protected);
    }
    int cylinder = attempt.state->head_cylinder;
    retry_begins(*attempt.state, *attempt.disk, cylinder, head);
    return attempt.disk->track(cylinder, head, writing, &attempt.track);
}

// How every attempt ends: its status, and a track whose attempt failed is retried afresh.
AttemptStatus end_attempt(int unit, int head, AttemptStatus status) {
    UnitState* state = described_unit(unit);
    if (!attempt_ok(status) && state != nullptr) {
        size_t slot = track_slot(state->head_cylinder, head);
        if (slot >= state->retry_tracks.size()) {
            state->retry_tracks.resize(slot + 1, false);
        }
        state->retry_tracks[slot] = true;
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

// The index in the track of the sector with this ID in this density, the first in track order;
// -1 when there is none.
int find_sector(const TrackRecord* track, const uint8_t id[4], Density density) {
    if (track == nullptr) {
        return -1;
    }
    for (size_t i = 0; i < track->sectors.size(); ++i) {
        const SectorRecord& sector = track->sectors[i];
        if (sector.density == density && std::memcmp(sector.id, id, 4) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool track_has_faults(const UnitState& state, int head, FaultOp op) {
    for (const FaultRule& rule : state.faults) {
        if (rule.op == op && rule.cylinder == state.head_cylinder && rule.head == head) {
            return true;
        }
    }
    return false;
}

// The parts of a run given to the disk in the unit to move with one host call, where no attempt
// can be told from it: on every part's track no fault is scripted for the operation, and a write
// needs an unprotected disk. The head ends on the last part's cylinder. True when the disk moved
// all of it.
bool move_parts(int unit, const RunPart parts[], int part_count, Density density, uint8_t* buffer,
                size_t bytes, bool write) {
    FaultOp op = write ? FAULT_WRITE : FAULT_READ;
    Disk* disk = nullptr;
    int total = 0;
    for (int i = 0; i < part_count; ++i) {
        const RunPart& part = parts[i];
        if (part.count < 1 || part.first_id[2] + part.count - 1 > 0xFF ||
            total + part.count > max_run_sectors) {
            return false;
        }
        unit_seek(unit, part.cylinder);
        Disk* holder = disk_for_attempt(unit, part.head);
        if (holder == nullptr || (disk != nullptr && holder != disk)) {
            return false;
        }
        UnitState& state = machine.units[unit];
        if (track_has_faults(state, part.head, op)) {
            return false;
        }
        retry_begins(state, *holder, part.cylinder, part.head);
        disk = holder;
        total += part.count;
    }
    if (disk == nullptr || (write && refuses_writes(machine.units[unit], *disk))) {
        return false;
    }
    return disk->move_run(parts, part_count, density, buffer, bytes, write);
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
    Attempt attempt;
    if (AttemptStatus begun = begin_attempt(unit, head, false, attempt); !attempt_ok(begun)) {
        return begun;
    }
    const SectorRecord* first = nullptr;
    for (const SectorRecord& sector : attempt.track->sectors) {
        if (sector.density == density) {
            first = &sector;
            break;
        }
    }
    // An "id" fault names the sector that READ ID would answer with (any, when it has none).
    AttemptStatus fault =
        fault_check(*attempt.state, head, first != nullptr ? first->id[2] : 0, FAULT_ID);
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
    Attempt attempt;
    if (AttemptStatus begun = begin_attempt(unit, head, false, attempt); !attempt_ok(begun)) {
        return begun;
    }
    int index = find_sector(attempt.track, id, density);
    AttemptStatus status = fault_check(*attempt.state, head, id[2], FAULT_READ);
    if (attempt_ok(status)) {
        if (!track_has_density(attempt.track, density)) {
            return attempt_status(Condition::no_id_mark);
        }
        if (index < 0) {
            return attempt_status(Condition::sector_not_found);
        }
        status = attempt_status(read_condition(attempt.track->sectors[static_cast<size_t>(index)]));
    }
    // A data CRC error still hands over the sector's (damaged) data.
    if (index >= 0 && (attempt_ok(status) || status.condition == Condition::data_crc_error)) {
        const SectorRecord& sector = attempt.track->sectors[static_cast<size_t>(index)];
        size_t count = bytes < sector_size(sector) ? bytes : sector_size(sector);
        count = count < sector.data.size() ? count : sector.data.size();
        std::memcpy(buffer, sector.data.data(), count);
        *moved = count;
    }
    return status;
}

AttemptStatus write_sector_attempt(int unit, int head, const uint8_t id[4], Density density,
                                   const uint8_t* buffer, size_t bytes) {
    Attempt attempt;
    if (AttemptStatus begun = begin_attempt(unit, head, true, attempt); !attempt_ok(begun)) {
        return begun;
    }
    AttemptStatus status = fault_check(*attempt.state, head, id[2], FAULT_WRITE);
    if (!attempt_ok(status)) {
        return status;
    }
    if (!track_has_density(attempt.track, density)) {
        return attempt_status(Condition::no_id_mark);
    }
    int index = find_sector(attempt.track, id, density);
    if (index < 0) {
        return attempt_status(Condition::sector_not_found);
    }
    // A write lays down a new data field, so a damaged or deleted one becomes sound; a condition
    // of the ID field (its CRC, a sector the controller does not find) keeps it from being found.
    const SectorRecord& sector = attempt.track->sectors[static_cast<size_t>(index)];
    if (!data_field_writable(sector)) {
        return attempt_status(read_condition(sector));
    }
    int cylinder = attempt.state->head_cylinder;
    if (int error =
            attempt.disk->write_sector(cylinder, head, *attempt.track, index, buffer, bytes)) {
        return attempt.disk->failure_status(error, true);
    }
    return attempt_status(Condition::good);
}

} // namespace

AttemptStatus controller_read_id(int unit, int head, Density density, uint8_t id[4]) {
    return end_attempt(unit, head, read_id_attempt(unit, head, density, id));
}

AttemptStatus controller_read_sector(int unit, int head, const uint8_t id[4], Density density,
                                     uint8_t* buffer, size_t bytes, size_t* moved) {
    return end_attempt(unit, head,
                       read_sector_attempt(unit, head, id, density, buffer, bytes, moved));
}

AttemptStatus controller_write_sector(int unit, int head, const uint8_t id[4], Density density,
                                      const uint8_t* buffer, size_t bytes) {
    return end_attempt(unit, head, write_sector_attempt(unit, head, id, density, buffer, bytes));
}

bool controller_read_run(int unit, int head, const uint8_t first_id[4], int count, Density density,
                         uint8_t* buffer, size_t bytes) {
    RunPart part{unit_head_cylinder(unit), head, {}, count};
    std::memcpy(part.first_id, first_id, 4);
    return move_parts(unit, &part, 1, density, buffer, bytes, false);
}

bool controller_write_run(int unit, int head, const uint8_t first_id[4], int count, Density density,
                          const uint8_t* buffer, size_t bytes) {
    RunPart part{unit_head_cylinder(unit), head, {}, count};
    std::memcpy(part.first_id, first_id, 4);
    // The sectors are only read from buffer when writing.
    return move_parts(unit, &part, 1, density, const_cast<uint8_t*>(buffer), bytes, true);
}

bool controller_move_runs(int unit, const RunPart parts[], int part_count, Density density,
                          uint8_t* buffer, size_t bytes, bool write) {
    UnitState* state = described_unit(unit);
    // Only where no attempt can be told from another: no fault scripted, no eject point.
    if (state == nullptr || !state->faults.empty() || state->eject_given) {
        return false;
    }
    return move_parts(unit, parts, part_count, density, buffer, bytes, write);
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
    const TrackRecord* track = disk->known_track(unit_head_cylinder(unit), head);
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
