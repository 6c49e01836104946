#pragma once
// The format of a disk as a disk BIOS finds it, once its sectors a track are known: what its
// boot sector and first FAT name as an MSX reads them, and where they name nothing of that many
// sectors a track (a game disk with boot code in place of a parameter block), the tracks that
// are there: one side or two, 40 cylinders or 80. The disk in the drive keeps the format found.

#include <cstdint>

#include "disk/disk_format.h"

// What a look for a track finds.
enum TrackLook : int16_t {
    TRACK_THERE = 0,     // an ID of the cylinder asked answered
    TRACK_ABSENT = 1,    // no ID: no such track on this disk
    TRACK_ELSEWHERE = 2, // an ID of another cylinder: the disk was written with another step
    TRACK_NOT_READY = 3, // the drive stopped answering
};

// How one BIOS looks at the disk in a drive.
struct DiskLooks {
    // Reads sectors 1 and 2 of cylinder 0, head 0 into buffer (1024 bytes): true when both read.
    bool (*first_sectors)(uint8_t* buffer, uint8_t drive);
    TrackLook (*track)(uint16_t cylinder, uint16_t head, uint8_t drive);
};

// The format of the disk a command copies through a disk BIOS, as last sensed (the 2DD 9-sector
// one until then): its heads number the sectors of a track that is recovered.
extern const MsxFormat* disk_in_drive;

// The format of a disk with sectors_per_track sectors a track: the one its first sectors name
// (msx_format_of_boot) when it has that many sectors a track; else the one of its tracks: one
// side when there is no track under head 1 of cylinder 0 nor of cylinder 1; 40 cylinders when
// there is no track of its own cylinder (none, or one recorded for another cylinder) on
// cylinder 40 nor on cylinder 79. nullptr when the drive stopped answering a look.
const MsxFormat* sense_disk_format(int sectors_per_track, const DiskLooks& looks, uint8_t drive);

// The line that names a disk's format: "2DD 9 sector formated.\n", "1D 8 sector formated.\n".
void print_format_line(const MsxFormat& format);
