#pragma once
// The FAT12 file system of a virtual disk file as MSX-DOS 1 and 2 lay it out: the BIOS
// parameter block of the boot sector (offset 0Bh on), the FAT copies after the reserved
// sectors, the root directory after them, then the data area in clusters numbered from 2.

#include <cstdint>

struct Fat12Layout {
    int sectors_per_cluster = 0;
    int reserved_sectors = 0; // the boot sector and any after it
    int fat_copies = 0;       // 1 or 2
    int fat_sectors = 0;      // sectors per FAT copy
    int root_first = 0;       // first sector of the root directory
    int root_sectors = 0;
    int data_first = 0;    // first sector of cluster 2
    int total_sectors = 0; // sectors of the disk
    int clusters = 0;      // clusters 2 to clusters + 1 exist
    uint8_t media = 0;     // the media descriptor, also the first byte of each FAT
};

// Reads the parameter block of a boot sector (512 bytes) for a disk of image_bytes. 0 when it
// describes a FAT12 disk of 512-byte sectors exactly that size, whose FATs hold an entry for
// every cluster; -1 when it makes no sense for such a disk.
int read_fat12_layout(const uint8_t* boot, long image_bytes, Fat12Layout* layout);

// The first sector of a cluster (2 to clusters + 1).
int cluster_first_sector(const Fat12Layout& layout, int cluster);

// The FAT12 entry of a cluster in a FAT of fat_sectors x 512 bytes.
int fat12_entry(const uint8_t* fat, int cluster);

// True when a FAT entry names a next cluster of the chain; false for the end of a chain, a
// free or bad cluster mark and any number outside the disk.
bool fat12_next_is_cluster(const Fat12Layout& layout, int entry);
