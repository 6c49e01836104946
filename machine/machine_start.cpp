// The choice of the machine at program start: a description, or the host.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/process.h"
#include "machine/bios/controller.h"
#include "machine/description.h"
#include "machine/host_machine.h"
#include "machine/machine_choice.h"
#include "services/services.h"

const char* machine_description_named() {
    // Empty is unset, so that QUILLET_MACHINE= on a command line goes back to the host.
    const char* path = std::getenv("QUILLET_MACHINE");
    return path == nullptr || path[0] == '\0' ? nullptr : path;
}

void machine_load_or_exit(const char* path, bool only_look) {
    for (int unit = 0; unit < unit_count; ++unit) {
        const char* named = std::getenv(host_drive_variable(unit).c_str());
        if (named != nullptr && named[0] != '\0') {
            std::fprintf(stderr,
                         "quillet: %s names a drive of the host machine and cannot be used with "
                         "QUILLET_MACHINE; name the disk in the description instead\n",
                         host_drive_variable(unit).c_str());
            program_exit(1);
        }
    }
    std::string error;
    if (machine_load_description(path, error, only_look) != 0) {
        std::fprintf(stderr, "quillet: machine description %s\n", error.c_str());
        program_exit(1);
    }
}

void machine_start() {
    const char* path = machine_description_named();
    if (path == nullptr) {
        std::string error;
        if (machine_use_host(error) != 0) {
            std::fprintf(stderr, "quillet: %s\n", error.c_str());
            program_exit(1);
        }
        return;
    }
    machine_load_or_exit(path, false);
}
