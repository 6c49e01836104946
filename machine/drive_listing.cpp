// The list of drives that --drives prints: for each drive letter, what stands behind it and how
// it stands now, seen without taking any drive. The host machine's drives are looked at where
// they are; a machine description is loaded as a run loads it, except that no block device is
// opened and no trace file made.

#include <cstdint>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "host/shown_name.h"
#include "machine/core/machine.h"
#include "machine/disks/block_device.h"
#include "machine/disks/disk_open.h"
#include "machine/host_machine.h"
#include "machine/machine_choice.h"
#include "services/services.h"

namespace {

std::string letter_of(int drive) { return std::string(1, static_cast<char>('A' + drive)) + ":"; }

// A disk's words: its kind, its state, and "write protected" when it is there and protected
// (`protection` as the unit's description sets it: -1 unset, 0 or 1).
std::string disk_words(Disk& disk, int protection) {
    DiskLook seen = disk.look();
    std::string words = shown_name(disk.path) + ", " + disk.describe();
    if (!seen.state.empty()) {
        words += ", " + seen.state;
    }
    bool flagged = protection >= 0 ? protection != 0 : disk.header_protected;
    if (seen.usable && (flagged || !disk.writable)) {
        words += ", write protected";
    }
    return words;
}

// Who put the drive there: the variable that named it, else the kind of host drive its name
// says (the floppy controller's fd0 and fd1, a flux board's serial line, or a USB floppy drive
// found through sysfs).
std::string host_origin(const HostDrive& drive, int unit, const struct stat* node) {
    if (drive.named) {
        return host_drive_variable(unit);
    }
    std::string name = drive.path.substr(drive.path.rfind('/') + 1);
    if (name == "fd0" || name == "fd1") {
        return "floppy controller drive " + name.substr(2);
    }
    if (node != nullptr && S_ISCHR(node->st_mode)) {
        return "flux board";
    }
    return "USB floppy drive";
}

// One line for each drive of the host machine; a file named by QUILLET_DRIVE_x that is no disk
// says why in its line, as its run would refuse it.
std::string host_lines() {
    std::string lines;
    std::vector<HostDrive> drives = host_drives();
    for (size_t unit = 0; unit < drives.size(); ++unit) {
        const HostDrive& drive = drives[unit];
        if (drive.path.empty()) {
            continue;
        }
        int number = static_cast<int>(unit);
        struct stat node = {};
        bool found = stat(drive.path.c_str(), &node) == 0;
        lines +=
            letter_of(number) + " " + host_origin(drive, number, found ? &node : nullptr) + ": ";
        std::unique_ptr<Disk> disk;
        std::string problem;
        if (found && S_ISBLK(node.st_mode)) {
            disk = block_device_in_drive(drive.path, &node, false);
        } else if (!drive.named && !(found && S_ISCHR(node.st_mode))) {
            disk = block_device_in_drive(drive.path, nullptr, false);
        } else {
            disk =
                disk_open(drive.path, RawGeometry{}, problem, DISK_LOOK, found ? &node : nullptr);
        }
        if (disk == nullptr) {
            lines += shown_name(drive.path) + " " + problem + "\n";
            continue;
        }
        lines += disk_words(*disk, -1) + "\n";
    }
    return lines;
}

// What a unit of the description holds: the disk in its drive, its step where it reads every
// other track, the list of disks that go in at the prompts, and the faults scripted for it.
std::string unit_words(int unit) {
    UnitState& state = machine.units[unit];
    std::string words = "unit " + std::to_string(unit) + ": ";
    if (state.has_first_disk) {
        words +=
            disk_words(*machine.disks[static_cast<size_t>(state.disks[0])], state.write_protected);
    } else {
        words += state.write_protected == 1 ? "no disk, write protected" : "no disk";
    }
    if (state.step != 1) {
        words += "; step " + std::to_string(state.step) + " (cylinder c at track " +
                 std::to_string(state.step) + "c)";
    }
    size_t first_next = state.has_first_disk ? 1 : 0;
    if (state.disks.size() > first_next) {
        words += "; next:";
        for (size_t i = first_next; i < state.disks.size(); ++i) {
            words += (i == first_next ? " " : ", ") +
                     shown_name(machine.disks[static_cast<size_t>(state.disks[i])]->path);
        }
    }
    if (!state.faults.empty()) {
        size_t count = state.faults.size();
        words += "; " + std::to_string(count) + (count == 1 ? " fault" : " faults") + " scripted";
    }
    return words;
}

// The line that says the drives are a description's, then one line for each drive letter,
// then one for each unit no letter names.
std::string machine_lines(const char* path) {
    machine_load_or_exit(path, true);
    std::string lines =
        "Machine description " + shown_name(path) + " (QUILLET_MACHINE), not the host's drives:\n";
    bool lettered[unit_count] = {};
    for (int drive = 0; drive < drive_letter_count; ++drive) {
        int unit = machine.drives[drive].unit;
        if (unit >= 0 && unit < unit_count) {
            lettered[unit] = true;
            lines += letter_of(drive) + " " + unit_words(unit) + "\n";
        }
    }
    for (int unit = 0; unit < unit_count; ++unit) {
        if (machine.units[unit].described && !lettered[unit]) {
            lines += "(no letter) " + unit_words(unit) + "\n";
        }
    }
    return lines;
}

} // namespace

void machine_drive_lines(std::string& lines) {
    const char* path = machine_description_named();
    lines = path != nullptr ? machine_lines(path) : host_lines();
}
