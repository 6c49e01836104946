#pragma once
// Fixtures for black-box runs on the machine: MSX disks as raw sector images, a machine
// description in the test's folder, and the standard error a command prints around its own
// messages.

#include <filesystem>
#include <string>

#include "tests/support/run_program.h"

constexpr size_t disk_sector_bytes = 512;
constexpr size_t disk_bytes_9 = 737280; // 80 cylinders x 2 heads x 9 sectors x 512 bytes
constexpr size_t disk_bytes_8 = 655360; // the same with 8 sectors per track

// Sector 0 of an MSX 2DD disk with a proper BIOS parameter block: 512 bytes per sector, 2 per
// cluster, 1 reserved, 2 FATs, 112 root entries, 1440 or 1280 sectors, media F9h or FBh, 3 or 2
// sectors per FAT, 9 or 8 sectors per track, 2 heads, the 55AAh signature. Its boot code area
// holds `mark` and the bytes 0Ah, 0Dh, 1Ah, 00h and FFh, which a text-mode copy would alter.
std::string marked_boot_sector(int sectors_per_track, char mark = 'Q');

// The boot sector of an MSX-DOS 2 style disk: the parameter block of marked_boot_sector followed
// by the extended boot record (signature 29h, serial number, "NO NAME" label, "FAT12" type),
// which fsck.fat reads the volume label from.
std::string boot_sector_with_extended_record(int sectors_per_track);

// A whole 2DD disk of 9 or 8 sectors per track as a raw image: marked_boot_sector in sector 0, the
// media descriptor and FFh FFh at the start of sector 1, and in every other byte a pattern of
// the sector's number, the byte's place and `seed`, so that disks and sectors differ.
std::string patterned_disk(int sectors_per_track, int seed);

// A disk of 9 or 8 sectors a track with an empty file system (both FATs begin with the media
// descriptor, the root directory is empty) over the data area of patterned_disk.
std::string empty_file_system(int sectors_per_track);

// A 1.44 MB disk (80 cylinders, 2 heads, 18 sectors a track) as a raw image: a boot sector whose
// parameter block says so (224 root entries, 2880 sectors, media F0h, 9 sectors per FAT), the
// media byte at the start of sector 1, and the pattern of patterned_disk in every other byte.
constexpr size_t disk_bytes_2hd = 1474560;
std::string patterned_2hd_disk(int seed);

// count sectors of an image from logical sector `first`.
std::string image_sectors(const std::string& image, size_t first, size_t count = 1);

// Writes machine.toml with the given text into folder and gives the options that run the
// program there on that machine.
RunOptions machine_in(const std::filesystem::path& folder, const std::string& description);

// A fault of unit 0 in a machine description: on cylinder and head, on one sector (0: every
// sector of the track), with `what` (its error and op lines) as its last lines.
std::string fault(int cylinder, int head, int sector, const std::string& what);

// The standard error of a command that reaches its handler: the banner, the base boot sector
// line naming base_file, then what the handler printed.
std::string expected_err(const std::string& handler_output,
                         const std::string& base_file = "default.bsc");

// The same for M and N, whose handlers are announced by the media line.
std::string expected_media_err(int media, const std::string& handler_output,
                               const std::string& base_file = "default.bsc");

// Runs the program like run_quillet with the files it writes limited to `bytes` (RLIMIT_FSIZE):
// a write beyond the limit fails as on a full disk, after the bytes that fit.
RunResult run_quillet_with_file_limit(const std::vector<std::string>& args,
                                      const RunOptions& options, size_t bytes);

// Makes "full.dsk" in folder a symbolic link to /dev/full, where every write fails as on a full
// disk, and gives that name: the command line cannot take /dev/full itself, since an argument
// that begins with "/" starts the options.
std::string full_device_in(const std::filesystem::path& folder);

// The size of a file, or -1 when it does not exist.
long file_size_or_missing(const std::filesystem::path& path);

// The line the machine gives for `file` (in folder) as the disk of drive A when S is asked of
// it, from the file's name on: "\"NAME\" is not a usable D88 image: ..." for a damaged one. The
// run must fail with status 1.
std::string machine_line_for(const std::filesystem::path& folder, const std::string& file);
