// Fuzz target: any bytes as a DMK file, read as the machine's DMK disk reads it: the header, then
// every track's table and fields. Whatever a track holds, the sectors read from it are laid out
// again in the MSX layout and read back, which must give the same IDs, marks and data: the
// reader never reads outside the file, and the writer lays what the reader finds.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/dmk.h"

namespace {

void check_laid_again(const DmkHeader& header, const std::vector<DmkSector>& sectors) {
    std::vector<DmkSectorLaid> laid;
    for (const DmkSector& sector : sectors) {
        if (sector.fm) {
            return; // the writer lays MFM only
        }
        DmkSectorLaid& again = laid.emplace_back();
        std::memcpy(again.id, sector.id, 4);
        again.deleted = sector.deleted;
        again.id_crc_error = sector.id_crc_error;
        again.data_crc_error = sector.data_crc_error;
        again.no_data_mark = sector.no_data_mark;
        again.data = sector.data;
    }
    std::vector<uint8_t> track;
    if (dmk_lay_track(laid, dmk_track_bytes, track) != 0) {
        return; // more than a track of quillet's length holds
    }
    DmkHeader ours = header;
    ours.track_bytes = dmk_track_bytes;
    ours.flags = 0;
    std::vector<DmkSector> read;
    std::string error;
    if (dmk_read_track(ours, track.data(), read, error) != 0 || read.size() != laid.size()) {
        std::abort();
    }
    for (size_t i = 0; i < read.size(); ++i) {
        const DmkSectorLaid& want = laid[i];
        const DmkSector& got = read[i];
        bool same = std::memcmp(got.id, want.id, 4) == 0 && got.id_crc_error == want.id_crc_error &&
                    (want.id_crc_error ||
                     (got.no_data_mark == want.no_data_mark &&
                      (want.no_data_mark ||
                       (got.deleted == want.deleted && got.data_crc_error == want.data_crc_error &&
                        got.data == want.data))));
        if (!same) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DmkHeader header;
    std::string error;
    if (size < dmk_header_bytes || dmk_read_header(data, size, header, error) != 0) {
        if (size >= dmk_header_bytes && error.empty()) {
            std::abort(); // a refusal always says why
        }
        return 0;
    }
    for (int cylinder = 0; cylinder < header.tracks; ++cylinder) {
        for (int side = 0; side < header.sides; ++side) {
            // The track is copied out, so that a read past it is seen by the sanitizer.
            const uint8_t* at = data + dmk_track_offset(header, cylinder, side);
            std::vector<uint8_t> track(at, at + header.track_bytes);
            std::vector<DmkSector> sectors;
            if (dmk_read_track(header, track.data(), sectors, error) != 0) {
                if (error.empty()) {
                    std::abort();
                }
                return 0;
            }
            check_laid_again(header, sectors);
        }
    }
    return 0;
}
