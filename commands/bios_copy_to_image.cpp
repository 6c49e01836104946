// V through a disk BIOS: a real disk, or several one after another (/D), into one virtual disk
// file, one track per BIOS call and one track per file write. A track that cannot be read whole
// is read again sector by sector; the sectors that stay unreadable are marked in the file and
// collected in the error map, which is written beside the file as its error image at the end.

#include <cstdio>

#include "commands/bios_copy.h"
#include "commands/command_failure.h"
#include "commands/commands.h"
#include "commands/dmk_output.h"
#include "commands/drive_mistake.h"
#include "commands/flux_file.h"
#include "commands/machine_disk_output.h"
#include "commands/messages.h"
#include "commands/progress.h"
#include "disk/bios_select.h"
#include "disk/disk_format.h"
#include "disk/error_map.h"
#include "disk/pc98_bios.h"
#include "host/far_memory.h"
#include "host/files.h"
#include "image/error_image.h"
#include "services/services.h"
#include "settings/settings.h"

namespace {

struct ImageCopy {
    uint8_t drive = 0;
    const char* file_name = nullptr;
    int file = -1;
    uint8_t* track = nullptr;
    bool written = false;              // the file has had its first write
    const MsxFormat* format = nullptr; // the disks' format, as the first disk was sensed
    DmkOutput dmk;                     // the file is a DMK image (dmk.wanted)
};

void release_error_map() {
    heap_free(error_map);
    error_map = nullptr;
}

// Ends the command after its buffers exist: the file being written keeps every whole track
// written before, and no error image is written.
[[noreturn]] void fail_copy(const char* message, uint8_t* track) {
    release_error_map();
    command_fail(message, track);
}

void copy_track(int disk, uint16_t cylinder, uint16_t head, void* state) {
    auto& run = *static_cast<ImageCopy*>(state);
    progress_track(disk, track_index(cylinder, head, run.format->heads));
    TransferStatus status = read_track(cylinder, head, far_address(run.track), run.drive);
    if (status == XFER_NOT_READY) {
        fail_copy(message_cant_read_real_disk, run.track);
    }
    if (status == XFER_ERROR) {
        progress_count_failed(recover_read_track(cylinder, head, run.track, run.drive));
    }
    // The first write cuts an existing file: the error image of the copy it held goes first.
    if (!run.written) {
        discard_old_error_image(run.file_name);
        run.written = true;
    }
    long wrote = run.dmk.wanted ? dmk_output_write(run.dmk, run.track, track_length)
                                : file_write(run.file, run.track, track_length);
    if (wrote != track_length) {
        fail_copy(message_cant_write_image, run.track);
    }
}

} // namespace

int bios_disk_to_image(const char* drive_text, const char* file_name) {
    ImageCopy run;
    run.file_name = file_name;
    run.drive = bios_drive_index(drive_text);
    // Refused before the disk or any file is touched, so the file made is never overwritten.
    if (error_image_replaces_image(file_name)) {
        command_fail(message_error_image_replaces_image, nullptr);
    }
    refuse_machine_disk_output(file_name, message_output_is_machine_disk);
    refuse_error_image_on_machine_disk(file_name);
    run.dmk.wanted = dmk_output_wanted(file_name);
    if (run.dmk.wanted && settings.disk_count != 1) {
        command_fail(message_dmk_one_disk, nullptr);
    }
    keep_flux_or_fail(drive_text, file_name);
    run.format = &bios_identify_disk(run.drive, message_cant_read_real_disk);

    run.track = static_cast<uint8_t*>(heap_alloc(track_buffer_bytes));
    if (run.track == nullptr) {
        command_fail(message_no_memory, nullptr);
    }
    error_map = static_cast<uint8_t*>(heap_alloc(error_map_bytes));
    if (error_map == nullptr) {
        command_fail(message_no_memory, run.track);
    }
    run.file = file_create(file_name);
    if (run.file < 0) {
        fail_copy(open_failure_lines("Can't open output Virtual disk file.\n", file_name).c_str(),
                  run.track);
    }
    if (run.dmk.wanted) {
        dmk_output_begin(run.dmk, run.file, static_cast<uint8_t>(run.drive + 1), *run.format);
    }
    note_made_file(file_name, "a copy goes into a file, R writes onto a disk");
    std::fputs("Copying Virtual disk from real disk...\n", stderr);
    progress_start(settings.disk_count, disk_tracks(*run.format));
    BiosRun disks{DISKRUN_TO_FILE, run.drive, run.format, message_cant_read_real_disk,
                  copy_track,      &run};
    bios_for_each_disk(settings.disk_count, disks);
    progress_end();
    // The error image describes a complete file only, on the storage device before it is written;
    // a file made anew has its folder's entry synced with the error image's, in one sync.
    int folder = -1;
    if ((run.dmk.wanted && dmk_output_end(run.dmk) != 0) ||
        file_close_synced_but_folder(run.file, &folder) != 0 ||
        write_error_image(file_name, folder) != 0) {
        fail_copy(message_cant_write_image, run.track);
    }
    release_error_map();
    heap_free(run.track);
    end_flux_or_fail();
    char* error_image = error_image_name(file_name);
    progress_report_copy(drive_text, file_name, total_sectors(*run.format), "unreadable", false,
                         error_image);
    heap_free(error_image);
    return 0;
}
