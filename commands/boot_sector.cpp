// B and S: one boot sector between a file and a real disk's logical sector 0, through DOS.
// Nothing in the sector is examined or adjusted, and no other sector is touched. M is S with an
// empty file system after the boot sector: a new virtual disk file of the chosen format, whatever
// the disk's own format.

#include <cstdio>

#include "commands/command_failure.h"
#include "commands/commands.h"
#include "commands/drive_mistake.h"
#include "commands/machine_disk_output.h"
#include "commands/messages.h"
#include "commands/new_image.h"
#include "commands/virtual_disk_input.h"
#include "disk/disk_format.h"
#include "disk/dos_sectors.h"
#include "disk/verify.h"
#include "host/files.h"
#include "image/image_format.h"
#include "services/services.h"
#include "settings/settings.h"

namespace {

// Only the first 512 bytes are used (1024 by B with /V and by M).
constexpr int boot_buffer_bytes = 4096;
static_assert(boot_buffer_bytes >= new_image_buffer_bytes);

// A new file that holds the boot sector of a real disk, still open, and the work buffer.
struct SavedBootSector {
    int file = -1;
    uint8_t* buffer = nullptr;
};

// S's steps, which M takes too: the medium in the drive checked through DOS, then its sector 0
// written as the first 512 bytes of a new file_name, after `announcement`, made to describe the
// format `fit` first when one is given (M); made_clause says what the file is for a name that
// looks like a drive (note_made_file). Any failure ends the command.
SavedBootSector save_boot_sector(const char* drive, const char* file_name, const char* announcement,
                                 const char* made_clause, const MediaFormat* fit) {
    refuse_machine_disk_output(file_name, message_output_is_machine_disk);
    uint8_t drive_number = dos_drive_number(drive);
    if (dos_disk_format(drive_number) == nullptr) {
        fail_no_disk_in_drive(message_source_not_2dd, drive, file_name, true);
    }
    SavedBootSector saved;
    saved.buffer = work_buffer_or_fail(boot_buffer_bytes);
    saved.file = output_file_or_fail(file_name, saved.buffer);
    note_made_file(file_name, made_clause);
    std::fputs(announcement, stderr);
    if (dos_read_sectors(saved.buffer, drive_number, 1, 0) != 0) {
        command_fail(message_cant_read_disk, saved.buffer);
    }
    if (fit != nullptr) {
        fit_boot_sector_to_format(saved.buffer, *fit);
    }
    if (file_write(saved.file, saved.buffer, boot_sector_bytes) != boot_sector_bytes) {
        command_fail(message_cant_write_image, saved.buffer);
    }
    return saved;
}

} // namespace

int boot_file_to_disk(const char* file_name, const char* drive) {
    uint8_t drive_number = dos_drive_number(drive);
    if (dos_disk_format(drive_number) == nullptr) {
        fail_no_disk_in_drive(message_target_not_2dd, drive, file_name, false);
    }
    uint8_t* buffer = work_buffer_or_fail(boot_buffer_bytes);
    VirtualDiskFile image;
    open_virtual_disk_or_fail(file_name, 1, message_cant_open_input, image, buffer);
    std::fputs("Copying real disk's Boot sector from virtual disk file's Boot sector...\n", stderr);
    // The disk is written only once the whole sector is in hand.
    read_boot_sector_or_fail(file_name, image, buffer);
    if (dos_write_sectors(buffer, drive_number, 1, 0) != 0) {
        command_fail(message_cant_write_disk, buffer);
    }
    // The sector is read back into the unused part of the buffer.
    int unverified = 0;
    if (settings.verify) {
        read_back_or_fail(
            verify_dos_sectors(buffer, buffer + boot_sector_bytes, drive_number, 1, 0),
            message_cant_write_disk, buffer, &unverified);
    }
    virtual_disk_end(image);
    heap_free(buffer);
    return unverified == 0 ? 0 : 1;
}

int boot_disk_to_file(const char* drive, const char* file_name) {
    SavedBootSector saved =
        save_boot_sector(drive, file_name, "Save real disk's boot sector to virturl disk file.\n",
                         "a boot sector goes into a file, B writes one onto a disk", nullptr);
    close_output_or_fail(saved.file, saved.buffer);
    heap_free(saved.buffer);
    return 0;
}

int new_image_from_disk(const char* drive, const char* file_name, int16_t media) {
    SavedBootSector saved = save_boot_sector(
        drive, file_name, "Making new virturl disk file from real disk.\n",
        "a new image goes into a file, R writes one onto a disk", &media_format(media));
    finish_new_image(saved.buffer, saved.file, media);
    close_output_or_fail(saved.file, saved.buffer);
    heap_free(saved.buffer);
    return 0;
}
