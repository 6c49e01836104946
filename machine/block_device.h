#pragma once
// Host block devices as disks: a floppy drive (/dev/fd0), a USB floppy drive (/dev/sdX), a loop
// device or a partition. Every read and write goes straight to the drive (O_DIRECT on buffers
// aligned to the device's logical block): a track is read sector by sector when an attempt first
// needs it, again at every retry and after a write (a device is a drive that reads again), so
// one bad sector fails alone, and a write has reached the device or failed when the call
// returns. A device is
// held exclusively, so a mounted or busy one is refused. It is opened again after each disk
// change, and its size and read-only flag are read again then. Opened through disk_open like
// every disk (block_device_kind); the host machine's drives also come from here.

#include <memory>
#include <string>
#include <sys/stat.h>

#include "machine/disk.h"

// A drive of the host as a disk, whatever its state, so that its use says what is wrong (no
// disk, in use, permission): a block device that stat described as node, opened now unless
// open_now is false (for a look at the drives), or a drive looked for and not found (node
// nullptr), which its first use tries to open.
std::unique_ptr<Disk> block_device_in_drive(const std::string& path, const struct stat* node,
                                            bool open_now = true);
