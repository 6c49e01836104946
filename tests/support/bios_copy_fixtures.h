#pragma once
// Fixtures and expectations for the copies through a disk BIOS: the standard error of a run up
// to its progress line, unreadable-sector marks and error images as the tests expect them,
// unusual disks (FM only, PC-98 2HD) and the lines of a trace.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/d88_writer.h"

constexpr size_t sectors_on_disk = 1440; // bytes of an error image, one per sector
constexpr size_t track_bytes_9 = 9 * 512;
constexpr size_t track_bytes_8 = 8 * 512;

// The lines a BIOS copy prints before its progress line: the medium check, the medium, the BIOS.
// option is "/98" or "/AT"; sectors_per_track 9 or 8 names the medium line.
std::string bios_preamble(const std::string& option, int sectors_per_track);

// The trace lines of the PC/AT path's sensing on drive 0 or 1: a one-sector INT 13h read of
// sector `sector` on cylinder 0, head 0 answered with status ah, made `times` times.
std::vector<std::string> at_probe_lines(int drive, int sector, int ah, int times = 1);

// The sensing of the format of a sound 2DD disk whose first sectors name none (a game disk):
// sectors 1 and 2 of cylinder 0, head 0 read, then sector 1 under head 1 and on cylinder 40.
std::vector<std::string> at_format_lines(int drive);

// The probes of a sound 9-sector disk: sector 9 reads, sector 10 is missing (three attempts).
std::vector<std::string> at_probe_lines_9(int drive);

// The whole sensing of a sound 9-sector 2DD disk: at_probe_lines_9, then at_format_lines, whose
// looks at head 1 and cylinder 40 are left out for a disk whose first sectors name its format.
std::vector<std::string> at_sensing_lines_9(int drive, bool boot_names_format);

// The logical number of sector r under head h on cylinder c of a disk of spt sectors a track.
int logical_sector(int cylinder, int head, int sector, int sectors_per_track);

// An image with sector `sector` marked unreadable: "_ErrSec_" and the error code over its first
// 9 bytes, bytes 9 to 511 taken from `rest` (the 512 bytes the buffer held there).
std::string with_unreadable_mark(std::string image, size_t sector, uint8_t code,
                                 const std::string& rest);

// The 512 bytes a sector's slot holds when its reads delivered nothing: "_NoData_" repeated.
std::string no_data_pattern();

// An error image: 1440 bytes of 0Fh but for the given bytes by sector number.
std::string error_image(const std::map<int, uint8_t>& bytes = {});

// One "Read Error in sector %d.\n" (or "Write Error") line per number, in the order given.
std::string sector_lines(const std::string& verb, const std::vector<int>& numbers);

// A 2DD disk of 9 sectors a track whose every sector is recorded in FM.
D88Disk d88_fm_only();

// A PC-98 2HD disk: 77 cylinders, 2 heads, 8 MFM sectors of 1024 bytes a track.
D88Disk d88_pc98_2hd();

// Makes an existing file one that cannot be opened for writing: read-only, and where the tests
// run with the right to write any file, also immutable. False when neither holds; put it back
// with make_writable before the folder is removed.
bool make_unwritable(const std::filesystem::path& file);
void make_writable(const std::filesystem::path& file);

// The lines of a trace file; those that begin with `start`.
std::vector<std::string> trace_lines(const std::filesystem::path& trace);
std::vector<std::string> trace_lines_starting(const std::filesystem::path& trace,
                                              const std::string& start);

// The calls of a trace that write a disk: INT 26h, INT 13h function 03h, and the PC-98
// WRITE DATA (function 5 with any of the flag bits).
std::vector<std::string> disk_write_calls(const std::filesystem::path& trace);

// The lines of R's standard error up to the copy, on the path of `way` ("" for DOS, "/98" or
// "/AT") onto a disk of sectors_per_track (9 or 8) sectors: a BIOS path's medium lines first.
std::string write_back_start(const std::string& way, int sectors_per_track);
