// Choosing each sector of a track from its copies in the track's revolutions.

#include "machine/flux/sector_choice.h"

#include <algorithm>

namespace {

struct SectorCopies {
    const MfmIdCopy* first = nullptr;
    double angle = 0;
    std::vector<const MfmIdCopy*> copies;
};

bool same_id(const MfmIdCopy& a, const MfmIdCopy& b) {
    return a.cylinder == b.cylinder && a.head == b.head && a.record == b.record &&
           a.size_code == b.size_code;
}

// The most frequent value of each byte among the copies' data; a tie goes to the earlier copy.
std::vector<uint8_t> majority_data(const std::vector<const MfmIdCopy*>& copies) {
    std::vector<uint8_t> data = copies.front()->data;
    for (size_t i = 0; i < data.size(); ++i) {
        size_t best_votes = 0;
        for (size_t candidate = 0; candidate < copies.size(); ++candidate) {
            const uint8_t value = copies[candidate]->data[i];
            size_t votes = 0;
            for (const MfmIdCopy* copy : copies) {
                votes += copy->data[i] == value;
            }
            if (votes > best_votes) {
                best_votes = votes;
                data[i] = value;
            }
        }
    }
    return data;
}

// The copies with a data field whose data is `data`.
int copies_with(const std::vector<const MfmIdCopy*>& copies, const std::vector<uint8_t>& data) {
    int agreed = 0;
    for (const MfmIdCopy* copy : copies) {
        agreed += copy->has_data && copy->data == data;
    }
    return agreed;
}

FluxSector sector_from(const SectorCopies& sector) {
    FluxSector chosen;
    chosen.cylinder = sector.first->cylinder;
    chosen.head = sector.first->head;
    chosen.record = sector.first->record;
    chosen.size_code = sector.first->size_code;
    std::vector<const MfmIdCopy*> with_data;
    for (const MfmIdCopy* copy : sector.copies) {
        if (copy->has_data && copy->data_sound) {
            chosen.status = FluxSectorStatus::sound;
            chosen.deleted = copy->deleted;
            chosen.data = copy->data;
            chosen.copies_agreed = copies_with(sector.copies, chosen.data);
            return chosen;
        }
        if (copy->has_data) {
            with_data.push_back(copy);
        }
    }
    if (with_data.empty()) {
        chosen.status = FluxSectorStatus::no_data_mark;
        return chosen;
    }
    chosen.status = FluxSectorStatus::crc_error;
    chosen.deleted = with_data.front()->deleted;
    chosen.data = majority_data(with_data);
    chosen.copies_agreed = copies_with(sector.copies, chosen.data);
    return chosen;
}

} // namespace

std::vector<FluxSector> choose_sectors(const std::vector<PlacedIdCopy>& copies) {
    std::vector<SectorCopies> sectors;
    for (const PlacedIdCopy& copy : copies) {
        auto known = std::find_if(sectors.begin(), sectors.end(), [&](const SectorCopies& s) {
            return same_id(*s.first, copy.id);
        });
        if (known == sectors.end()) {
            sectors.push_back(SectorCopies{&copy.id, copy.angle, {}});
            known = sectors.end() - 1;
        }
        known->copies.push_back(&copy.id);
    }
    std::stable_sort(
        sectors.begin(), sectors.end(),
        [](const SectorCopies& a, const SectorCopies& b) { return a.angle < b.angle; });
    std::vector<FluxSector> chosen;
    for (const SectorCopies& sector : sectors) {
        chosen.push_back(sector_from(sector));
    }
    return chosen;
}
