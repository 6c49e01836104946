// The choice of the machine at program start: a description, or the host.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/process.h"
#include "machine/controller.h"
#include "machine/description.h"
#include "machine/host_machine.h"
#include "services/services.h"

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
        const char* named = std::getenv(host_drive_variable(unit).c_str());
        if (named != nullptr && named[0] != '\0') {
            std::fprintf(stderr,
                         "quillet: %s names a drive of the host machine and cannot be used with "
                         "QUILLET_MACHINE; name the disk in the description instead\n",
                         host_drive_variable(unit).c_str());
            program_exit(1);
        }
    }
    if (machine_load_description(path, error) != 0) {
        std::fprintf(stderr, "quillet: machine description %s\n", error.c_str());
        program_exit(1);
    }
}
