#pragma once
// The command handlers. Each returns 0 once its command has been carried out, or 1 when with /V
// some sector written did not verify (R and B) or when R through a disk BIOS could not write
// some sector; on any other failure it writes its one message to the standard error stream and
// ends the program with status 1.

#include <cstdint>

// V with /98 or /AT: a real disk to a virtual disk file, track by track through a disk BIOS.
int bios_disk_to_image(const char* drive, const char* file_name);

// V /U with /98 or /AT: the sectors a BIOS copy could not read are read again into the virtual
// disk file, and its error image is rewritten with what is still missing. Refused without /98
// or /AT, without an error image and for a file whose size is not that of the disks' format.
int bios_rescue_image(const char* drive, const char* file_name);

// L: the files and folders of a virtual disk file that hold a sector its error image marks,
// with those sectors, on the standard output. With picture_name (else nullptr) it also writes a
// picture of the error image into that file, or for a name ending in .json or .csv the error
// image as JSON or CSV; nothing else is written.
int list_hurt_files(const char* file_name, const char* picture_name);

// R with /98 or /AT: a virtual disk file to real disks through a disk BIOS. 1 once every track
// has been handled when a sector could not be written or did not verify.
int bios_image_to_disk(const char* file_name, const char* drive);

// V: a real disk (or several, /D) to a virtual disk file through DOS.
int dos_disk_to_image(const char* drive, const char* file_name);

// R: a virtual disk file to real disks through DOS.
int dos_image_to_disk(const char* file_name, const char* drive);

// M: a new virtual disk file whose boot sector comes from a real disk.
int new_image_from_disk(const char* drive, const char* file_name, int16_t media);

// N: a new virtual disk file whose boot sector comes from another file.
int new_image_from_image(const char* source_name, const char* new_name, int16_t media);

// B: the first 512 bytes of a file onto sector 0 of a real disk.
int boot_file_to_disk(const char* file_name, const char* drive);

// S: sector 0 of a real disk into a file of 512 bytes.
int boot_disk_to_file(const char* drive, const char* file_name);
