#pragma once
// What kind of disk the PC/AT path's drive holds, told from the sectors of cylinder 0, head 0.

#include <cstdint>

enum AtMedia : int16_t {
    ATMEDIA_2DD9 = 0, // 9 sectors a track, or nothing could be told: copied as 9 sectors
    ATMEDIA_2DD8 = 1, // sector 9 reported missing while sector 8 reads
    ATMEDIA_2HD = 2,  // sectors 9 and 10 both present: more sectors a track than 2DD holds
};

// Asks the disk in a drive for sectors 9, then 8 or 10, of cylinder 0, head 0 through INT 13h,
// each with the path's own attempts. A disk that answers neither way (not ready, damaged) is
// taken as a 9-sector disk, so the copy meets the fault as it always has.
AtMedia at_sense_media(uint8_t drive);
