#include "tests/support/dmk_file.h"

#include <cstring>

namespace {

// CRC-16/CCITT, MSB first, as the fields of an IBM MFM track carry it.
uint16_t crc16(const std::vector<uint8_t>& bytes) {
    uint16_t crc = 0xFFFF;
    for (uint8_t byte : bytes) {
        crc ^= static_cast<uint16_t>(byte << 8);
        for (int i = 0; i < 8; ++i) {
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

void put_field(std::vector<uint8_t>& track, size_t& at, uint8_t mark,
               const std::vector<uint8_t>& contents, bool bad_crc) {
    std::vector<uint8_t> covered = {0xA1, 0xA1, 0xA1, mark};
    covered.insert(covered.end(), contents.begin(), contents.end());
    uint16_t crc = crc16(covered);
    if (bad_crc) {
        crc ^= 0x5555;
    }
    covered.push_back(static_cast<uint8_t>(crc >> 8));
    covered.push_back(static_cast<uint8_t>(crc));
    std::memcpy(&track[at], covered.data(), covered.size());
    at += covered.size();
}

} // namespace

DmkTestDisk dmk_test_from_raw(const std::string& image, int sectors) {
    DmkTestDisk disk;
    disk.tracks.resize(static_cast<size_t>(disk.cylinders * disk.sides));
    for (int t = 0; t < disk.cylinders * disk.sides; ++t) {
        for (int r = 1; r <= sectors; ++r) {
            DmkTestSector sector;
            sector.id[0] = static_cast<uint8_t>(t / 2);
            sector.id[1] = static_cast<uint8_t>(t % 2);
            sector.id[2] = static_cast<uint8_t>(r);
            sector.id[3] = 2;
            size_t at = (static_cast<size_t>(t) * sectors + static_cast<size_t>(r - 1)) * 512;
            sector.data.assign(image.begin() + static_cast<long>(at),
                               image.begin() + static_cast<long>(at + 512));
            disk.tracks[static_cast<size_t>(t)].sectors.push_back(sector);
        }
    }
    return disk;
}

std::string dmk_test_bytes(const DmkTestDisk& disk) {
    std::string bytes(16, '\0');
    bytes[0] = disk.write_protected ? '\xFF' : '\0';
    bytes[1] = static_cast<char>(disk.cylinders);
    bytes[2] = static_cast<char>(disk.track_bytes & 0xFF);
    bytes[3] = static_cast<char>(disk.track_bytes >> 8);
    bytes[4] = disk.sides == 1 ? 0x10 : 0;
    for (int t = 0; t < disk.cylinders * disk.sides; ++t) {
        std::vector<uint8_t> track(disk.track_bytes, 0x4E);
        std::memset(track.data(), 0, 128);
        size_t at = 128 + 40;
        int pointer = 0;
        if (static_cast<size_t>(t) < disk.tracks.size()) {
            for (const DmkTestSector& sector : disk.tracks[static_cast<size_t>(t)].sectors) {
                std::memset(&track[at], 0, 12);
                at += 12;
                size_t id_at = at + 3;
                track[2 * static_cast<size_t>(pointer)] = static_cast<uint8_t>(id_at);
                track[2 * static_cast<size_t>(pointer) + 1] =
                    static_cast<uint8_t>(0x80 | id_at >> 8);
                ++pointer;
                put_field(track, at, 0xFE, {sector.id, sector.id + 4}, sector.bad_id_crc);
                at += 22;
                if (!sector.no_data) {
                    std::memset(&track[at], 0, 12);
                    at += 12;
                    put_field(track, at, sector.deleted ? 0xF8 : 0xFB, sector.data,
                              sector.bad_data_crc);
                }
                at += 30;
            }
        }
        bytes.append(track.begin(), track.end());
    }
    return bytes;
}

bool dmk_test_read(const std::string& file, DmkTestDisk& disk) {
    if (file.size() < 16) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    disk = DmkTestDisk{};
    disk.write_protected = bytes[0] == 0xFF;
    disk.cylinders = bytes[1];
    disk.track_bytes = static_cast<size_t>(bytes[2] | bytes[3] << 8);
    disk.sides = (bytes[4] & 0x10) ? 1 : 2;
    size_t tracks = static_cast<size_t>(disk.cylinders * disk.sides);
    if (disk.track_bytes <= 128 || file.size() < 16 + tracks * disk.track_bytes) {
        return false;
    }
    for (size_t t = 0; t < tracks; ++t) {
        const uint8_t* track = bytes + 16 + t * disk.track_bytes;
        DmkTestTrack& read = disk.tracks.emplace_back();
        for (int i = 0; i < 64; ++i) {
            size_t pointer = track[2 * i] | track[2 * i + 1] << 8;
            if (pointer == 0) {
                break;
            }
            size_t at = pointer & 0x3FFF;
            if ((pointer & 0x8000) == 0 || at + 7 > disk.track_bytes || track[at] != 0xFE) {
                return false;
            }
            DmkTestSector sector;
            std::memcpy(sector.id, track + at + 1, 4);
            std::vector<uint8_t> id = {0xA1, 0xA1, 0xA1, 0xFE};
            id.insert(id.end(), sector.id, sector.id + 4);
            sector.bad_id_crc = crc16(id) != (track[at + 5] << 8 | track[at + 6]);
            // The data mark after the ID, within 43 bytes, after its three A1 syncs.
            size_t mark = 0;
            for (size_t k = at + 7 + 3; k < at + 7 + 43 && k < disk.track_bytes; ++k) {
                if (track[k] >= 0xF8 && track[k] <= 0xFB && track[k - 1] == 0xA1 &&
                    track[k - 2] == 0xA1 && track[k - 3] == 0xA1) {
                    mark = k;
                    break;
                }
            }
            size_t size = size_t{128} << (sector.id[3] & 7);
            sector.no_data = mark == 0 || sector.bad_id_crc;
            if (!sector.no_data && mark + 1 + size + 2 <= disk.track_bytes) {
                sector.deleted = track[mark] == 0xF8;
                std::vector<uint8_t> field = {0xA1, 0xA1, 0xA1, track[mark]};
                sector.data.assign(track + mark + 1, track + mark + 1 + size);
                field.insert(field.end(), sector.data.begin(), sector.data.end());
                sector.bad_data_crc =
                    crc16(field) != (track[mark + 1 + size] << 8 | track[mark + 2 + size]);
            }
            read.sectors.push_back(sector);
        }
    }
    return true;
}

std::string dmk_test_raw(const DmkTestDisk& disk, int sectors) {
    std::string raw;
    for (int t = 0; t < 80 * disk.sides; ++t) {
        for (int r = 1; r <= sectors; ++r) {
            std::string data(512, '\0');
            if (static_cast<size_t>(t) < disk.tracks.size()) {
                for (const DmkTestSector& sector : disk.tracks[static_cast<size_t>(t)].sectors) {
                    if (sector.id[0] == t / disk.sides && sector.id[1] == t % disk.sides &&
                        sector.id[2] == r && sector.id[3] == 2 && sector.data.size() == 512) {
                        data.assign(sector.data.begin(), sector.data.end());
                        break;
                    }
                }
            }
            raw += data;
        }
    }
    return raw;
}
