#pragma once
// DOS logical sector access: drive numbers, the medium in a drive, and runs of 512-byte logical
// sectors through INT 25h and INT 26h.

#include <cstdint>

#include "disk/disk_format.h"

enum DosMedia : int16_t {
    DOSMEDIA_UNSUPPORTED = 0,
    DOSMEDIA_2DD9 = 1, // 1440 logical sectors
    DOSMEDIA_2DD8 = 2, // 1280 logical sectors
};

// The major DOS version, taken once by dos_start.
extern int dos_major_version;

// Asks DOS for its version (INT 21h function 30h). Called once at program start.
void dos_start();

// 1 to 26 for a parameter whose first character is an ASCII letter (A or a gives 1), 0 (the
// current drive) for any other first character.
uint8_t dos_drive_number(const char* drive);

// The drive's parameter block (INT 21h function 32h), or nullptr when DOS knows no such drive.
const uint8_t* dos_get_dpb(uint8_t drive_number);

// True unless DOS reports that it knows no such drive (INT 21h function 44h, subfunction 08h:
// error 0Fh, invalid drive). The drive number 0 is DOS's current drive.
bool dos_drive_known(uint8_t drive_number);

// Classifies the medium in a drive by its parameter block: DOSMEDIA_UNSUPPORTED for a drive DOS
// does not know, for sectors other than 512 bytes and for a data area that starts neither at
// sector 14 (DOSMEDIA_2DD9) nor at sector 12 (DOSMEDIA_2DD8).
DosMedia dos_media_check(uint8_t drive_number);

// The format of the disk in a drive that DOS knows with 512-byte sectors: the one its boot
// sector and first FAT, read through DOS, name as an MSX reads them (msx_format_of_boot), when
// the file system DOS found fits in it; where they name none or cannot be read, the 2DD one the
// drive parameter block gives (data from sector 14: 9 sectors a track; from 12: 8). nullptr
// for a drive DOS does not know and a disk of neither.
const MsxFormat* dos_disk_format(uint8_t drive_number);

// What a transfer gives when DOS reports the drive not ready (error code 02h): the disk is out
// or the drive is gone.
constexpr int dos_not_ready = -2;

// Reads count logical sectors from start into buffer (count x 512 bytes). 0 on success;
// dos_not_ready when DOS reports the drive not ready; -1 when DOS reports another failure, or,
// below DOS 4, for a count of FFFFh or a start sector above FFFFh (refused without calling
// DOS). The drive number 0 is DOS's current drive.
int dos_read_sectors(void* buffer, uint8_t drive_number, uint16_t count, uint32_t start);

// Writes count logical sectors from buffer to start. Results as for dos_read_sectors.
int dos_write_sectors(const void* buffer, uint8_t drive_number, uint16_t count, uint32_t start);
