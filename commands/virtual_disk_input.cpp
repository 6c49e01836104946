/*
 * Opens a virtual disk file, brings its sectors within reach and ends the command with a printed
 * line when that fails. open_virtual_disk_or_fail comes first: it begins the image and unpacks an
 * XSA one at once, while a D88 or DMK disk waits until take_d88_disk_or_fail takes it by index.
 * read_boot_sector_or_fail joins these steps for the first disk. The work buffer goes along with
 * each call so that command_fail can give it back.
 */
#include "commands/virtual_disk_input.h"

#include <cstdio>
#include <string>

#include "commands/command_failure.h"
#include "commands/messages.h"
#include "disk/disk_format.h"
#include "formats/d88.h"
#include "formats/dmk.h"
#include "formats/xsa.h"
#include "host/files.h"
#include "host/shown_name.h"

std::string unusable_xsa_line(const char* name, const std::string& problem) {
    return "quillet: \"" + shown_name(name) + "\" " + xsa_unusable_words + problem + "\n";
}

void unpack_xsa_or_fail(const char* name, VirtualDiskFile& image, void* buffer) {
    std::string problem;
    switch (virtual_disk_unpack(image, problem)) {
    case VDISK_TAKEN:
    case VDISK_PAST_END:
        return;
    case VDISK_NO_MEMORY:
        // command_fail does not come back, so this case cannot run on into the next.
        command_fail(message_no_memory, buffer);
    case VDISK_DAMAGED:
        break;
    }
    command_fail(unusable_xsa_line(name, problem).c_str(), buffer);
}

void open_virtual_disk_or_fail(const char* name, int disk_sectors, const char* open_failure,
                               VirtualDiskFile& image, void* buffer) {
    int file = file_open_input(name);
    if (file < 0) {
        command_fail_to_open(open_failure, name, buffer);
    }
    virtual_disk_begin(image, file, disk_sectors);
    // The xsa flag is looked at only after virtual_disk_begin has set up the image from the open
    // file.
    if (image.xsa) {
        unpack_xsa_or_fail(name, image, buffer);
    }
}

bool take_d88_disk_or_fail(const char* name, VirtualDiskFile& image, int disk, void* buffer) {
    std::string problem;
    switch (virtual_disk_take(image, disk, problem)) {
    case VDISK_TAKEN:
        return true;
    case VDISK_PAST_END:
        return false;
    case VDISK_NO_MEMORY:
        command_fail(message_no_memory, buffer);
    case VDISK_DAMAGED:
        break;
    }
    std::string line = "quillet: \"" + shown_name(name) + "\" " +
                       (image.dmk ? dmk_unusable_words : d88_unusable_words) + problem + "\n";
    command_fail(line.c_str(), buffer);
}

void refuse_unsound_d88_disk(const VirtualDiskFile& image, void* buffer) {
    int unsound = virtual_disk_first_unsound(image);
    if (unsound < 0) {
        return;
    }
    int per_track = image.geometry.sectors_per_track;
    int heads = image.geometry.heads;
    // Both numbers divide below, so a geometry without sectors or heads must end the command here.
    if (per_track < 1 || heads < 1) {
        command_fail("Virtual disk file records no sector.\n", buffer);
    }
    // Stays empty for the first disk; image.disk counts from 0, so 1 prints as " of disk 2".
    char disk[24] = "";
    if (image.disk > 0) {
        std::snprintf(disk, sizeof disk, " of disk %d", image.disk + 1);
    }
    char line[160];
    // Undoes the logical numbering: with 9 sectors a track and 2 heads, sector 31 is sector 31 % 9
    // + 1 = 5, cylinder 31 / 18 = 1, head 31 / 9 % 2 = 1.
    std::snprintf(line, sizeof line,
                  "Virtual disk file holds no sound 512-byte sector %d of cylinder %d, head %d "
                  "(logical sector %d%s).\n",
                  unsound % per_track + 1, unsound / (per_track * heads),
                  unsound / per_track % heads, unsound, disk);
    command_fail(line, buffer);
}

void read_boot_sector_or_fail(const char* name, VirtualDiskFile& image, uint8_t* buffer) {
    if (image.d88 || image.dmk) {
        take_d88_disk_or_fail(name, image, 0, buffer);
        refuse_unsound_d88_disk(image, buffer);
    }
    // Raw and XSA images come straight here; a short read counts as a failure.
    if (virtual_disk_read(image, buffer, boot_sector_bytes) != boot_sector_bytes) {
        command_fail(message_cant_read_image, buffer);
    }
}
