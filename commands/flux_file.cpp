/*
 * Has the machine keep a disk's flux in a file and ends the command when that fails. The two
 * functions share only settings.flux_file, and an empty name makes both return at once.
 * keep_flux_or_fail starts the keeping and end_flux_or_fail finishes it, so they go around the
 * reading of the disk in that order.
 */
#include "commands/flux_file.h"

#include <cstring>
#include <string>

#include "commands/command_failure.h"
#include "commands/machine_disk_output.h"
#include "disk/dos_sectors.h"
#include "host/files.h"
#include "host/shown_name.h"
#include "services/services.h"
#include "settings/settings.h"

void keep_flux_or_fail(const char* drive, const char* image_name) {
    const char* name = settings.flux_file;
    if (name[0] == '\0') {
        return;
    }
    if (settings.disk_count != 1) {
        command_fail("quillet: /K keeps the flux of one disk; it cannot be used with /D.\n",
                     nullptr);
    }
    // Equal spellings are refused by the comparison alone, without asking file_same.
    if (std::strcmp(name, image_name) == 0 || file_same(name, image_name)) {
        command_fail("quillet: the flux file (/K) is the output file.\n", nullptr);
    }
    refuse_machine_disk_output(name, "The flux file (/K) is a disk of the machine.\n");
    const int kept = machine_keep_flux(dos_drive_number(drive), name);
    // 1 says the drive is not read from a flux board; another nonzero result is reported as a file
    // that can't be opened.
    if (kept == 1) {
        command_fail(("quillet: /K keeps the flux a flux board reads; the disk in " +
                      std::string(1, drive[0]) + ": is not read from one.\n")
                         .c_str(),
                     nullptr);
    }
    if (kept != 0) {
        command_fail_to_open("Can't open the flux file (/K).\n", name, nullptr);
    }
}

void end_flux_or_fail() {
    if (settings.flux_file[0] == '\0') {
        return;
    }
    std::string reason;
    if (machine_end_keeping_flux(reason) != 0) {
        command_fail(("Can't write the flux file (/K).\nquillet: " +
                      shown_name(settings.flux_file) + ": " + reason + "\n")
                         .c_str(),
                     nullptr);
    }
}
