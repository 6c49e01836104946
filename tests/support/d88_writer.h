#pragma once
// Disk fixtures for tests, built in memory and written with write_file (run_program.h):
//
// - D88 images (d88_bytes): any tracks, each a list of sectors with their own ID, density
//   (MFM/FM), size 128 << N (1024-byte sectors too), deleted mark, DISK-BIOS status and stored
//   data; missing and extra sectors are simply left out of or added to a track's list; the
//   write-protect flag, the media type and the old 160-track header are settings of the disk.
// - Standard 2DD disks (d88_2dd, raw_2dd): 80 cylinders, 2 heads, 9 or 8 sectors of 512 bytes
//   with IDs C/H/R = cylinder/head/1..S, N = 2, each sector filled with sector_content so that
//   a test can tell every sector from every other.
// - Raw sector images of any geometry (raw_image), and a boot sector with an MSX 2DD BIOS
//   parameter block (msx_boot_sector).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint8_t D88_MFM = 0x00;
constexpr uint8_t D88_FM = 0x40;
constexpr uint8_t D88_DELETED = 0x10;
constexpr uint8_t D88_MEDIA_2D = 0x00;
constexpr uint8_t D88_MEDIA_2DD = 0x10;
constexpr uint8_t D88_MEDIA_2HD = 0x20;

struct D88Sector {
    uint8_t c = 0, h = 0, r = 1, n = 2; // the ID field
    uint8_t density = D88_MFM;          // D88_MFM or D88_FM
    uint8_t deleted = 0;                // 0 or D88_DELETED
    uint8_t status = 0;                 // DISK-BIOS status: 00h good, B0h data CRC error, ...
    std::string data;                   // what the file stores (normally 128 << n bytes)
};

struct D88Disk {
    std::string name = "QUILLET TEST";
    bool write_protected = false;
    uint8_t media_type = D88_MEDIA_2DD;
    int track_entries = 164;                    // 164, or 160 for the older header
    std::vector<std::vector<D88Sector>> tracks; // index cylinder * 2 + head; empty: absent
};

// The bytes of a D88 file holding one disk.
std::string d88_bytes(const D88Disk& disk);

// Where the data of sector `index` of track `track` starts in the file d88_bytes writes.
size_t d88_data_offset(const D88Disk& disk, int track, int index);

// 512-byte (or any size) contents that name the sector: "C05 H1 R07 " followed by bytes that
// depend on cylinder, head, sector and position.
std::string sector_content(int cylinder, int head, int sector, size_t bytes);

// One sector with ID (c, h, r, n), MFM, good, its data sector_content(c, h, r, 128 << n).
D88Sector d88_sector(int c, int h, int r, int n = 2);

// A 2DD disk: 80 cylinders, 2 heads, `sectors` (9 or 8) MFM sectors of 512 bytes per track.
D88Disk d88_2dd(int sectors);

// A D88 disk holding a raw image's sectors: `cylinders` x `heads` tracks of `sectors` MFM sectors
// of 512 bytes, IDs C/H/R = cylinder/head/1..S, N = 2, each with the data of its logical sector
// (C x heads + H) x S + R - 1 of `raw`, the order in which DOS numbers them.
D88Disk d88_from_raw(const std::string& raw, int cylinders, int heads, int sectors);

// The raw image of the same disk as d88_2dd(sectors): the sectors in logical order.
std::string raw_2dd(int sectors);

// A raw image of any geometry, every sector filled with sector_content.
std::string raw_image(int cylinders, int heads, int sectors);

// Replaces logical sector `sector` (512 bytes) of a raw image.
void raw_put_sector(std::string& image, int sector, const std::string& data);

// A boot sector with the BIOS parameter block of an MSX 2DD disk of 9 or 8 sectors per track:
// 512 bytes per sector, 2 per cluster, 1 reserved, 2 FATs of 3 (9) or 2 (8) sectors, 112 root
// entries, media F9h (9) or FBh (8); its data area starts at sector 14 (9) or 12 (8).
std::string msx_boot_sector(int sectors);
