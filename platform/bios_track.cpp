// The end of a track, read from the disk's recorded layout: the floppy controller's multi-track
// mode goes on to the other head after the last sector of the track, and that number comes from
// the disk itself, not from a table of formats.

#include "platform/bios_track.h"

#include "platform/machine.h"

int bios_track_last_sector(int unit, int head, Density density) {
    const DiskImage* disk = unit_disk(unit);
    if (disk == nullptr || head < 0 || head > 1) {
        return 0;
    }
    size_t index = static_cast<size_t>(unit_head_cylinder(unit)) * 2 + static_cast<size_t>(head);
    if (index >= disk->tracks.size()) {
        return 0;
    }
    int last = 0;
    for (const SectorRecord& sector : disk->tracks[index].sectors) {
        if (sector.density == density && sector.id[2] > last) {
            last = sector.id[2];
        }
    }
    return last;
}
