// The host machine: the computer's own floppy drives (the floppy controller's, then USB floppy
// drives, then flux boards), or the devices, image files and flux captures that
// QUILLET_DRIVE_A to QUILLET_DRIVE_D name, as units 0 to 3.

#include "machine/host_machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "host/shown_name.h"
#include "machine/board/board_discovery.h"
#include "machine/core/machine.h"
#include "machine/disks/block_device.h"
#include "machine/disks/disk_open.h"
#include "machine/disks/host_floppy_drives.h"

namespace {

constexpr char drive_variable[] = "QUILLET_DRIVE_"; // QUILLET_DRIVE_A to QUILLET_DRIVE_D

// A host drive: a block device is kept whatever its state, so that its use says what is
// wrong (no disk, in use, permission), as is a drive looked for and not found; a file named by
// QUILLET_DRIVE_x must open as a disk. The disk, or nullptr with error.
std::unique_ptr<Disk> host_disk(const std::string& path, bool named, std::string& error) {
    struct stat info = {};
    bool found = stat(path.c_str(), &info) == 0;
    if (found && S_ISBLK(info.st_mode)) {
        return block_device_in_drive(path, &info);
    }
    // A flux board found by its USB ids is the serial line it answers on.
    if (!named && !(found && S_ISCHR(info.st_mode))) {
        return block_device_in_drive(path, nullptr); // not there: its use says so
    }
    return disk_open(path, RawGeometry{}, error);
}

} // namespace

std::string host_drive_variable(int unit) {
    return drive_variable + std::string(1, static_cast<char>('A' + unit));
}

std::vector<HostDrive> host_drives() {
    std::vector<HostDrive> drives;
    for (const std::string& path : host_floppy_drives("/dev", "/sys")) {
        drives.push_back({path, false});
    }
    for (const std::string& path : flux_board_lines("/dev", "/sys")) {
        drives.push_back({path, false});
    }
    if (drives.empty()) {
        drives.push_back({"/dev/fd0", false}); // none found: drive A says so when it is used
    }
    for (int unit = 0; unit < unit_count; ++unit) {
        const char* variable = std::getenv(host_drive_variable(unit).c_str());
        if (variable != nullptr && variable[0] != '\0') {
            drives.resize(std::max(drives.size(), static_cast<size_t>(unit) + 1));
            drives[static_cast<size_t>(unit)] = {variable, true};
        }
    }
    if (drives.size() > unit_count) {
        drives.resize(unit_count);
    }
    return drives;
}

int machine_use_host(std::string& error) {
    std::vector<HostDrive> drives = host_drives();
    Machine record;
    for (size_t unit = 0; unit < drives.size(); ++unit) {
        if (drives[unit].path.empty()) {
            continue;
        }
        std::string problem;
        std::unique_ptr<Disk> disk = host_disk(drives[unit].path, drives[unit].named, problem);
        if (disk == nullptr) {
            error = host_drive_variable(static_cast<int>(unit)) + " \"" +
                    shown_name(drives[unit].path) + "\" " + problem;
            machine_close_files(record);
            return -1;
        }
        UnitState& state = record.units[unit];
        state.described = true;
        record.drives[unit].unit = static_cast<int>(unit);
        record.drives[unit].daua = default_daua(static_cast<int>(unit));
        record.disks.push_back(std::move(disk));
        state.disks.push_back(static_cast<int>(record.disks.size()) - 1);
        state.has_first_disk = true;
        state.disk_index = 0;
    }
    machine_install(std::move(record));
    return 0;
}
