// The CRC of a floppy track's fields.

#include "formats/floppy_track.h"

#include <array>

namespace {

// Computes a field's CRC a byte at a time: the table, built at compile time, holds what eight
// shifts make of each possible top byte, so track_field_crc needs one lookup per byte.
constexpr std::array<uint16_t, 256> crc_table = [] {
    std::array<uint16_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        uint16_t crc = static_cast<uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
        }
        table[static_cast<size_t>(byte)] = crc;
    }
    return table;
}();

} // namespace

uint16_t track_field_crc(const uint8_t* bytes, size_t count, uint16_t crc) {
    for (size_t i = 0; i < count; ++i) {
        // The low byte moves up unchanged; only the top byte picks the entry.
        crc = static_cast<uint16_t>(crc << 8 ^ crc_table[(crc >> 8 ^ bytes[i]) & 0xFF]);
    }
    return crc;
}
