// Commands whose handlers are not built yet: each says so and ends with status 1.

#include <cstdio>

#include "image/commands.h"
#include "platform/process.h"

namespace {

[[noreturn]] void not_available(const char* command) {
    std::fprintf(stderr, "The %s command is not available yet.\n", command);
    program_exit(1);
}

} // namespace

int bios_disk_to_image(const char*, const char*) { not_available("V (/98, /AT)"); }
int bios_image_to_disk(const char*, const char*) { not_available("R (/98, /AT)"); }
