// Copies through a disk BIOS are not built yet: each says so, naming the BIOS the options
// chose, and ends with status 1.

#include <cstdio>

#include "image/commands.h"
#include "platform/process.h"
#include "shell/settings.h"

namespace {

[[noreturn]] void not_available(char command) {
    const char* bios =
        settings.disk_bios == DISKBIOS_PC98 ? "the PC-98 DISK-BIOS (/98)" : "the PC/AT BIOS (/AT)";
    std::fprintf(stderr, "The %c command through %s is not available yet.\n", command, bios);
    program_exit(1);
}

} // namespace

int bios_disk_to_image(const char*, const char*) { not_available('V'); }
int bios_image_to_disk(const char*, const char*) { not_available('R'); }
