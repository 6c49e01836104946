#pragma once
// The virtual disk file: every 512-byte sector of a disk in logical order, with no header, no
// trailer and no gaps; logical sector L lies at byte L x 512, and on a disk with H heads and S
// sectors per track sector s (1 to S) under head h on cylinder c is L = (c x H + h) x S + s - 1,
// the order in which DOS numbers the sectors of a drive. A multi-disk file holds several such
// images one after another. The four formats below are those of a new file (M and N); real
// disks are copied only in the two 2DD formats.
//
// A new file is one boot sector, taken from its source (fit_boot_sector_to_format), followed by an
// empty FAT12 file system: one reserved sector, two FAT copies, a root directory of 7 sectors (112
// entries) and the data area. Each FAT's first sector holds the media descriptor and FFh FFh; every
// other byte after the boot sector is zero.
//
// A base boot sector file ("default.bsc" unless /B names another) is any file whose first 512
// bytes are a boot sector; only those are read, so a virtual disk file serves as one.

#include <cstdint>

#include "disk/disk_format.h"

// Fills one sector with the first sector of a FAT of the format: the media descriptor, the two
// reserved entries (FFh FFh), zeros after them, so every cluster is free.
void make_fat_head_sector(uint8_t* sector, const MediaFormat& format);

// Makes the parameter block of a new file's boot sector describe the file's format, when it
// describes another MSX format (a boot sector taken from a disk or file of another format), so
// the file does not claim sectors it does not hold: sectors a cluster (2), reserved sectors (1),
// FATs (2), root entries (112), sectors, media byte, sectors a FAT, sectors a track and heads.
// A boot sector whose parameter block names no MSX format (boot code in its place) and one that
// already names the file's format are left as they are.
void fit_boot_sector_to_format(uint8_t* boot, const MediaFormat& format);
