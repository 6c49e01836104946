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

// A 2DD disk as the chosen BIOS sensed it; a drive that is not ready ends the command with
// not_ready_message, a 2HD disk with its refusal, both before any disk or file is touched.
const MediaFormat& sensed_2dd(SensedDisk disk, const char* not_ready_message) {
    if (disk == SENSED_NOT_READY) {
        command_fail(not_ready_message, nullptr);
    }
    if (disk == SENSED_2HD) {
        command_fail(message_2hd_unsupported, nullptr);
    }
    return sensed_format(disk);
}

// Ends the command when a disk put in at a prompt is not in the first disk's format (its
// track_length); the message names both formats.
void refuse_other_2dd(const MediaFormat& next) {
    if (track_bytes(next) != track_length) {
        bool eight = next.sectors_per_track == disk_2dd8.sectors_per_track;
        command_fail(eight ? message_next_disk_2dd8 : message_next_disk_2dd9, nullptr);
    }
}

void move_disk(int disk, void* state) {
    const auto& run = *static_cast<const BiosRun*>(state);
    for (uint16_t cylinder = 0; cylinder < disk_2dd9.cylinders; ++cylinder) {
        for (uint16_t head = 0; head < disk_2dd9.heads; ++head) {
            run.move_track(disk, cylinder, head, run.state);
        }
    }
}

void check_next_disk(void* state) {
    const auto& run = *static_cast<const BiosRun*>(state);
    bios_check_next_disk(run.drive, run.not_ready_message);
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

const MediaFormat& bios_identify_disk(uint8_t drive, const char* not_ready_message) {
    std::fputs("Media type checking... \n", stderr);
    return sensed_2dd(identify_disk(drive), not_ready_message);
}

void bios_for_each_disk(int count, BiosRun& run) {
    for_each_disk(count, run.kind, move_disk, check_next_disk, &run);
}

void bios_check_next_disk(uint8_t drive, const char* not_ready_message) {
    refuse_other_2dd(sensed_2dd(sense_next_disk(drive), not_ready_message));
}
