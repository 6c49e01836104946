#pragma once
// R's look at its file before the first write: the disk is not touched for a file that cannot
// give every disk of the run, or that says it holds disks of another geometry than the disk's.

#include "disk/disk_format.h"
#include "image/virtual_disk_file.h"

// The bytes of the file that the check reads of each disk: the boot sector and what follows
// it, where the first FAT begins. The work buffer given must hold as many.
constexpr int write_back_check_bytes = 8 * sector_bytes;

// Ends the program with status 1, before anything is written, when the virtual disk file `name`
// (open in image) cannot give Settings.disk_count disks of `format`:
// - a disk whose first sectors soundly name another geometry (boot_sector_geometry), or a D88
//   disk whose tracks record another one: "Virtual disk file is 2HD 18 sector, the disk is 2DD 9
//   sector." (geometry_name); every disk is looked at, a raw file's each at the place the
//   disk's format gives it where the file holds its first sectors;
// - a D88 disk with an unsound sector, or a damaged D88 image (virtual_disk_input.h);
// - first sectors of a disk the file holds that cannot be read: "Can't read Virtual disk file.";
// - a file shorter than the disks: "Can't read Virtual disk file.", and with /D of more than
//   one disk what the file holds: "Can't read Virtual disk file. It holds 1 disk of 2DD 9 sector
//   and 20000 bytes more; /D asks for 2." (a D88 image: "It holds 1 D88 disk; /D asks for 2.").
// A DMK image is checked as a D88 one.
// buffer is used for reading and given back on failure. A file whose length cannot be known
// before it is read (a pipe, a character device) is not checked here: it is written as it
// comes, as it always was.
void refuse_file_unfit_for_disk(const char* name, VirtualDiskFile& image, const MsxFormat& format,
                                void* buffer);
