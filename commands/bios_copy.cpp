/*
 * Turns a drive parameter into an index, has the medium sensed and walks a run's disks track by
 * track. The first disk and each later one pass through sensed_msx, so both are refused with the
 * same messages. The caller's BiosRun travels through for_each_disk as untyped state and is cast
 * back in move_disk and check_next_disk, so its format and move_track must be set before the run
 * starts.
 */
#include "commands/bios_copy.h"

#include <cstdio>

#include "commands/command_failure.h"
#include "commands/disk_prompt.h"
#include "commands/messages.h"
#include "disk/bios_select.h"
#include "disk/disk_format.h"
#include "disk/disk_messages.h"
#include "disk/pc98_bios.h"

namespace {

// A disk of an MSX format as the chosen BIOS sensed it; a drive that is not ready ends the
// command with not_ready_message, a 2HD disk with its refusal, both before any disk or file is
// touched.
const MsxFormat& sensed_msx(SensedDisk disk, const MsxFormat* format,
                            const char* not_ready_message) {
    if (disk == SENSED_NOT_READY) {
        command_fail(not_ready_message, nullptr);
    }
    if (disk == SENSED_2HD) {
        command_fail(message_2hd_unsupported, nullptr);
    }
    // Every other result relies on the sensing having filled in format, which is dereferenced
    // unchecked.
    return *format;
}

void move_disk(int disk, void* state) {
    const auto& run = *static_cast<const BiosRun*>(state);
    for (uint16_t cylinder = 0; cylinder < run.format->cylinders; ++cylinder) {
        for (uint16_t head = 0; head < run.format->heads; ++head) {
            // The callback gets the command's own state, not the BiosRun that arrived here.
            run.move_track(disk, cylinder, head, run.state);
        }
    }
}

void check_next_disk(void* state) {
    const auto& run = *static_cast<const BiosRun*>(state);
    bios_check_next_disk(run.drive, *run.format, run.not_ready_message);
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
    // An empty string ends here too, its first character being the terminator.
    command_fail("Illegal drive specification.\n", nullptr);
}

const MsxFormat& bios_identify_disk(uint8_t drive, const char* not_ready_message) {
    std::fputs("Media type checking... \n", stderr);
    const MsxFormat* format = nullptr;
    SensedDisk disk = identify_disk(drive, &format);
    return sensed_msx(disk, format, not_ready_message);
}

void bios_for_each_disk(int count, BiosRun& run) {
    for_each_disk(count, run.kind, move_disk, check_next_disk, &run);
}

void bios_check_next_disk(uint8_t drive, const MsxFormat& first, const char* not_ready_message) {
    const MsxFormat* format = nullptr;
    SensedDisk disk = sense_next_disk(drive, &format);
    refuse_next_disk_of_other_format(sensed_msx(disk, format, not_ready_message), first);
}
