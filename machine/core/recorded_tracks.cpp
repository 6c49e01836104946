// A track's sectors as the disk behind a drive letter records them, for a copy into an image that
// keeps tracks: the disk's own record of the track, turned into the program's words.

#include <cerrno>

#include "machine/core/machine.h"
#include "machine/core/machine_state.h"
#include "services/services.h"

namespace {

RecordedSector recorded(const SectorRecord& sector) {
    RecordedSector out;
    for (int i = 0; i < 4; ++i) {
        out.id[i] = sector.id[i];
    }
    out.fm = sector.density == DENSITY_FM;
    out.id_crc_error = sector.id_crc_error;
    out.data_crc_error = sector.data_crc_error;
    out.deleted = sector.deleted;
    out.no_data_mark = sector.no_data_mark;
    out.unreadable = sector.failure != Condition::good || sector.data.empty();
    if (!out.no_data_mark && !out.id_crc_error) {
        out.data = sector.data;
    }
    return out;
}

} // namespace

LaidTrackWrite machine_write_laid_track(uint8_t drive_number, int cylinder, int head,
                                        const LaidTrack& track) {
    const int letter = drive_number == 0 ? machine.current_drive : drive_number - 1;
    const int unit = machine_drive_unit(letter);
    if (unit < 0 || unit >= unit_count || !machine.units[unit].described) {
        return LAID_NOT_READY;
    }
    Disk* disk = unit_disk(unit);
    if (disk == nullptr) {
        return LAID_NOT_READY;
    }
    // The description's protection holds over the disk's own, as for a write of sectors.
    if (machine.units[unit].write_protected == 1) {
        return LAID_PROTECTED;
    }
    switch (disk->write_laid_track(cylinder, head, track.bytes, track.sync, track.fields_bytes)) {
    case 0:
        return LAID_WRITTEN;
    case ENOTSUP:
        return LAID_NOT_TAKEN;
    case EROFS:
        return LAID_PROTECTED;
    case ENODEV:
        return LAID_NOT_READY;
    case E2BIG:
        return LAID_TOO_LONG;
    default:
        return LAID_FAILED;
    }
}

int machine_recorded_track(uint8_t drive_number, int cylinder, int head, RecordedTrack& track) {
    track.sectors.clear();
    const int letter = drive_number == 0 ? machine.current_drive : drive_number - 1;
    const int unit = machine_drive_unit(letter);
    if (unit < 0 || unit >= unit_count || !machine.units[unit].described) {
        return 1;
    }
    Disk* disk = unit_disk(unit);
    if (disk == nullptr) {
        return 1;
    }
    TrackRecord* record = nullptr;
    AttemptStatus status = disk->track(cylinder, head, false, &record);
    if (!attempt_ok(status)) {
        // A disk that has no such cylinder holds no such track.
        return status.condition == Condition::not_ready ? 1 : 0;
    }
    track.sectors.reserve(record->sectors.size());
    for (const SectorRecord& sector : record->sectors) {
        track.sectors.push_back(recorded(sector));
    }
    return 0;
}
