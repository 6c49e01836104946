#pragma once
// Little-endian numbers in the bytes of disks and files (D88 headers, boot sectors, FATs,
// directory entries, DOS request packets): the one reader of them.

#include <cstdint>

constexpr uint16_t le16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

constexpr uint32_t le32(const uint8_t* bytes) {
    return static_cast<uint32_t>(le16(bytes)) | static_cast<uint32_t>(le16(bytes + 2)) << 16;
}
