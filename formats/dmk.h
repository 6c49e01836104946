#pragma once
// The DMK disk image, openMSX's form for disks a sector image cannot hold: telling one by its
// name or its header, reading a track's raw bytes into the sectors a controller would find on
// it, and laying out a track's raw bytes from sectors. The one home of the format's facts: the
// machine's DMK disk and the program's copies into DMK both go through it. What the format is and
// what the reader ignores is said in dmk.cpp.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t dmk_header_bytes = 16;
constexpr size_t dmk_table_bytes = 128; // the 64 IDAM pointers before each track's raw bytes
constexpr int dmk_most_ids = 64;
// The track length quillet writes, table included: the format's usual 1900h, whose 6,272 raw
// bytes hold a turn of a 2DD disk (6,250 bytes at 250 kbit/s and 300 rpm).
constexpr size_t dmk_track_bytes = 0x1900;

// The header's flags (byte 4).
constexpr uint8_t dmk_single_sided = 0x10;
constexpr uint8_t dmk_single_density = 0x40;
constexpr uint8_t dmk_ignore_density = 0x80;

struct DmkHeader {
    bool write_protected = false; // byte 0 is FFh
    int tracks = 0;               // cylinders
    int sides = 2;
    size_t track_bytes = 0; // each track's length in the file, its table included
    uint8_t flags = 0;
};

// One sector as a controller finds it on a DMK track. Offsets count from the track's first byte
// (its table's).
struct DmkSector {
    uint8_t id[4] = {}; // C, H, R, N
    bool fm = false;    // recorded in FM (the pointer's bit 15 clear)
    bool id_crc_error = false;
    bool no_data_mark = false; // no data mark follows the ID where a controller looks for one
    bool deleted = false;      // its data mark is F8h (or F9h), else FBh (or FAh)
    bool data_crc_error = false;
    size_t id_at = 0;   // the ID mark FEh
    size_t data_at = 0; // the first data byte; 0 without a data mark
    // 128 << N bytes as the track holds them; where the track ends first, what it holds and zeros
    // after (with a data CRC error). None without a data mark.
    std::vector<uint8_t> data;
};

// True when a file's name ends in .dmk (any case).
bool dmk_name_says(const std::string& path);

// True when a file's first bytes (size of them) are a DMK header: byte 0 00h or FFh, at least one
// track, a track length that is not 0, no flag but 10h, 40h and 80h, bytes 5 to 15 zero. A plain
// image never starts so (its boot sector starts with a jump; an empty one has no track length).
bool dmk_header_says(const uint8_t* bytes, size_t size);

// Reads a DMK header (dmk_header_bytes of bytes) for a file of file_bytes bytes. 0, or -1 with
// error saying what is wrong: not a DMK header, a track length out of range, more tracks than
// the file holds.
int dmk_read_header(const uint8_t* bytes, uint64_t file_bytes, DmkHeader& header,
                    std::string& error);

// Where track (cylinder, side) begins in the file; its bytes are header.track_bytes long.
uint64_t dmk_track_offset(const DmkHeader& header, int cylinder, int side);

// Reads the sectors of one track (header.track_bytes bytes at track, its table first) in the
// order of its table. 0, or -1 with error saying what is wrong (a pointer into the table or past
// the track, pointers that do not ascend, a used pointer after the 0 that ends them).
int dmk_read_track(const DmkHeader& header, const uint8_t* track, std::vector<DmkSector>& sectors,
                   std::string& error);

// A sector to lay on a track: its ID, its mark, and the faults to give it (a wrong ID or data
// CRC, no data field).
struct DmkSectorLaid {
    uint8_t id[4] = {};
    bool deleted = false;
    bool id_crc_error = false;
    bool data_crc_error = false;
    bool no_data_mark = false;
    std::vector<uint8_t> data; // the data field's bytes (128 << N as a rule; any count is laid)
};

// Lays out one MFM track (track_bytes bytes, table included) from its sectors in the MSX 2DD
// layout: 80 x 4E, 12 x 00, the index mark C2 C2 C2 FC, 50 x 4E; for each sector 12 x 00, its ID
// field (A1 A1 A1 FE C H R N, CRC), 22 x 4E, 12 x 00, its data field (A1 A1 A1, FB or F8, the
// data, CRC), 84 x 4E; 4E to the end. Where the sectors would end past 6,000 bytes (what a
// drive can write back within one turn) or past the track, the gaps after the data fields
// shrink. Every pointer gets bit 15 (MFM). 0, or -1 when the sectors cannot fit the track
// (more than 64, or too many bytes), track left empty.
int dmk_lay_track(const std::vector<DmkSectorLaid>& sectors, size_t track_bytes,
                  std::vector<uint8_t>& track);

// The bytes of a track as a drive writes them from the index: its raw bytes after the table, each
// with whether it is a sync byte written with a clock left out (the three A1h before every ID and
// data mark of the sectors its table gives, the three C2h before an index mark FCh). The bytes
// its fields take from the first (the rest is gap a write may leave out).
size_t dmk_written_bytes(const DmkHeader& header, const uint8_t* track,
                         const std::vector<DmkSector>& sectors, std::vector<uint8_t>& bytes,
                         std::vector<bool>& sync);

// The 16-byte header of a DMK that quillet writes: two sides, MFM, no flags.
void dmk_make_header(int tracks, bool write_protected, size_t track_bytes, uint8_t* header);

// The words of a DMK image's refusal between its name and the reason the reader gives.
constexpr char dmk_unusable_words[] = "is not a usable DMK image: ";
