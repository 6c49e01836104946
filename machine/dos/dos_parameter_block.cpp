// The drive parameter block, built anew at every request from what the disk holds, as DOS does
// after a disk change. DOS first reads the boot sector (sector 0: cylinder 0, head 0, R = 1, at
// the size READ ID finds on that track) and takes its BIOS parameter block when the block is
// usable. When sector 0 cannot be read or its block is not usable, the first byte of sector 1
// (the first FAT's media byte) decides: F9h is the 9-sector 2DD layout; anything else leaves
// the disk unknown. Every read makes up to 3 attempts through the controller, so faults count
// them like any other read.

#include "machine/dos/dos_parameter_block.h"

#include <cstring>

#include "host/little_endian.h"
#include "machine/bios/controller.h"
#include "machine/core/machine.h"
#include "machine/core/machine_state.h"

namespace {

constexpr int dos_attempts = 3;
constexpr uint8_t largest_length = 7; // N of the largest sector DOS reads (16 KiB)

struct BiosParameters {
    unsigned bytes_per_sector = 0;
    unsigned sectors_per_cluster = 0;
    unsigned reserved = 0;
    unsigned fats = 0;
    unsigned root_entries = 0;
    unsigned total_sectors = 0;
    unsigned media = 0;
    unsigned sectors_per_fat = 0;
};

// The 9-sector 2DD layout that media byte F9h stands for.
constexpr BiosParameters layout_2dd9 = {512, 2, 1, 2, 112, 1440, 0xF9, 3};

uint8_t blocks[drive_letter_count][dos_parameter_block_bytes];

void put16(uint8_t* p, unsigned value) {
    p[0] = static_cast<uint8_t>(value & 0xFF);
    p[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

bool power_of_two(unsigned value) { return value != 0 && (value & (value - 1)) == 0; }

// Reads sector R of cylinder 0, head 0 at length N with up to 3 attempts. True when it read.
bool read_first_track_sector(int unit, uint8_t r, uint8_t n, uint8_t* buffer, size_t bytes) {
    uint8_t id[4] = {0, 0, r, n};
    for (int attempt = 0; attempt < dos_attempts; ++attempt) {
        size_t moved = 0;
        if (attempt_ok(controller_read_sector(unit, 0, id, DENSITY_MFM, buffer, bytes, &moved))) {
            return true;
        }
    }
    return false;
}

// The BIOS parameter block of a boot sector, when it is one DOS can use.
bool usable_parameters(const uint8_t* boot, size_t bytes, BiosParameters& found) {
    if (bytes < 0x20) {
        return false;
    }
    found.bytes_per_sector = le16(boot + 0x0B);
    found.sectors_per_cluster = boot[0x0D];
    found.reserved = le16(boot + 0x0E);
    found.fats = boot[0x10];
    found.root_entries = le16(boot + 0x11);
    found.total_sectors = le16(boot + 0x13);
    found.media = boot[0x15];
    found.sectors_per_fat = le16(boot + 0x16);
    if (found.total_sectors == 0) {
        found.total_sectors = le16(boot + 0x20) | le16(boot + 0x22) << 16;
    }
    return power_of_two(found.bytes_per_sector) && found.bytes_per_sector >= 128 &&
           found.bytes_per_sector <= 4096 && power_of_two(found.sectors_per_cluster) &&
           found.sectors_per_cluster <= 128 && found.reserved >= 1 && found.fats >= 1 &&
           found.root_entries >= 1 && found.sectors_per_fat >= 1 && found.media >= 0xF0;
}

void fill_block(int drive, const BiosParameters& p, uint8_t* block) {
    unsigned directory = p.reserved + p.fats * p.sectors_per_fat;
    unsigned root_sectors = (p.root_entries * 32 + p.bytes_per_sector - 1) / p.bytes_per_sector;
    unsigned first_data = directory + root_sectors;
    unsigned shift = 0;
    while ((1u << shift) < p.sectors_per_cluster) {
        ++shift;
    }
    unsigned clusters =
        p.total_sectors > first_data ? (p.total_sectors - first_data) / p.sectors_per_cluster : 0;
    std::memset(block, 0, dos_parameter_block_bytes);
    block[0x00] = static_cast<uint8_t>(drive);
    block[0x01] = static_cast<uint8_t>(drive);
    put16(block + 0x02, p.bytes_per_sector);
    block[0x04] = static_cast<uint8_t>(p.sectors_per_cluster - 1);
    block[0x05] = static_cast<uint8_t>(shift);
    put16(block + 0x06, p.reserved);
    block[0x08] = static_cast<uint8_t>(p.fats);
    put16(block + 0x09, p.root_entries);
    put16(block + 0x0B, first_data);
    put16(block + 0x0D, clusters + 1); // highest cluster number
    put16(block + 0x0F, p.sectors_per_fat);
    put16(block + 0x11, directory);
    block[0x17] = static_cast<uint8_t>(p.media);
    block[0x18] = 0x00;          // accessed
    put16(block + 0x19, 0xFFFF); // no next block
    put16(block + 0x1B, 0xFFFF);
    put16(block + 0x1F, 0xFFFF); // free clusters unknown
}

} // namespace

const uint8_t* dos_parameter_block(int drive) {
    int unit = machine_drive_unit(drive);
    if (unit < 0 || !unit_ready(unit)) {
        return nullptr;
    }
    unit_seek(unit, 0);
    // The boot sector at the size the track is recorded in.
    uint8_t id[4] = {};
    uint8_t length = 2;
    if (attempt_ok(controller_read_id(unit, 0, DENSITY_MFM, id)) && id[3] <= largest_length) {
        length = id[3];
    }
    static uint8_t sector[size_t{128} << largest_length];
    size_t bytes = size_t{128} << length;
    BiosParameters found;
    if (!read_first_track_sector(unit, 1, length, sector, bytes) ||
        !usable_parameters(sector, bytes, found)) {
        if (!read_first_track_sector(unit, 2, length, sector, bytes) || sector[0] != 0xF9) {
            return nullptr;
        }
        found = layout_2dd9;
    }
    fill_block(drive, found, blocks[drive]);
    return blocks[drive];
}
