// The machine in force and the choice of it at program start.

#include "platform/machine.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "platform/description.h"
#include "platform/disk_image.h"
#include "platform/process.h"
#include "platform/services.h"

Machine machine;

void machine_close_files(Machine& record) {
    for (DiskImage& disk : record.disks) {
        disk_close(disk);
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

void machine_reset() { machine_install(Machine{}); }

void machine_use_host() {
    Machine record;
    for (int unit = 0; unit < 2; ++unit) {
        std::string device = "/dev/fd" + std::to_string(unit);
        if (access(device.c_str(), F_OK) != 0) {
            continue;
        }
        UnitState& state = record.units[unit];
        state.described = true;
        record.drives[unit].unit = unit;
        record.drives[unit].daua = static_cast<uint8_t>(0x90 + unit);
        // A drive that holds no disk, or one of a format no geometry fits, stands empty.
        DiskImage disk;
        std::string problem;
        if (disk_open(device, RawGeometry{}, disk, problem) == 0) {
            record.disks.push_back(std::move(disk));
            state.disks.push_back(static_cast<int>(record.disks.size()) - 1);
            state.has_first_disk = true;
            state.disk_index = 0;
        }
    }
    machine_install(std::move(record));
}

void machine_start() {
    // Empty is unset, so that QUILLET_MACHINE= on a command line goes back to the host.
    const char* path = std::getenv("QUILLET_MACHINE");
    if (path == nullptr || path[0] == '\0') {
        machine_use_host();
        return;
    }
    std::string error;
    if (machine_load_description(path, error) != 0) {
        std::fprintf(stderr, "quillet: machine description %s\n", error.c_str());
        program_exit(1);
    }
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
