#include "tests/support/d88_writer.h"

#include <cstdio>

namespace {

void put16(std::string& bytes, size_t at, unsigned value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& bytes, size_t at, uint32_t value) {
    put16(bytes, at, value & 0xFFFF);
    put16(bytes, at + 2, value >> 16);
}

size_t header_size(const D88Disk& disk) {
    return 0x20 + 4 * static_cast<size_t>(disk.track_entries);
}

} // namespace

std::string d88_bytes(const D88Disk& disk) {
    std::string bytes(header_size(disk), '\0');
    for (size_t i = 0; i < disk.name.size() && i < 16; ++i) {
        bytes[i] = disk.name[i];
    }
    bytes[0x1A] = disk.write_protected ? 0x10 : 0x00;
    bytes[0x1B] = static_cast<char>(disk.media_type);
    for (size_t t = 0; t < disk.tracks.size() && t < static_cast<size_t>(disk.track_entries); ++t) {
        const std::vector<D88Sector>& track = disk.tracks[t];
        if (track.empty()) {
            continue;
        }
        put32(bytes, 0x20 + 4 * t, static_cast<uint32_t>(bytes.size()));
        for (const D88Sector& sector : track) {
            std::string header(16, '\0');
            header[0] = static_cast<char>(sector.c);
            header[1] = static_cast<char>(sector.h);
            header[2] = static_cast<char>(sector.r);
            header[3] = static_cast<char>(sector.n);
            put16(header, 4, static_cast<unsigned>(track.size()));
            header[6] = static_cast<char>(sector.density);
            header[7] = static_cast<char>(sector.deleted);
            header[8] = static_cast<char>(sector.status);
            put16(header, 14, static_cast<unsigned>(sector.data.size()));
            bytes += header;
            bytes += sector.data;
        }
    }
    put32(bytes, 0x1C, static_cast<uint32_t>(bytes.size()));
    return bytes;
}

size_t d88_data_offset(const D88Disk& disk, int track, int index) {
    size_t offset = header_size(disk);
    for (int t = 0; t < static_cast<int>(disk.tracks.size()); ++t) {
        for (int i = 0; i < static_cast<int>(disk.tracks[t].size()); ++i) {
            if (t == track && i == index) {
                return offset + 16;
            }
            offset += 16 + disk.tracks[t][i].data.size();
        }
    }
    return 0;
}

std::string sector_content(int cylinder, int head, int sector, size_t bytes) {
    char label[48];
    std::snprintf(label, sizeof label, "C%02d H%d R%02d ", cylinder, head, sector);
    std::string data(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) {
        data[i] = static_cast<char>((cylinder * 31 + head * 17 + sector * 7 + i) & 0xFF);
    }
    for (size_t i = 0; label[i] != '\0' && i < bytes; ++i) {
        data[i] = label[i];
    }
    return data;
}

D88Sector d88_sector(int c, int h, int r, int n) {
    D88Sector sector;
    sector.c = static_cast<uint8_t>(c);
    sector.h = static_cast<uint8_t>(h);
    sector.r = static_cast<uint8_t>(r);
    sector.n = static_cast<uint8_t>(n);
    sector.data = sector_content(c, h, r, size_t{128} << n);
    return sector;
}

D88Disk d88_2dd(int sectors) {
    D88Disk disk;
    disk.tracks.resize(160);
    for (int c = 0; c < 80; ++c) {
        for (int h = 0; h < 2; ++h) {
            for (int r = 1; r <= sectors; ++r) {
                disk.tracks[c * 2 + h].push_back(d88_sector(c, h, r));
            }
        }
    }
    return disk;
}

D88Disk d88_from_raw(const std::string& raw, int cylinders, int heads, int sectors) {
    D88Disk disk;
    disk.tracks.resize(static_cast<size_t>(cylinders) * 2);
    for (int c = 0; c < cylinders; ++c) {
        for (int h = 0; h < heads; ++h) {
            for (int r = 1; r <= sectors; ++r) {
                D88Sector sector = d88_sector(c, h, r);
                size_t logical = (static_cast<size_t>(c) * heads + h) * sectors + (r - 1);
                sector.data = raw.substr(logical * 512, 512);
                disk.tracks[static_cast<size_t>(c) * 2 + h].push_back(sector);
            }
        }
    }
    return disk;
}

std::string raw_image(int cylinders, int heads, int sectors) {
    std::string image;
    image.reserve(static_cast<size_t>(cylinders) * heads * sectors * 512);
    for (int c = 0; c < cylinders; ++c) {
        for (int h = 0; h < heads; ++h) {
            for (int r = 1; r <= sectors; ++r) {
                image += sector_content(c, h, r, 512);
            }
        }
    }
    return image;
}

std::string raw_2dd(int sectors) { return raw_image(80, 2, sectors); }

void raw_put_sector(std::string& image, int sector, const std::string& data) {
    image.replace(static_cast<size_t>(sector) * 512, 512, data.substr(0, 512));
}

std::string msx_boot_sector(int sectors) {
    std::string boot(512, '\0');
    const char start[] = "\xEB\xFE\x90QUILLET ";
    for (size_t i = 0; i < 11; ++i) {
        boot[i] = start[i];
    }
    put16(boot, 0x0B, 512);                                     // bytes per sector
    boot[0x0D] = 2;                                             // sectors per cluster
    put16(boot, 0x0E, 1);                                       // reserved sectors
    boot[0x10] = 2;                                             // FATs
    put16(boot, 0x11, 112);                                     // root directory entries
    put16(boot, 0x13, sectors == 9 ? 1440 : 1280);              // sectors on the disk
    boot[0x15] = static_cast<char>(sectors == 9 ? 0xF9 : 0xFB); // media byte
    put16(boot, 0x16, sectors == 9 ? 3 : 2);                    // sectors per FAT
    put16(boot, 0x18, static_cast<unsigned>(sectors));          // sectors per track
    put16(boot, 0x1A, 2);                                       // heads
    boot[510] = 0x55;
    boot[511] = static_cast<char>(0xAA);
    return boot;
}
