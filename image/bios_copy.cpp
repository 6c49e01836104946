#include "image/bios_copy.h"

#include <cstdio>

#include "disk/pc98_bios.h"
#include "disk/pc98_drive.h"
#include "image/command_failure.h"
#include "shell/settings.h"

namespace {

// The PC/AT path moves 9 sectors of 512 bytes a track, whatever the disk holds.
constexpr uint16_t at_track_length = 9 * 512;

} // namespace

uint8_t bios_drive_index(const char* drive) {
    char letter = drive[0];
    if (letter >= 'A' && letter <= 'Z') {
        return static_cast<uint8_t>(letter - 'A');
    }
    if (letter >= 'a' && letter <= 'z') {
        return static_cast<uint8_t>(letter - 'a');
    }
    command_fail("Illegal drive specification.\n", nullptr);
}

void bios_identify_disk(uint8_t drive) {
    std::fputs("Media type checking... \n", stderr);
    if (settings.disk_bios == DISKBIOS_PC98) {
        pc98_check_drive(drive);
        std::fputs("Using PC-98x1(Not NX!)/x86 DISK-BIOS.\n", stderr);
        return;
    }
    track_length = at_track_length;
    std::fputs("2DD 9 sector formated.\n", stderr);
    std::fputs("Using PC/AT DISK-BIOS.\n", stderr);
}
