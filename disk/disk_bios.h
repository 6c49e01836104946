#pragma once
// Which way the copy commands reach a disk.

#include <cstdint>

enum DiskBios : int16_t {
    DISKBIOS_DOS = 0,  // DOS logical sector I/O
    DISKBIOS_PC98 = 1, // PC-98 DISK-BIOS, INT 1Bh (/98)
    DISKBIOS_PCAT = 2, // PC/AT BIOS, INT 13h (/AT)
};
