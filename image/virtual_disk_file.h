#pragma once
// A virtual disk file as R, N and B read it: the sectors of its disks in logical order, whatever
// holds them. A raw file is those sectors itself (image_format.h), read as it comes, so that a
// pipe serves too. A D88 image (formats/d88.h), known by its header alone, is read as the
// sectors its tracks record: logical sector s of a disk is the MFM sector with the ID
// C = s / (S x H), H = (s / S) % H, R = s % S + 1, N = 2 (512 bytes) in the D88's own layout of
// S sectors a track and H heads, the order in which DOS numbers a drive's sectors and in which
// the machine's D88 disk gives them. A multi-disk D88 file is D88 disks one after another, each
// as long as its header says; each gives disk_sectors sectors, its first.
//
// An XSA image (formats/xsa.h), known by its first bytes when the file's length is known, is
// read as the raw image it holds: unpacked whole into memory when the file is opened
// (virtual_disk_unpack), then read as a raw file is.
//
// A D88 sector counts only when its read gives its data as good (d88_status_reads_good) and
// the file holds its 512 bytes; any other logical sector is unsound, and the command says so
// before it writes anything.
//
// A DMK image (formats/dmk.h), known by its header alone, holds one disk, read the same way from
// the sectors its tracks hold: a logical sector is the first MFM sector of its ID with a 512-byte
// data field, its bytes as the track holds them whatever their CRC says; a logical sector the
// track lacks reads as zeros. What a drive that writes sectors cannot reproduce of each track (a
// CRC error, a deleted mark, an ID without data, any other sector, a missing one, a track past
// the disk's cylinders) is noted, one line a track, for the command to tell.

#include <cstdint>
#include <string>
#include <vector>

#include "image/disk_geometry.h"

struct VirtualDiskFile {
    int file = -1;         // the open file
    long length = -1;      // the file's length (file_length): -1 for a pipe
    bool d88 = false;      // a D88 image
    bool dmk = false;      // a DMK image
    int disk_sectors = 0;  // the sectors each disk gives
    long position = 0;     // where the next read in order begins, in logical bytes (D88, XSA)
    int disk = -1;         // the D88 disk in hand (from 0), -1 for none
    long disk_start = 0;   // its first byte in the file
    long disk_bytes = 0;   // its size, header included
    DiskGeometry geometry; // its geometry, as its tracks record it
    // The offset in the file of the data of each of its logical sectors, -1 for an unsound one,
    // -2 for one a DMK lacks (read as zeros); a heap block of disk_sectors entries.
    long* sector_data = nullptr;
    // An XSA image, and once unpacked its bytes: a heap block of `length` bytes, length then
    // being the image's.
    bool xsa = false;
    uint8_t* unpacked = nullptr;
    // A DMK's tracks that a drive writing sectors cannot reproduce: "cylinder 0 head 1: a data
    // CRC error", in track order.
    std::vector<std::string> unreproducible;
};

// Takes an open file as a virtual disk file whose disks give disk_sectors sectors each; a file
// whose length is known is a D88 image when its first bytes are a D88 header, else an XSA image
// when they are an XSA's.
void virtual_disk_begin(VirtualDiskFile& image, int file, int disk_sectors);

enum VirtualDiskTake : int {
    VDISK_TAKEN = 0,    // the disk is in hand
    VDISK_PAST_END = 1, // the file ends before it: it holds `disk` disks
    VDISK_DAMAGED = 2,  // no usable D88 (or DMK, or XSA) image stands there; problem says why
    VDISK_NO_MEMORY = 3 // no memory for its sectors' table
};

// Takes disk `disk` of a D88 image in hand, finding it after the disks before it, and reads its
// layout (d88_parse); a DMK's only disk, every track read. problem: the reason of VDISK_DAMAGED,
// beginning with "disk N: " for a disk after the first.
VirtualDiskTake virtual_disk_take(VirtualDiskFile& image, int disk, std::string& problem);

// The first unsound logical sector of the D88 disk in hand, or -1 when every one is sound (0
// when no disk is in hand).
int virtual_disk_first_unsound(const VirtualDiskFile& image);

// Reads the next `bytes` logical bytes into buffer. The number read: fewer than asked at the
// file's end or at an unsound sector; -1 when the read fails.
long virtual_disk_read(VirtualDiskFile& image, void* buffer, long bytes);

// Reads `bytes` logical bytes at `offset` into buffer without moving the place of the reads in
// order. The number read: fewer than asked at the file's end or at an unsound sector; -1 when
// the read fails.
long virtual_disk_read_at(VirtualDiskFile& image, void* buffer, long bytes, long offset);

// Unpacks the XSA image the file is (xsa set) into memory, its length then the image's:
// VDISK_TAKEN; VDISK_DAMAGED with problem, the reason xsa_unpack gives; VDISK_NO_MEMORY.
VirtualDiskTake virtual_disk_unpack(VirtualDiskFile& image, std::string& problem);

// Gives back the sectors' table and the unpacked bytes, and closes the file.
void virtual_disk_end(VirtualDiskFile& image);
