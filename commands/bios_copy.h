#pragma once
// What V and R through a disk BIOS share: the drive parameter, the identification of the drive
// and medium with the lines that announce it, and the track buffer.

#include <cstdint>

#include "commands/disk_prompt.h"
#include "disk/disk_format.h"

// One buffer carries every track of a command; a track takes its first track_length bytes.
constexpr int track_buffer_bytes = 8192;

// The drive index of a drive parameter, from its first character alone: a letter of either case
// gives 0 for A to 25 for Z. Any other first character prints "Illegal drive specification.\n"
// and ends the program with status 1.
uint8_t bios_drive_index(const char* drive);

// Prints "Media type checking... " and identifies the drive and medium through the BIOS that
// the options chose (identify_disk), which names that BIOS and sets track_length for the rest of
// the command. Gives the medium's format. With /98 a drive or medium that cannot be copied ends
// the program with its own message and status 1; with /AT the disk is sensed by its sectors 9, 8
// and 10: a drive that is not ready ends the program with not_ready_message and a 2HD disk with
// "2HD isn't supported." (status 1), before the medium line; a disk that cannot be told is taken
// as a 9-sector disk. Its cylinders and heads come from its first sectors or its tracks
// (sense_disk_format).
const MsxFormat& bios_identify_disk(uint8_t drive, const char* not_ready_message);

// The disks of a run through a disk BIOS: the drive, the disks' format (the first disk's), the
// message that a disk put in at a prompt and found not ready ends the run with, and the
// procedure that moves one track of a disk with the command's own state.
struct BiosRun {
    DiskRunKind kind = DISKRUN_TO_FILE;
    uint8_t drive = 0;
    const MsxFormat* format = nullptr;
    const char* not_ready_message = nullptr;
    void (*move_track)(int disk, uint16_t cylinder, uint16_t head, void* state) = nullptr;
    void* state = nullptr;
};

// Moves disks 0 to count - 1 (for_each_disk), each track by track over the format's cylinders
// and heads, cylinder by cylinder and head 0 first (track_index), with the check of
// bios_check_next_disk after each prompt.
void bios_for_each_disk(int count, BiosRun& run);

// After the prompt of a multi-disk run, senses the disk now in the drive as bios_identify_disk
// sensed the first, printing nothing when it is in the first disk's format. Any other disk ends
// the program with status 1 before it is read or written: with the message the first disk would
// have got, or, for another MSX format, with the line that names both formats.
void bios_check_next_disk(uint8_t drive, const MsxFormat& first, const char* not_ready_message);
