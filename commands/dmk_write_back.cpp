// R from a DMK file, track by track where the disk takes whole tracks. The tracks are read from
// the file again here (formats/dmk.h) as they stand: the image layer keeps only the places of
// the logical sectors.

#include "commands/dmk_write_back.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands/command_failure.h"
#include "formats/dmk.h"
#include "host/files.h"
#include "host/shown_name.h"
#include "services/services.h"
#include "settings/settings.h"

namespace {

// The lines that name the tracks R writes as a drive writes them.
void tell_unreproducible_tracks(const char* name, const VirtualDiskFile& image) {
    for (const std::string& track : image.unreproducible) {
        std::fprintf(stderr, "quillet: %s: %s: R writes its sectors as a drive writes them\n",
                     shown_name(name).c_str(), track.c_str());
    }
}

// True when the track read back holds the sectors the DMK lays there: the same IDs in the same
// order with the same marks, CRC verdicts and data.
bool same_track(const std::vector<DmkSector>& written, const RecordedTrack& read) {
    std::vector<const DmkSector*> laid;
    for (const DmkSector& sector : written) {
        if (!sector.fm) {
            laid.push_back(&sector);
        }
    }
    if (laid.size() != read.sectors.size()) {
        return false;
    }
    for (size_t i = 0; i < laid.size(); ++i) {
        const DmkSector& want = *laid[i];
        const RecordedSector& got = read.sectors[i];
        if (std::memcmp(want.id, got.id, 4) != 0 || want.id_crc_error != got.id_crc_error) {
            return false;
        }
        if (want.id_crc_error) {
            continue;
        }
        if (want.no_data_mark != got.no_data_mark) {
            return false;
        }
        if (!want.no_data_mark &&
            (want.deleted != got.deleted || want.data_crc_error != got.data_crc_error ||
             want.data != got.data)) {
            return false;
        }
    }
    return true;
}

} // namespace

int write_dmk_tracks(const char* name, VirtualDiskFile& image, uint8_t drive_number,
                     const char* cant_write, void* buffer, int* unverified) {
    uint8_t head[dmk_header_bytes] = {};
    DmkHeader header;
    std::string problem;
    if (!file_read_all_at(image.file, head, sizeof head, 0) ||
        dmk_read_header(head, static_cast<uint64_t>(image.length), header, problem) != 0) {
        command_fail(cant_write, buffer);
    }
    std::vector<uint8_t> raw(header.track_bytes);
    for (int cylinder = 0; cylinder < header.tracks; ++cylinder) {
        for (int side = 0; side < header.sides; ++side) {
            long at = static_cast<long>(dmk_track_offset(header, cylinder, side));
            std::vector<DmkSector> sectors;
            if (!file_read_all_at(image.file, raw.data(), raw.size(), at) ||
                dmk_read_track(header, raw.data(), sectors, problem) != 0) {
                command_fail(cant_write, buffer);
            }
            LaidTrack track;
            track.fields_bytes =
                dmk_written_bytes(header, raw.data(), sectors, track.bytes, track.sync);
            switch (machine_write_laid_track(drive_number, cylinder, side, track)) {
            case LAID_WRITTEN:
                break;
            case LAID_NOT_TAKEN:
                if (cylinder == 0 && side == 0) {
                    tell_unreproducible_tracks(name, image);
                    return 1;
                }
                command_fail(cant_write, buffer);
            case LAID_TOO_LONG: {
                std::string line = "quillet: " + shown_name(name) + ": cylinder " +
                                   std::to_string(cylinder) + " head " + std::to_string(side) +
                                   ": its fields run past one turn of the drive.\n";
                command_fail(line.c_str(), buffer);
            }
            default:
                command_fail(cant_write, buffer);
            }
            if (!settings.verify) {
                continue;
            }
            RecordedTrack read;
            if (machine_recorded_track(drive_number, cylinder, side, read) != 0 ||
                !same_track(sectors, read)) {
                std::fprintf(stderr,
                             "quillet: cylinder %d head %d: the track read back is not the "
                             "DMK's.\n",
                             cylinder, side);
                ++*unverified;
            }
        }
    }
    return 0;
}
