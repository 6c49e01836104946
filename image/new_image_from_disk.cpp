// M: a new virtual disk file whose boot sector is a real disk's sector 0 and whose rest is an
// empty file system of the chosen format. Only sector 0 of the disk is read, through DOS; the
// disk's own format has no bearing on the new file's.

#include <cstdio>

#include "disk/dos_sectors.h"
#include "host/files.h"
#include "image/command_failure.h"
#include "image/commands.h"
#include "image/image_format.h"
#include "image/machine_disk_output.h"
#include "image/messages.h"
#include "image/new_image.h"
#include "services/services.h"

int new_image_from_disk(const char* drive, const char* file_name, int16_t media) {
    refuse_machine_disk_output(file_name, message_output_is_machine_disk);
    uint8_t drive_number = dos_drive_number(drive);
    if (dos_media_check(drive_number) == DOSMEDIA_UNSUPPORTED) {
        command_fail(message_source_not_2dd, nullptr);
    }
    uint8_t* buffer = work_buffer_or_fail(new_image_buffer_bytes);
    int file = output_file_or_fail(file_name, buffer);
    std::fputs("Making new virturl disk file from real disk.\n", stderr);
    if (dos_read_sectors(buffer, drive_number, 1, 0) != 0) {
        command_fail(message_cant_read_disk, buffer);
    }
    if (file_write(file, buffer, boot_sector_bytes) != boot_sector_bytes) {
        command_fail(message_cant_write_image, buffer);
    }
    finish_new_image(buffer, file, media);
    close_output_or_fail(file, buffer);
    heap_free(buffer);
    return 0;
}
