#pragma once
// The D88 disk image: telling one by its name or its header, and reading its layout (the header,
// the track table and every sector header) with the checks that make it safe to read. The one
// home of the format's facts: the machine's D88 disk and the program's virtual disk file both
// read D88 files through it. What the format is and what the reader ignores is said in d88.cpp.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The places in a D88 file that more than its reader looks at.
constexpr size_t d88_fixed_header_bytes = 0x20; // name, reserved bytes, flag, media, disk size
constexpr size_t d88_disk_size_at = 0x1C;       // the disk's size, header included (32 bits)
constexpr size_t d88_head_bytes = 0x2B0;        // the fixed header and 164 track offsets
constexpr size_t d88_sector_header_bytes = 16;  // before each sector's data
constexpr size_t d88_media_at = 0x1B;           // the media type: one of these
constexpr uint8_t d88_media_2d = 0x00;
constexpr uint8_t d88_media_2dd = 0x10;
constexpr uint8_t d88_media_2hd = 0x20;

// One sector as its header records it, and where its data lies; offsets count from the disk's
// first byte.
struct D88SectorEntry {
    uint8_t id[4] = {};         // C, H, R, N
    bool fm = false;            // recorded in FM (density byte 40h), else MFM
    bool deleted = false;       // deleted data mark
    uint8_t status = 0;         // DISK-BIOS status that every read reports; 00h good
    uint64_t header_offset = 0; // its 16-byte header
    uint64_t data_offset = 0;
    uint16_t stored_bytes = 0;                    // bytes of data the file holds for it
    uint8_t header[d88_sector_header_bytes] = {}; // its header as the file holds it
};

struct D88Layout {
    bool write_protected = false; // the header's write-protect flag
    bool two_hd = false;          // media type 20h
    uint64_t disk_bytes = 0;      // the disk's size, header included: where a next disk begins
    std::vector<std::vector<D88SectorEntry>> tracks; // index cylinder * 2 + head; in track order
    // The layout DOS numbers the sectors by: sector s is cylinder s / (S * H), head (s / S) % H,
    // R = s % S + 1, with S the most common number of sectors a track (ties go to the larger)
    // and two heads when any head-1 track is recorded.
    int cylinders = 0;
    int heads = 0;
    int sectors_per_track = 0;
};

// Where a D88 disk's bytes come from: `read` copies `bytes` bytes at `offset` (from the disk's
// first byte) into `into`, giving 0, or -1 when the source cannot give them all; `bytes` is
// what the source holds from the disk's first byte on.
struct D88Source {
    int (*read)(void* state, uint64_t offset, uint8_t* into, size_t bytes) = nullptr;
    void* state = nullptr;
    uint64_t bytes = 0;
};

// Reads the layout of the D88 disk at the start of source: its header and every sector header;
// no sector's data is read. 0, or -1 with `error` saying what is wrong (a header that does not
// fit the source, anything pointing outside the disk, a track of too many sectors, a source
// that cannot be read).
int d88_parse(const D88Source& source, D88Layout& layout, std::string& error);

// True when a file's name ends in .d88, .d77, .88d or .d98 (any case).
bool d88_name_says(const std::string& path);

// True when a file's first bytes (size of them) look like a D88 header: a known media type, a
// disk size that covers the header, and a first track right after a header of 160 or 164
// offsets.
bool d88_header_says(const uint8_t* bytes, size_t size);

// The words of a D88 image's refusal between its name and the reason d88_parse gives.
constexpr char d88_unusable_words[] = "is not a usable D88 image: ";

// The sector with this ID (C, H, R, N) recorded in MFM on the track of cylinder and head, the
// first in track order; nullptr when the track holds none.
const D88SectorEntry* d88_find_mfm_sector(const D88Layout& layout, int cylinder, int head,
                                          const uint8_t id[4]);

// True when a read of a sector recorded with this status gives its data as good: 00h, or 10h,
// the deleted data mark's status.
bool d88_status_reads_good(uint8_t status);
