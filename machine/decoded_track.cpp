// Decoded sectors as the controller's records.

#include "machine/decoded_track.h"


void decoded_track_records(const std::vector<FluxSector>& sectors, TrackRecord& track,
                           std::vector<uint8_t>& data) {
    track.sectors.clear();
    for (const FluxSector& found : sectors) {
        SectorRecord sector;
        sector.id[0] = found.cylinder;
        sector.id[1] = found.head;
        sector.id[2] = found.record;
        sector.id[3] = found.size_code;
        sector.deleted = found.deleted;
        if (found.status == FluxSectorStatus::crc_error) {
            sector.status = pc98_status_data_crc;
        } else if (found.status == FluxSectorStatus::no_data_mark) {
            sector.status = pc98_status_no_data_mark;
        } else if (found.deleted) {
            sector.status = pc98_status_deleted_mark;
        }
        sector.data_offset = data.size();
        sector.stored_bytes = static_cast<uint32_t>(found.data.size());
        data.insert(data.end(), found.data.begin(), found.data.end());
        track.sectors.push_back(sector);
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
