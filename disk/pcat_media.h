#pragma once
// What kind of disk the PC/AT path's drive holds, told from the sectors of cylinder 0, head 0.

#include <cstdint>

#include "disk/disk_sensing.h"

enum AtMedia : int16_t {
    ATMEDIA_2DD9 = 0,      // 9 sectors a track, or nothing could be told: copied as 9 sectors
    ATMEDIA_2DD8 = 1,      // sector 9 reported missing while sector 8 is there (read or CRC)
    ATMEDIA_2HD = 2,       // sectors 9 and 10 both there: more sectors a track than 2DD holds
    ATMEDIA_NOT_READY = 3, // a probe found the drive not ready (no disk, no drive, in use)
};

// Asks the disk in a drive for sectors 9, then 8 or 10, of cylinder 0, head 0 through INT 13h,
// each with the path's own attempts. A sector is there when it reads or reports a CRC error,
// missing only when reported as not found (04h). A probe answered with time-out or not ready
// gives ATMEDIA_NOT_READY; a disk that answers neither way (damaged, unformatted) is taken as a
// 9-sector disk, so the copy meets the fault as it always has.
AtMedia at_sense_media(uint8_t drive);

// The PC/AT BIOS's looks at a disk for sense_disk_format: sectors 1 and 2 of cylinder 0, head 0,
// and sectors 1 and 2 of a track, each with the path's own attempts. INT 13h has no READ ID: a
// track is there when one of them reads or reports a CRC error; where none does, "sector not
// found" (04h) says IDs of another cylinder are there, any other status that the track is not.
extern const DiskLooks at_disk_looks;
