#pragma once
// The options in force for the run: filled by the shell before the command is dispatched, only
// read after, by the commands and the disk layers below them.

#include <cstdint>

// Which way the copy commands reach a disk.
enum DiskBios : int16_t {
    DISKBIOS_DOS = 0,  // DOS logical sector I/O
    DISKBIOS_PC98 = 1, // PC-98 DISK-BIOS, INT 1Bh (/98)
    DISKBIOS_PCAT = 2, // PC/AT BIOS, INT 13h (/AT)
};

// The formats of a new virtual disk file (option /M).
enum MediaType : int16_t {
    MEDIA_2DD9 = 0, // /M29: 2DD, 9 sectors per track
    MEDIA_2DD8 = 1, // /M28: 2DD, 8 sectors per track
    MEDIA_1DD9 = 2, // /M19: 1DD, 9 sectors per track
    MEDIA_1DD8 = 3, // /M18: 1DD, 8 sectors per track
};

constexpr int base_boot_file_size = 64; // 63 characters and the terminator
constexpr int flux_file_size = 4096;    // a path as long as Linux takes, and the terminator

struct Settings {
    int16_t disk_bios = DISKBIOS_DOS; // a DiskBios
    int16_t new_media = MEDIA_2DD9;   // a MediaType
    int16_t disk_count = 1;           // disks of a multi-disk run (/D)
    bool verify = false;              // read back what R and B write (/V)
    bool rescue = false;              // V reads again only what the error image marks (/U)
    char base_boot_file[base_boot_file_size] = "default.bsc";
    // Set when a /B value did not fit base_boot_file; the run is then refused.
    bool base_boot_file_too_long = false;
    // V from a flux board also keeps the flux it reads in this SCP file (/K); empty: none.
    char flux_file[flux_file_size] = "";
    bool flux_file_too_long = false; // a /K value did not fit flux_file: the run is refused
};

extern Settings settings;

// Puts every field back to its default.
void settings_reset();
