#pragma once
// V's output as a DMK image, for a file named .dmk: the copy reads the disk as for a plain image
// and hands its bytes over here in logical order; each whole track is written as the disk
// records it (the machine's record of the track: every ID in track order, CRC errors, deleted
// and missing data marks, odd sizes), in the MSX 2DD layout, or in that layout from the sectors
// read where the disk records nothing more. After the format's cylinders, the tracks up to five
// cylinders on that hold IDs follow.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "disk/disk_format.h"

struct DmkOutput {
    bool wanted = false; // the output is a DMK (dmk_output_wanted)
    int file = -1;
    uint8_t drive_number = 0; // the source drive, as DOS numbers it
    const MsxFormat* format = nullptr;
    std::vector<uint8_t> gathered; // bytes of the track being gathered
    int next_track = 0;            // the logical track (cylinder * heads + head) gathered now
};

// The message of a multi-disk run into a DMK, which holds one disk.
constexpr char message_dmk_one_disk[] = "quillet: a DMK image holds one disk; it cannot be used "
                                        "with /D.\n";

// True when the output file's name asks for a DMK image: it ends in .dmk (any case).
bool dmk_output_wanted(const char* file_name);

// Starts the DMK in file (made empty at its first write) for a copy of the disk in the DOS drive
// drive_number in format; nothing is written until the first track is whole.
void dmk_output_begin(DmkOutput& output, int file, uint8_t drive_number, const MsxFormat& format);

// Takes `count` bytes of the disk's sectors in logical order (any number, across tracks); each
// track completed is written, the header with the first. count, or -1 when a write fails.
long dmk_output_write(DmkOutput& output, const uint8_t* bytes, size_t count);

// Ends the DMK: the tracks past the format's cylinders that hold IDs, and the header's count of
// cylinders. 0, or -1 when a write fails.
int dmk_output_end(DmkOutput& output);
