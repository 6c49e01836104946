#pragma once
// DMK images for tests, written and read here from the format's public description (a 16-byte
// header, then each track: 64 pointers to its IDs' FEh byte counted from the track's start, bit
// 15 for MFM, then the track's raw bytes), with their own CRC and a layout of their own (shorter
// gaps than the MSX format's), so that a test never checks quillet's DMK code against itself.

#include <cstdint>
#include <string>
#include <vector>

struct DmkTestSector {
    uint8_t id[4] = {}; // C, H, R, N
    bool deleted = false;
    bool bad_id_crc = false;
    bool bad_data_crc = false;
    bool no_data = false;
    std::vector<uint8_t> data;
    bool operator==(const DmkTestSector&) const = default;
};

struct DmkTestTrack {
    std::vector<DmkTestSector> sectors;
};

struct DmkTestDisk {
    bool write_protected = false;
    int cylinders = 80;
    int sides = 2;
    size_t track_bytes = 0x1900;
    std::vector<DmkTestTrack> tracks; // cylinder * sides + side
};

// The disk of a raw image: `sectors` 512-byte sectors a track, R 1 on, two sides.
DmkTestDisk dmk_test_from_raw(const std::string& image, int sectors);

// The file's bytes.
std::string dmk_test_bytes(const DmkTestDisk& disk);

// The disk a DMK file holds, as its table and fields say (a sector's data as the track holds
// it, whatever its CRC); false when the file is not one this reader can read.
bool dmk_test_read(const std::string& bytes, DmkTestDisk& disk);

// The logical sectors (R 1 to sectors, N 2, C and H of their track) of a disk, as a raw image;
// a sector the disk lacks gives 512 zeros.
std::string dmk_test_raw(const DmkTestDisk& disk, int sectors);
