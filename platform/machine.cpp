// The machine in force and the choice of it at program start.

#include "platform/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/description.h"
#include "platform/disk_image.h"
#include "platform/host_device.h"
#include "platform/host_drives.h"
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

namespace {

constexpr char drive_variable[] = "QUILLET_DRIVE_"; // QUILLET_DRIVE_A to QUILLET_DRIVE_D

std::string drive_variable_of(int unit) {
    return drive_variable + std::string(1, static_cast<char>('A' + unit));
}

// A host drive: a block device is kept whatever its state, so that its use says what is
// wrong (no disk, in use, permission), as is a drive looked for and not found; a file named by
// QUILLET_DRIVE_x must open as a disk. 0, or -1 with error.
int host_disk(const std::string& path, bool named, DiskImage& disk, std::string& error) {
    struct stat info = {};
    if (stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode)) {
        disk = DiskImage{};
        disk.path = path;
        disk.kind = DISK_DEVICE;
        disk.file_device = static_cast<uint64_t>(info.st_dev);
        disk.file_inode = static_cast<uint64_t>(info.st_ino);
        device_open(disk);
        return 0;
    }
    if (!named) {
        // A drive that is not there: its use says so.
        disk = DiskImage{};
        disk.path = path;
        disk.kind = DISK_DEVICE;
        return 0;
    }
    return disk_open(path, RawGeometry{}, disk, error);
}

} // namespace

int machine_use_host(std::string& error) {
    std::vector<std::string> paths = host_floppy_drives("/dev", "/sys");
    if (paths.empty()) {
        paths.push_back("/dev/fd0"); // none found: drive A says so when it is used
    }
    std::vector<bool> named(unit_count, false);
    for (int unit = 0; unit < unit_count; ++unit) {
        const char* variable = std::getenv(drive_variable_of(unit).c_str());
        if (variable != nullptr && variable[0] != '\0') {
            paths.resize(std::max(paths.size(), static_cast<size_t>(unit) + 1));
            paths[static_cast<size_t>(unit)] = variable;
            named[static_cast<size_t>(unit)] = true;
        }
    }
    Machine record;
    for (size_t unit = 0; unit < paths.size() && unit < unit_count; ++unit) {
        if (paths[unit].empty()) {
            continue;
        }
        DiskImage disk;
        std::string problem;
        if (host_disk(paths[unit], named[unit], disk, problem) != 0) {
            error =
                drive_variable_of(static_cast<int>(unit)) + " \"" + paths[unit] + "\" " + problem;
            machine_close_files(record);
            return -1;
        }
        UnitState& state = record.units[unit];
        state.described = true;
        record.drives[unit].unit = static_cast<int>(unit);
        record.drives[unit].daua = static_cast<uint8_t>(0x90 + unit);
        record.disks.push_back(std::move(disk));
        state.disks.push_back(static_cast<int>(record.disks.size()) - 1);
        state.has_first_disk = true;
        state.disk_index = 0;
    }
    machine_install(std::move(record));
    return 0;
}

void machine_start() {
    // Empty is unset, so that QUILLET_MACHINE= on a command line goes back to the host.
    const char* path = std::getenv("QUILLET_MACHINE");
    std::string error;
    if (path == nullptr || path[0] == '\0') {
        if (machine_use_host(error) != 0) {
            std::fprintf(stderr, "quillet: %s\n", error.c_str());
            program_exit(1);
        }
        return;
    }
    for (int unit = 0; unit < unit_count; ++unit) {
        const char* named = std::getenv(drive_variable_of(unit).c_str());
        if (named != nullptr && named[0] != '\0') {
            std::fprintf(stderr,
                         "quillet: %s names a drive of the host machine and cannot be used with "
                         "QUILLET_MACHINE; name the disk in the description instead\n",
                         drive_variable_of(unit).c_str());
            program_exit(1);
        }
    }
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
