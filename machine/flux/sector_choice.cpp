// Choosing each sector of a track from its copies in the track's revolutions.

#include "machine/flux/sector_choice.h"

#include <algorithm>

namespace {

struct SectorCopies {
    const MfmIdCopy* first = nullptr;
    double angle = 0;
    std::vector<const PlacedIdCopy*> copies;
};

// The fewest copies whose majority can outvote a byte spoiled in one of them.
constexpr size_t fewest_to_rebuild = 3;

bool same_id(const MfmIdCopy& a, const MfmIdCopy& b) {
    return a.cylinder == b.cylinder && a.head == b.head && a.record == b.record &&
           a.size_code == b.size_code;
}

// A data field's bytes as read: its data, then its CRC, high byte first.
std::vector<uint8_t> field_bytes(const MfmIdCopy& copy) {
    std::vector<uint8_t> bytes = copy.data;
    bytes.push_back(static_cast<uint8_t>(copy.data_crc >> 8));
    bytes.push_back(static_cast<uint8_t>(copy.data_crc));
    return bytes;
}

// The most frequent value of each byte among the copies' fields; a tie goes to the earlier copy.
std::vector<uint8_t> majority_bytes(const std::vector<const MfmIdCopy*>& copies) {
    std::vector<std::vector<uint8_t>> fields;
    for (const MfmIdCopy* copy : copies) {
        fields.push_back(field_bytes(*copy));
    }
    std::vector<uint8_t> majority = fields.front();
    for (size_t i = 0; i < majority.size(); ++i) {
        size_t best_votes = 0;
        for (const std::vector<uint8_t>& candidate : fields) {
            const uint8_t value = candidate[i];
            size_t votes = 0;
            for (const std::vector<uint8_t>& field : fields) {
                votes += field[i] == value;
            }
            if (votes > best_votes) {
                best_votes = votes;
                majority[i] = value;
            }
        }
    }
    return majority;
}

// The copies with a data field that one loop found, of the same mark as the first of them.
std::vector<const MfmIdCopy*> copies_of_pass(const SectorCopies& sector, int pass) {
    std::vector<const MfmIdCopy*> found;
    for (const PlacedIdCopy* copy : sector.copies) {
        if (copy->pass == pass && copy->id.has_data &&
            (found.empty() || copy->id.deleted == found.front()->deleted)) {
            found.push_back(&copy->id);
        }
    }
    return found;
}

// The sector rebuilt from the majority of one loop's copies, when their CRC says it is right.
bool rebuilt(const SectorCopies& sector, FluxSector& chosen) {
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<const MfmIdCopy*> copies = copies_of_pass(sector, pass);
        if (copies.size() < fewest_to_rebuild) {
            continue;
        }
        std::vector<uint8_t> bytes = majority_bytes(copies);
        const uint16_t crc =
            static_cast<uint16_t>(bytes[bytes.size() - 2] << 8 | bytes[bytes.size() - 1]);
        bytes.resize(bytes.size() - 2);
        const bool deleted = copies.front()->deleted;
        if (mfm_data_field_crc(deleted, bytes) == crc) {
            chosen.status = FluxSectorStatus::sound;
            chosen.deleted = deleted;
            chosen.data = std::move(bytes);
            chosen.rebuilt_from = static_cast<int>(copies.size());
            return true;
        }
    }
    return false;
}

// The copies of the first loop (of the second when the first found none: its copies are of the
// same revolutions, which would count twice) with a data field whose data is `data`.
int copies_with(const SectorCopies& sector, const std::vector<uint8_t>& data) {
    const bool first_loop_found =
        std::any_of(sector.copies.begin(), sector.copies.end(),
                    [](const PlacedIdCopy* copy) { return copy->pass == 0; });
    const int pass = first_loop_found ? 0 : 1;
    int agreed = 0;
    for (const PlacedIdCopy* copy : sector.copies) {
        agreed += copy->pass == pass && copy->id.has_data && copy->id.data == data;
    }
    return agreed;
}

FluxSector sector_from(const SectorCopies& sector, bool rebuild) {
    FluxSector chosen;
    chosen.cylinder = sector.first->cylinder;
    chosen.head = sector.first->head;
    chosen.record = sector.first->record;
    chosen.size_code = sector.first->size_code;
    std::vector<const MfmIdCopy*> with_data;
    for (const PlacedIdCopy* copy : sector.copies) {
        if (copy->id.has_data && copy->id.data_sound) {
            chosen.status = FluxSectorStatus::sound;
            chosen.deleted = copy->id.deleted;
            chosen.data = copy->id.data;
            chosen.copies_agreed = copies_with(sector, chosen.data);
            return chosen;
        }
        if (copy->id.has_data) {
            with_data.push_back(&copy->id);
        }
    }
    if (with_data.empty()) {
        chosen.status = FluxSectorStatus::no_data_mark;
        return chosen;
    }
    if (rebuild && rebuilt(sector, chosen)) {
        chosen.copies_agreed = copies_with(sector, chosen.data);
        return chosen;
    }
    // The first loop's copies, when it found any: the second loop's are copies of the same
    // revolutions, which would count twice.
    std::vector<const MfmIdCopy*> first_loop;
    for (const PlacedIdCopy* copy : sector.copies) {
        if (copy->pass == 0 && copy->id.has_data) {
            first_loop.push_back(&copy->id);
        }
    }
    const std::vector<const MfmIdCopy*>& voters = first_loop.empty() ? with_data : first_loop;
    chosen.status = FluxSectorStatus::crc_error;
    chosen.deleted = voters.front()->deleted;
    chosen.data = majority_bytes(voters);
    chosen.data.resize(chosen.data.size() - 2);
    chosen.copies_agreed = copies_with(sector, chosen.data);
    return chosen;
}

} // namespace

std::vector<FluxSector> choose_sectors(const std::vector<PlacedIdCopy>& copies, bool rebuild) {
    std::vector<SectorCopies> sectors;
    for (const PlacedIdCopy& copy : copies) {
        auto known = std::find_if(sectors.begin(), sectors.end(), [&](const SectorCopies& s) {
            return same_id(*s.first, copy.id);
        });
        if (known == sectors.end()) {
            sectors.push_back(SectorCopies{&copy.id, copy.angle, {}});
            known = sectors.end() - 1;
        }
        known->copies.push_back(&copy);
    }
    std::stable_sort(
        sectors.begin(), sectors.end(),
        [](const SectorCopies& a, const SectorCopies& b) { return a.angle < b.angle; });
    std::vector<FluxSector> chosen;
    for (const SectorCopies& sector : sectors) {
        chosen.push_back(sector_from(sector, rebuild));
    }
    return chosen;
}
