// N: a new virtual disk file whose boot sector is the first 512 bytes of another file (a virtual
// disk file or a base boot sector file) and whose rest is an empty file system of the chosen
// format. Nothing of the source beyond its first 512 bytes is read; no disk is involved.

#include <cstdio>

#include "commands/command_failure.h"
#include "commands/commands.h"
#include "commands/drive_mistake.h"
#include "commands/machine_disk_output.h"
#include "commands/messages.h"
#include "commands/new_image.h"
#include "commands/virtual_disk_input.h"
#include "disk/disk_format.h"
#include "host/files.h"
#include "image/image_format.h"
#include "services/services.h"

int new_image_from_image(const char* source_name, const char* new_name, int16_t media) {
    // Writing the new file cuts it to length 0: when both names lead to one file, that would
    // destroy the source. Refused before anything is touched.
    if (file_same(source_name, new_name)) {
        command_fail("Source and new virtual disk file are the same file.\n", nullptr);
    }
    refuse_machine_disk_output(new_name, message_output_is_machine_disk);
    uint8_t* buffer = work_buffer_or_fail(new_image_buffer_bytes);
    int new_file = output_file_or_fail(new_name, buffer);
    note_made_file(new_name, "a new image goes into a file, R writes one onto a disk");
    VirtualDiskFile source;
    open_virtual_disk_or_fail(source_name, 1, message_cant_open_input, source, buffer);
    std::fputs("Making New virtual disk file from virturl disk file.\n", stderr);
    read_boot_sector_or_fail(source_name, source, buffer);
    fit_boot_sector_to_format(buffer, media_format(media));
    if (file_write(new_file, buffer, boot_sector_bytes) != boot_sector_bytes) {
        command_fail(message_cant_write_image, buffer);
    }
    virtual_disk_end(source);
    finish_new_image(buffer, new_file, media);
    close_output_or_fail(new_file, buffer);
    heap_free(buffer);
    return 0;
}
