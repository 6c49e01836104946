// The flux a board's drive reads, kept in a file beside a copy's image: the disk behind the
// drive letter, as DOS names it, keeps it itself (Disk::keep_flux).

#include "machine/core/machine.h"
#include "machine/core/machine_state.h"
#include "services/services.h"

namespace {

// The disk keeping its flux, as an index into the machine's disks; -1 for none.
int keeping_disk = -1;

} // namespace

int machine_keep_flux(uint8_t drive_number, const char* name) {
    const int letter = drive_number == 0 ? machine.current_drive : drive_number - 1;
    const int unit = machine_drive_unit(letter);
    if (unit < 0 || unit >= unit_count || !machine.units[unit].described ||
        machine.units[unit].disk_index < 0) {
        return 1;
    }
    const UnitState& state = machine.units[unit];
    const int disk = state.disks[static_cast<size_t>(state.disk_index)];
    const int result = machine.disks[static_cast<size_t>(disk)]->keep_flux(name);
    if (result == 0) {
        keeping_disk = disk;
    }
    return result;
}

int machine_end_keeping_flux(std::string& reason) {
    if (keeping_disk < 0 || static_cast<size_t>(keeping_disk) >= machine.disks.size()) {
        return 0;
    }
    const int disk = keeping_disk;
    keeping_disk = -1;
    return machine.disks[static_cast<size_t>(disk)]->end_keeping_flux(reason);
}
