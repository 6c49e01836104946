// R through a disk BIOS: a virtual disk file back onto a real disk, or onto several one after
// another (/D), one track per file read and one track per BIOS call. The target disk's format
// decides the size of a track; the file is checked against it before the first write
// (write_back_check.h), then read strictly in order. A track that cannot be written whole is
// written again sector by sector, and the sectors that still fail are reported; the copy goes
// on, and the run ends with status 1.

#include <cstdio>

#include "commands/bios_copy.h"
#include "commands/command_failure.h"
#include "commands/commands.h"
#include "commands/dmk_write_back.h"
#include "commands/messages.h"
#include "commands/progress.h"
#include "commands/virtual_disk_input.h"
#include "commands/write_back_check.h"
#include "disk/bios_select.h"
#include "disk/disk_format.h"
#include "disk/pc98_bios.h"
#include "disk/verify.h"
#include "host/far_memory.h"
#include "host/files.h"
#include "services/services.h"
#include "settings/settings.h"

static_assert(track_buffer_bytes >= write_back_check_bytes);

namespace {

struct WriteBack {
    uint8_t drive = 0;
    VirtualDiskFile image;
    uint8_t* track = nullptr;
    uint8_t* readback = nullptr; // with /V
    int unverified = 0;
    int unwritten = 0;
    const MsxFormat* format = nullptr; // the disks' format, as the first disk was sensed
};

void write_track_back(int disk, uint16_t cylinder, uint16_t head, void* state) {
    auto& run = *static_cast<WriteBack*>(state);
    progress_track(disk, track_index(cylinder, head, run.format->heads));
    // A piece the file cannot give whole is not written.
    if (virtual_disk_read(run.image, run.track, track_length) != track_length) {
        command_fail(message_cant_read_image, run.track);
    }
    TransferStatus status = write_track(cylinder, head, far_address(run.track), run.drive);
    if (status == XFER_NOT_READY) {
        command_fail(message_cant_write_real_disk, run.track);
    }
    // A sector that failed its write and then its read-back counts once.
    TrackSectors not_moved = 0;
    if (status == XFER_ERROR) {
        not_moved = recover_write_track(cylinder, head, run.track, run.drive);
        run.unwritten += track_sectors_count(not_moved);
    }
    if (settings.verify) {
        read_back_or_fail(
            verify_track(cylinder, head, run.track, run.readback, run.drive, &not_moved),
            message_cant_write_real_disk, run.track, &run.unverified);
    }
    progress_count_failed(track_sectors_count(not_moved));
}

} // namespace

int bios_image_to_disk(const char* file_name, const char* drive_text) {
    WriteBack run;
    run.drive = bios_drive_index(drive_text);
    const MsxFormat& format = bios_identify_disk(run.drive, message_cant_write_real_disk);
    run.format = &format;

    // With /V the read-back buffer follows the track buffer in the same block.
    size_t buffer_bytes = settings.verify ? 2 * track_buffer_bytes : track_buffer_bytes;
    run.track = work_buffer_or_fail(buffer_bytes);
    run.readback = run.track + track_buffer_bytes;
    // This path's message ends with a full stop, unlike DOS's.
    open_virtual_disk_or_fail(file_name, total_sectors(format),
                              "Can't open input Virtual disk file.\n", run.image, run.track);
    std::fputs("Copying Real disk from virtual disk...\n", stderr);
    refuse_file_unfit_for_disk(file_name, run.image, format, run.track);
    if (run.image.dmk &&
        write_dmk_tracks(file_name, run.image, static_cast<uint8_t>(run.drive + 1),
                         message_cant_write_real_disk, run.track, &run.unverified) == 0) {
        virtual_disk_end(run.image);
        heap_free(run.track);
        return run.unverified == 0 ? 0 : 1;
    }
    progress_start(settings.disk_count, disk_tracks(format));
    BiosRun disks{DISKRUN_TO_DISK,  run.drive, &format, message_cant_write_real_disk,
                  write_track_back, &run};
    bios_for_each_disk(settings.disk_count, disks);
    progress_end();
    virtual_disk_end(run.image);
    heap_free(run.track);
    progress_report_copy(file_name, drive_text, total_sectors(format),
                         settings.verify ? "not written or not verified" : "not written",
                         settings.verify, nullptr);
    return run.unverified == 0 && run.unwritten == 0 ? 0 : 1;
}
