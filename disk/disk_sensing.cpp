// The sensing of a disk's format through a disk BIOS. The boot sector is asked first, since an
// MSX takes a disk's geometry from its FAT's media byte; the tracks are looked at only for a
// disk whose first sectors name no format of the sectors a track the BIOS found. A side or the
// cylinders past 40 count as missing only when two tracks of them are, so that a worn track 0
// or 40 of a game disk does not lose half the disk.

#include "disk/disk_sensing.h"

#include <cstdio>

const MsxFormat* disk_in_drive = &disk_2dd9;

namespace {

// The cylinder a 40-cylinder disk lacks, its first past the end, and the last of 80 cylinders.
constexpr uint16_t first_cylinder_past_40 = 40;
constexpr uint16_t last_cylinder_of_80 = 79;

uint8_t first_sectors[2 * sector_bytes];

// Whether a track is there, looked for at two places, the second only when the first has none:
// one worn track must not make a disk smaller than it is. 1 when one is there, 0 when neither
// is, -1 when the drive stopped answering. own_cylinder: only an ID of the cylinder asked counts.
int found_at_either(const DiskLooks& looks, uint8_t drive, const uint16_t cylinders[2],
                    uint16_t head, bool own_cylinder) {
    for (int place = 0; place < 2; ++place) {
        TrackLook look = looks.track(cylinders[place], head, drive);
        if (look == TRACK_NOT_READY) {
            return -1;
        }
        if (look == TRACK_THERE || (look == TRACK_ELSEWHERE && !own_cylinder)) {
            return 1;
        }
    }
    return 0;
}

} // namespace

const MsxFormat* sense_disk_format(int sectors_per_track, const DiskLooks& looks, uint8_t drive) {
    if (looks.first_sectors(first_sectors, drive)) {
        const MsxFormat* named = msx_format_of_boot(first_sectors, first_sectors[sector_bytes]);
        if (named != nullptr && named->sectors_per_track == sectors_per_track) {
            return named;
        }
    }
    const uint16_t head_1_cylinders[2] = {0, 1};
    int second_side = found_at_either(looks, drive, head_1_cylinders, 1, false);
    if (second_side < 0) {
        return nullptr;
    }
    const uint16_t far_cylinders[2] = {first_cylinder_past_40, last_cylinder_of_80};
    int far_tracks = found_at_either(looks, drive, far_cylinders, 0, true);
    if (far_tracks < 0) {
        return nullptr;
    }
    return msx_format_of_geometry(far_tracks == 1 ? 80 : 40, second_side == 1 ? 2 : 1,
                                  sectors_per_track);
}

void print_format_line(const MsxFormat& format) {
    std::fprintf(stderr, "%s formated.\n", format.name);
}
