#pragma once
// Disks as files of the host: opening a raw sector image, a D88 image or a block device,
// and moving the data of one sector between the disk file and a buffer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>

#include "machine/machine.h"

// Opens the disk at path and reads its layout. 0, or -1 with `error` saying what is wrong
// (without the file's name, which the caller adds). With check_only the disk is checked as
// fully (size, geometry, every D88 header) and then put away (disk_put_away). `known` is what
// stat said of path just before, when the caller has it.
int disk_open(const std::string& path, const RawGeometry& geometry, DiskImage& disk,
              std::string& error, bool check_only = false, const struct stat* known = nullptr);

// Builds the sector records of a raw image opened or brought back, once: they are built at
// the disk's first use rather than at load, so that a disk never used costs nothing.
void disk_lay_out_raw(DiskImage& disk);

// The size of a D88 sector header, which comes before each sector's data.
constexpr size_t d88_sector_header_bytes = 16;

// Closes the disk's file.
void disk_close(DiskImage& disk);

// Puts a disk away while it is in no drive: its file is closed and its layout dropped, so that
// a long list of disks costs no memory; path, geometry and identity stay.
void disk_put_away(DiskImage& disk);

// Opens a disk put away again, as disk_open did. 0, or -1 with error (then it stays away).
int disk_bring_back(DiskImage& disk, std::string& error);

// The size of a sector's data field: 128 << N, or what the file stores for N above 7.
size_t sector_size(const SectorRecord& sector);

// Copies the first `bytes` bytes of a sector's data (at most its size; beyond what the file
// stores it reads as zero) into buffer. The count moved, or -1 with errno when the host read
// fails.
long disk_read_data(DiskImage& disk, const SectorRecord& sector, uint8_t* buffer, size_t bytes);

// Writes the first `bytes` bytes of a sector's data into the disk file at once (what lies
// beyond what the file stores for the sector is dropped). 0, or -1 with errno when the host
// write fails.
int disk_write_data(DiskImage& disk, const SectorRecord& sector, const uint8_t* buffer,
                    size_t bytes);

// True when one host call can move these sectors whole: each holds exactly `bytes` bytes, and on
// a device they follow one another.
bool disk_run_is_contiguous(const DiskImage& disk, SectorRecord* const sectors[], int count,
                            size_t bytes);

// Moves the data of a run of sectors (disk_run_is_contiguous) between the disk and buffer, the
// sectors one after another in buffer, with one host call. 0, or -1 with errno.
int disk_read_run(DiskImage& disk, SectorRecord* const sectors[], int count, uint8_t* buffer,
                  size_t bytes);
int disk_write_run(DiskImage& disk, SectorRecord* const sectors[], int count, const uint8_t* buffer,
                   size_t bytes);

// Records a sound data field for a sector just written: a data CRC error, a missing data
// mark or a deleted mark is gone, in the record and in a D88 file. 0, or -1 on a host error.
int disk_mark_sector_good(DiskImage& disk, SectorRecord& sector);
