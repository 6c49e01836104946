// V and R through DOS: whole disks between a real drive and a virtual disk file, eight logical
// sectors per DOS call and one 4096-byte block per file read or write. The first failure ends
// the run; there is no retry and no error image on this path, and V removes the error image an
// earlier copy through a disk BIOS left under the file's error image name.

#include <cstdio>

#include "commands/command_failure.h"
#include "commands/commands.h"
#include "commands/disk_prompt.h"
#include "commands/dmk_output.h"
#include "commands/dmk_write_back.h"
#include "commands/drive_mistake.h"
#include "commands/flux_file.h"
#include "commands/machine_disk_output.h"
#include "commands/messages.h"
#include "commands/progress.h"
#include "commands/virtual_disk_input.h"
#include "commands/write_back_check.h"
#include "disk/disk_format.h"
#include "disk/dos_sectors.h"
#include "disk/verify.h"
#include "host/files.h"
#include "image/error_image.h"
#include "services/services.h"
#include "settings/settings.h"

namespace {

constexpr int block_sectors = 8;
constexpr int block_bytes = block_sectors * sector_bytes;
static_assert(block_bytes >= write_back_check_bytes);

// The transfers of one disk of the format: 180 for a 2DD 9-sector disk (1440 sectors), 40 for a
// 1D 8-sector one (320); every format's sectors are a whole number of transfers.
int transfers_per_disk(const MsxFormat& format) { return total_sectors(format) / block_sectors; }
static_assert(total_sectors(disk_2dd8) % block_sectors == 0);

// The track that transfer i of a disk of the format begins in.
int track_of_transfer(int i, const MsxFormat& format) {
    return i * block_sectors / format.sectors_per_track;
}

// One run of either direction: the drive, the disks' format, the file and the block.
struct DosCopy {
    uint8_t drive_number = 0;
    const MsxFormat* format = nullptr; // of each disk, as the first disk was found
    int transfers = 0;                 // of each disk
    int file = -1;                     // V's output
    VirtualDiskFile* image = nullptr;  // R's input
    uint8_t* block = nullptr;
    int unverified = 0;              // R with /V
    const char* file_name = nullptr; // V's file
    DmkOutput dmk;                   // V's file is a DMK image (dmk.wanted)
};

// After the prompt of a multi-disk run: ends the command, before the disk now in the drive is
// read or written, unless it is classified in the first disk's format.
void check_next_disk(void* state) {
    const auto& run = *static_cast<const DosCopy*>(state);
    const MsxFormat* next = dos_disk_format(run.drive_number);
    if (next == nullptr) {
        command_fail(message_source_not_2dd, nullptr);
    }
    refuse_next_disk_of_other_format(*next, *run.format);
}

// What V makes, for a file named like a drive.
constexpr char made_by_v[] = "a copy goes into a file, R writes onto a disk";

// V's failed read of a sector, and where to go from there: the copy through a disk BIOS goes on.
// A drive that is not ready (the disk out, the drive gone) gets no such hint, since no copy
// reads on without a disk.
constexpr char cant_read_disk_through_dos[] =
    "Can't read Real disk.\n"
    "quillet: with /AT (or /98) V goes on past sectors it cannot read and marks them in an error "
    "image.\n";

uint32_t transfer_start(int i) { return static_cast<uint32_t>(i * block_sectors); }

void read_disk(int disk, void* state) {
    auto& run = *static_cast<DosCopy*>(state);
    for (int i = 0; i < run.transfers; ++i) {
        progress_track(disk, track_of_transfer(i, *run.format));
        int read = dos_read_sectors(run.block, run.drive_number, block_sectors, transfer_start(i));
        if (read != 0) {
            command_fail(read == dos_not_ready ? message_cant_read_disk
                                               : cant_read_disk_through_dos,
                         run.block);
        }
        // The first write cuts an existing file: the error image of the copy it held goes first,
        // since it describes another disk.
        if (disk == 0 && i == 0) {
            discard_old_error_image(run.file_name);
        }
        long wrote = run.dmk.wanted ? dmk_output_write(run.dmk, run.block, block_bytes)
                                    : file_write(run.file, run.block, block_bytes);
        if (wrote != block_bytes) {
            command_fail(message_cant_write_image, run.block);
        }
    }
}

void write_disk(int disk, void* state) {
    auto& run = *static_cast<DosCopy*>(state);
    for (int i = 0; i < run.transfers; ++i) {
        progress_track(disk, track_of_transfer(i, *run.format));
        if (virtual_disk_read(*run.image, run.block, block_bytes) != block_bytes) {
            command_fail(message_cant_read_image, run.block);
        }
        if (dos_write_sectors(run.block, run.drive_number, block_sectors, transfer_start(i)) != 0) {
            command_fail(message_cant_write_disk, run.block);
        }
        if (settings.verify) {
            progress_count_failed(read_back_or_fail(
                verify_dos_sectors(run.block, run.block + block_bytes, run.drive_number,
                                   block_sectors, transfer_start(i)),
                message_cant_write_disk, run.block, &run.unverified));
        }
    }
}

} // namespace

int dos_disk_to_image(const char* drive, const char* file_name) {
    refuse_machine_disk_output(file_name, message_output_is_machine_disk);
    DosCopy run;
    run.dmk.wanted = dmk_output_wanted(file_name);
    if (run.dmk.wanted && settings.disk_count != 1) {
        command_fail(message_dmk_one_disk, nullptr);
    }
    keep_flux_or_fail(drive, file_name);
    run.file_name = file_name;
    run.drive_number = dos_drive_number(drive);
    // The first disk decides the format of every disk of the run.
    run.format = dos_disk_format(run.drive_number);
    if (run.format == nullptr) {
        fail_no_disk_in_drive(message_source_not_2dd, drive, file_name, true);
    }
    run.transfers = transfers_per_disk(*run.format);
    run.block = work_buffer_or_fail(block_bytes);
    run.file = output_file_or_fail(file_name, run.block);
    if (run.dmk.wanted) {
        dmk_output_begin(run.dmk, run.file, run.drive_number, *run.format);
    }
    note_made_file(file_name, made_by_v);
    std::fputs("Copying Virturl disk file from real disk...\n", stderr);
    progress_start(settings.disk_count, disk_tracks(*run.format));
    for_each_disk(settings.disk_count, DISKRUN_TO_FILE, read_disk, check_next_disk, &run);
    progress_end();
    if (run.dmk.wanted && dmk_output_end(run.dmk) != 0) {
        command_fail(message_cant_write_image, run.block);
    }
    close_output_or_fail(run.file, run.block);
    heap_free(run.block);
    end_flux_or_fail();
    progress_report_copy(drive, file_name, total_sectors(*run.format), "unreadable", false,
                         nullptr);
    return 0;
}

int dos_image_to_disk(const char* file_name, const char* drive) {
    DosCopy run;
    run.drive_number = dos_drive_number(drive);
    // The target disk's own format decides how much of the file is written, whatever its size.
    run.format = dos_disk_format(run.drive_number);
    if (run.format == nullptr) {
        fail_no_disk_in_drive(message_source_not_2dd, drive, file_name, false);
    }
    run.transfers = transfers_per_disk(*run.format);
    // With /V the read-back block follows the block in the same allocation.
    run.block = work_buffer_or_fail(settings.verify ? 2 * block_bytes : block_bytes);
    const MsxFormat& format = *run.format;
    VirtualDiskFile image;
    open_virtual_disk_or_fail(file_name, total_sectors(format), message_cant_open_input, image,
                              run.block);
    run.image = &image;
    std::fputs("Copying Real disk from virtual disk file...\n", stderr);
    refuse_file_unfit_for_disk(file_name, image, format, run.block);
    if (image.dmk && write_dmk_tracks(file_name, image, run.drive_number, message_cant_write_disk,
                                      run.block, &run.unverified) == 0) {
        virtual_disk_end(image);
        heap_free(run.block);
        return run.unverified == 0 ? 0 : 1;
    }
    progress_start(settings.disk_count, disk_tracks(format));
    for_each_disk(settings.disk_count, DISKRUN_TO_DISK, write_disk, check_next_disk, &run);
    progress_end();
    virtual_disk_end(image);
    heap_free(run.block);
    progress_report_copy(file_name, drive, total_sectors(format),
                         settings.verify ? "not verified" : "not written", settings.verify,
                         nullptr);
    return run.unverified == 0 ? 0 : 1;
}
