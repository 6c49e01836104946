#pragma once
// The formats of a new virtual disk file (option /M).

#include <cstdint>

enum MediaType : int16_t {
    MEDIA_2DD9 = 0, // /M29: 2DD, 9 sectors per track
    MEDIA_2DD8 = 1, // /M28: 2DD, 8 sectors per track
    MEDIA_1DD9 = 2, // /M19: 1DD, 9 sectors per track
    MEDIA_1DD8 = 3, // /M18: 1DD, 8 sectors per track
};
