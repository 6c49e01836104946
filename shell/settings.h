#pragma once
// The options in force for the run: filled before the command is dispatched, only read after.

#include <cstdint>

#include "disk/disk_bios.h"
#include "image/media_type.h"

constexpr int base_boot_file_size = 64; // 63 characters and the terminator

struct Settings {
    int16_t disk_bios = DISKBIOS_DOS; // a DiskBios
    int16_t new_media = MEDIA_2DD9;   // a MediaType
    int16_t disk_count = 1;           // disks of a multi-disk run (/D)
    bool rescue = false;              // V reads again only what its error image marks (/U)
    char base_boot_file[base_boot_file_size] = "default.bsc";
    // Set when a /B value did not fit base_boot_file; the run is then refused.
    bool base_boot_file_too_long = false;
};

extern Settings settings;

// Puts every field back to its default.
void settings_reset();
