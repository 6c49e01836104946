#pragma once
// Host block devices as disks: a floppy drive (/dev/fd0), a USB floppy drive (/dev/sdX), a loop
// device or a partition. Every read and write goes straight to the drive (O_DIRECT on buffers
// aligned to the device's logical block), so each attempt reaches the medium, one bad sector
// fails alone, and a write has reached the device or failed when the call returns. A device is
// held exclusively, so a mounted or busy one is refused. It is opened again after each disk
// change, and its size and read-only flag are read again then.

#include <cstddef>
#include <cstdint>
#include <string>

#include "machine/controller.h"
#include "machine/machine.h"

// Opens disk.path, a block device, and lays it out from its size (and disk.geometry, which may
// describe a disk smaller than the device: the first sectors are the disk). 0; or -1 with
// disk.open_error the errno of the failure (EMEDIUMTYPE for a size of no known geometry) and
// disk.open_problem saying what is wrong, without the device's name.
int device_open(DiskImage& disk);

// Closes the device; its next use opens it again.
void device_close(DiskImage& disk);

// True when an open failed because the drive holds no medium (ENXIO, ENOMEDIUM): an empty
// drive, not an unusable one.
bool device_open_found_no_medium(const DiskImage& disk);

// True when the device is open, opening it first when it is not (an empty drive at the last
// attempt, a disk changed at a prompt). When it cannot be opened, prints one line naming the
// device and the reason on the standard error stream, once until its state changes.
bool device_ready(DiskImage& disk);

// Reads `bytes` bytes at `offset` (both multiples of 512) into buffer. 0, or the errno.
int device_read(DiskImage& disk, uint64_t offset, uint8_t* buffer, size_t bytes);

// Writes `bytes` bytes from buffer at `offset` (both multiples of 512) to the device itself.
// 0, or the errno.
int device_write(DiskImage& disk, uint64_t offset, const uint8_t* buffer, size_t bytes);

// The attempt status for a read or write that failed with `error`. A medium error is that
// sector's CRC error, unless the device, opened again, now reports no medium or another size:
// then the disk has gone (not ready). docs/machine.md gives the whole table.
AttemptStatus device_failure_status(DiskImage& disk, int error, bool writing);
