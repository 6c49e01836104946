#include "tests/machine/bios_call_fixtures.h"

uint8_t call_memory[0x10000];

uint8_t status_of(const Registers& regs) { return high_byte(regs.ax); }

std::string memory_bytes(size_t from, size_t count) {
    return std::string(reinterpret_cast<const char*>(call_memory) + from, count);
}

std::string track_data(int cylinder, int head, int first, int last) {
    std::string data;
    for (int r = first; r <= last; ++r) {
        data += sector_content(cylinder, head, r, 512);
    }
    return data;
}

D88Disk d88_2hd_1024(int cylinders) {
    D88Disk disk;
    disk.media_type = D88_MEDIA_2HD;
    disk.tracks.resize(static_cast<size_t>(2 * cylinders));
    for (int t = 0; t < 2 * cylinders; ++t) {
        for (int r = 1; r <= 8; ++r) {
            disk.tracks[static_cast<size_t>(t)].push_back(d88_sector(t / 2, t % 2, r, 3));
        }
    }
    return disk;
}

D88Disk d88_fm_only(int sectors, int n) {
    D88Disk disk;
    disk.tracks.resize(2);
    for (int t = 0; t < 2; ++t) {
        for (int r = 1; r <= sectors; ++r) {
            D88Sector sector = d88_sector(0, t, r, n);
            sector.density = D88_FM;
            disk.tracks[static_cast<size_t>(t)].push_back(sector);
        }
    }
    return disk;
}
