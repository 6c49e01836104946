// The sensing of a disk's format through a disk BIOS. The boot sector is asked first, since an
// MSX takes a disk's geometry from its FAT's media byte; the tracks are looked at only for a
// disk whose first sectors name no format of the sectors a track the BIOS found, so a disk is
// never copied in a geometry its own tracks do not have.

#include "disk/disk_sensing.h"

#include <cstdio>

const MsxFormat* disk_in_drive = &disk_2dd9;

namespace {

// The cylinder a 40-cylinder disk lacks, its first past the end.
constexpr uint16_t first_cylinder_past_40 = 40;

uint8_t first_sectors[2 * sector_bytes];

} // namespace

const MsxFormat* sense_disk_format(int sectors_per_track, const DiskLooks& looks, uint8_t drive) {
    if (looks.first_sectors(first_sectors, drive)) {
        const MsxFormat* named = msx_format_of_boot(first_sectors, first_sectors[sector_bytes]);
        if (named != nullptr && named->sectors_per_track == sectors_per_track) {
            return named;
        }
    }
    TrackLook head_1 = looks.track(0, 1, drive);
    if (head_1 == TRACK_NOT_READY) {
        return nullptr;
    }
    TrackLook cylinder_40 = looks.track(first_cylinder_past_40, 0, drive);
    if (cylinder_40 == TRACK_NOT_READY) {
        return nullptr;
    }
    int heads = head_1 == TRACK_ABSENT ? 1 : 2;
    int cylinders = cylinder_40 == TRACK_THERE ? 80 : 40;
    return msx_format_of_geometry(cylinders, heads, sectors_per_track);
}

void print_format_line(const MsxFormat& format) {
    std::fprintf(stderr, "%s formated.\n", format.name);
}
