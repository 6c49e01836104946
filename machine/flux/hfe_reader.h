#pragma once
// HxC Floppy Emulator bitstreams (.hfe), versions 1 and 3: the header and track list at load, a
// track's bitcells on demand.

#include <cstdint>
#include <string>
#include <vector>

#include "machine/flux/flux_track.h"

struct HfeTrackPlace {
    uint32_t offset = 0; // bytes from the start of the file
    uint32_t length = 0; // bytes of both sides together
};

struct HfeCapture {
    int handle = -1;
    long size = 0;
    bool version3 = false;
    int sides = 0;
    uint32_t bit_rate = 0;
    std::vector<HfeTrackPlace> tracks;
};

// True when a file's first bytes (at least 8) are an HFE bitstream's, of either version.
bool hfe_recognised(const uint8_t* first_bytes, size_t count);

// Opens the bitstream at path and checks its header and track list against the file. 0, or -1
// with `reason` saying what is wrong (the file is closed again).
int hfe_open(const char* path, HfeCapture& capture, std::string& reason);

// The same with the file at path already open as `handle`, which the capture takes over (and
// closes when it is refused).
int hfe_take(const char* path, int handle, HfeCapture& capture, std::string& reason);

// Reads one side of a track as bitcells. 0; 1 when the file holds no such track; -1 with
// `reason` when reading it fails or its codes are damaged.
int hfe_read_track(const HfeCapture& capture, int cylinder, int head, BitcellTrack& track,
                   std::string& reason);

void hfe_close(HfeCapture& capture);
