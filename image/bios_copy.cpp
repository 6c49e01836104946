#include "image/bios_copy.h"

#include <cstdio>

#include "disk/disk_format.h"
#include "disk/pc98_bios.h"
#include "disk/pc98_drive.h"
#include "disk/pcat_bios.h"
#include "disk/pcat_media.h"
#include "image/command_failure.h"
#include "settings/settings.h"

namespace {

// Sets the PC/AT path's geometry for the disk it found, or refuses a 2HD disk before any disk or
// file is touched.
void at_check_drive(uint8_t drive) {
    AtMedia media = at_sense_media(drive);
    if (media == ATMEDIA_2HD) {
        command_fail("2HD isn't supported.\n", nullptr);
    }
    const MediaFormat& format = media == ATMEDIA_2DD8 ? disk_2dd8 : disk_2dd9;
    at_sectors_per_track = static_cast<uint16_t>(format.sectors_per_track);
    track_length = static_cast<uint16_t>(track_bytes(format));
    std::fputs(media == ATMEDIA_2DD8 ? "2DD 8 sector formated.\n" : "2DD 9 sector formated.\n",
               stderr);
}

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
    at_check_drive(drive);
    std::fputs("Using PC/AT DISK-BIOS.\n", stderr);
}
