#pragma once
// What each byte of an error image stands for, in the words of the README's table of error
// codes: the one home of those words, for L's picture and its JSON and CSV maps.

#include <cstdint>

#include "disk/error_map.h"

struct ErrorImageMeaning {
    uint8_t byte;
    const char* meaning;
};

// clang-format off
// Sound first, then the bytes V writes for the error codes, in the order of their values.
constexpr ErrorImageMeaning error_image_meanings[] = {
    {error_image_sound,                            "sound"},
    {error_image_byte(error_code_write_protected), "write protected"},
    {error_image_byte(error_code_not_ready),       "not ready"},
    {error_image_byte(error_code_crc),             "CRC error"},
    {error_image_byte(error_code_seek),            "seek failure"},
    {error_image_byte(error_code_sector_missing),  "sector not found"},
    {error_image_byte(error_code_bad_command),     "bad command or write fault"},
    {error_image_byte(error_code_other),           "any other failure"},
};
// clang-format on
constexpr int error_image_meaning_count =
    sizeof error_image_meanings / sizeof error_image_meanings[0];

// The meaning of a byte V never writes into an error image.
constexpr char error_image_other_byte_meaning[] = "another byte, no error code";

// The index of byte in error_image_meanings; -1 for a byte V never writes.
constexpr int error_image_meaning_index(uint8_t byte) {
    for (int i = 0; i < error_image_meaning_count; ++i) {
        if (error_image_meanings[i].byte == byte) {
            return i;
        }
    }
    return -1;
}

// The meaning of an error image byte, error_image_other_byte_meaning for one V never writes.
constexpr const char* error_image_meaning(uint8_t byte) {
    int index = error_image_meaning_index(byte);
    return index < 0 ? error_image_other_byte_meaning : error_image_meanings[index].meaning;
}
