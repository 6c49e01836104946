// Decoded sectors as the controller's records.

#include "machine/decoded_track.h"

void decoded_track_records(std::vector<FluxSector>&& sectors, TrackRecord& track) {
    track.sectors.clear();
    track.sectors.reserve(sectors.size());
    for (FluxSector& found : sectors) {
        SectorRecord& sector = track.sectors.emplace_back();
        sector.id[0] = found.cylinder;
        sector.id[1] = found.head;
        sector.id[2] = found.record;
        sector.id[3] = found.size_code;
        sector.deleted = found.deleted;
        sector.data_crc_error = found.status == FluxSectorStatus::crc_error;
        sector.no_data_mark = found.status == FluxSectorStatus::no_data_mark;
        sector.copies_agreed = found.copies_agreed;
        sector.data = std::move(found.data);
    }
}

int flux_dos_sectors_per_track(const TrackRecord* first) {
    constexpr uint8_t dos_size_code = 2; // 512-byte sectors
    constexpr int usual_sectors_per_track = 9;
    int last = 0;
    if (first != nullptr) {
        for (const SectorRecord& sector : first->sectors) {
            if (sector.id[0] == 0 && sector.id[3] == dos_size_code && sector.id[2] > last) {
                last = sector.id[2];
            }
        }
    }
    return last > 0 ? last : usual_sectors_per_track;
}
