#pragma once
// SuperCard Pro captures (.scp): the header and track table at load, a track's flux on demand.

#include <cstdint>
#include <string>
#include <vector>

#include "machine/flux/flux_track.h"

// A track slot of the table: track = 2 x cylinder + head.
constexpr int scp_track_slots = 168;

struct ScpCapture {
    int handle = -1;
    long size = 0;
    int revolutions = 0;
    uint32_t tick_ns = 25;               // one unit of the flux words
    std::vector<uint32_t> track_offsets; // per slot, 0 where the capture holds no such track
};

// True when a file's first bytes (at least 3) are an SCP capture's.
bool scp_recognised(const uint8_t* first_bytes, size_t count);

// Opens the capture at path and checks its header, table and every track header against the
// file. 0, or -1 with `reason` saying what is wrong (the capture is closed again).
int scp_open(const char* path, ScpCapture& capture, std::string& reason);

// The same with the file at path already open as `handle`, which the capture takes over (and
// closes when it is refused).
int scp_take(const char* path, int handle, ScpCapture& capture, std::string& reason);

// Reads the flux of every revolution of a track. 0; 1 when the capture holds no such track; -1
// with `reason` when reading it fails.
int scp_read_track(const ScpCapture& capture, int cylinder, int head, FluxTrack& track,
                   std::string& reason);

// The same a revolution at a time: each goes to take as soon as it is read, and only it is
// held. 0; 1; -1 with `reason`, as scp_read_track.
int scp_track_revolutions(const ScpCapture& capture, int cylinder, int head,
                          const RevolutionTaker& take, std::string& reason);

void scp_close(ScpCapture& capture);
