#pragma once
// The virtual disk file that R, N and B read, raw, D88 or XSA (image/virtual_disk_file.h):
// opening it, and the refusals of a D88 or XSA image that cannot give the sectors a command
// needs.

#include <string>

#include "image/virtual_disk_file.h"

// Opens the file `name` for reading, held with the shared lock (file_open_input), as a virtual
// disk file whose disks give disk_sectors sectors each. When it cannot be opened the command
// ends with open_failure and the line that names the file and why (open_failure_lines), giving
// the work buffer back. An XSA image is unpacked (unpack_xsa_or_fail).
void open_virtual_disk_or_fail(const char* name, int disk_sectors, const char* open_failure,
                               VirtualDiskFile& image, void* buffer);

// The line that refuses a damaged XSA image, as the machine gives it for one in a drive:
// quillet: "NAME" is not a usable XSA image: REASON
std::string unusable_xsa_line(const char* name, const std::string& problem);

// Unpacks the XSA image the file is (virtual_disk_unpack). A damaged one ends the command with
// unusable_xsa_line; no memory for it ends it with "No enough memory.".
void unpack_xsa_or_fail(const char* name, VirtualDiskFile& image, void* buffer);

// Takes disk `disk` of a D88 image (virtual_disk_take): true once it is in hand, false when the
// file holds no such disk. A damaged D88 image ends the command with the line the machine gives
// for one in a drive: quillet: "NAME" is not a usable D88 image: REASON; no memory for it ends it
// with "No enough memory.".
bool take_d88_disk_or_fail(const char* name, VirtualDiskFile& image, int disk, void* buffer);

// Ends the command when a logical sector of the D88 disk in hand is unsound, naming the first:
// "Virtual disk file holds no sound 512-byte sector 4 of cylinder 1, head 0 (logical sector
// 21)." (with " of disk N" before the bracket's end for a disk after the first), or "Virtual
// disk file records no sector." for a D88 image without a track.
void refuse_unsound_d88_disk(const VirtualDiskFile& image, void* buffer);

// B and N: the boot sector (the first disk's logical sector 0) into buffer, 512 bytes. A file
// shorter ends the command with "Can't read Virtual disk file.", a D88 image that cannot give it
// as take_d88_disk_or_fail and refuse_unsound_d88_disk say.
void read_boot_sector_or_fail(const char* name, VirtualDiskFile& image, uint8_t* buffer);
