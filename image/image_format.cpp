#include "image/image_format.h"

#include <cstring>

void make_fat_head_sector(uint8_t* sector, const MediaFormat& format) {
    std::memset(sector, 0, sector_bytes);
    sector[0] = format.disk->media;
    sector[1] = 0xFF;
    sector[2] = 0xFF;
}
