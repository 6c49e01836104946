// The machine in force: installing it, closing its files, and what it says of DOS and the
// drive letters.

#include "machine/core/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "machine/disks/disk_open.h"

Machine machine;

void machine_close_files(Machine& record) {
    for (std::unique_ptr<Disk>& disk : record.disks) {
        disk->close();
    }
    if (record.trace_fd >= 0) {
        close(record.trace_fd);
        record.trace_fd = -1;
    }
}

void machine_install(Machine&& record) {
    machine_close_files(machine);
    machine = std::move(record);
}

bool disk_in_a_drive(const Machine& record, int disk) {
    for (const UnitState& state : record.units) {
        if (state.described && state.disk_index >= 0 &&
            state.disks[static_cast<size_t>(state.disk_index)] == disk) {
            return true;
        }
    }
    return false;
}

void machine_reset() { machine_install(Machine{}); }

Disk* unit_disk(int unit) {
    if (unit < 0 || unit >= unit_count || !machine.units[unit].described) {
        return nullptr;
    }
    const UnitState& state = machine.units[unit];
    if (state.disk_index < 0) {
        return nullptr;
    }
    std::unique_ptr<Disk>& disk =
        machine.disks[static_cast<size_t>(state.disks[static_cast<size_t>(state.disk_index)])];
    // A disk swapped in is opened when it is first used; until it opens, it stays away.
    if (disk->reopen_when_used) {
        std::string problem;
        std::unique_ptr<Disk> again = disk_open(disk->path, disk->geometry, problem);
        if (again == nullptr) {
            disk->tell_problem_once(" " + problem);
            return nullptr;
        }
        again->wiring = disk->wiring;
        disk = std::move(again);
    }
    return disk->ready() ? disk.get() : nullptr;
}

int machine_dos_version() { return machine.dos_version; }

int machine_current_drive() { return machine.current_drive; }

bool machine_pc98_extension() { return machine.pc98; }

int machine_drive_unit(int drive) {
    if (drive < 0 || drive >= drive_letter_count) {
        return -1;
    }
    return machine.drives[drive].unit;
}

uint8_t machine_drive_daua(int drive) {
    if (drive < 0 || drive >= drive_letter_count || machine.drives[drive].unit < 0) {
        return 0;
    }
    return machine.drives[drive].daua;
}
