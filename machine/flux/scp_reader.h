#pragma once
// SuperCard Pro captures (.scp): the header and track table at load, a track's flux on demand.

#include <cstdint>
#include <string>
#include <vector>

#include "machine/flux/flux_track.h"

// The entries of the track table.
constexpr int scp_track_slots = 168;

// A track the capture holds: where its header lies, its number in the table (which its header
// repeats), and its revolutions' entries (index time, flux count, data offset, 12 bytes each)
// as they were checked at load, so that a read takes only what was checked.
struct ScpTrack {
    uint32_t offset = 0; // of its header in the file; 0 where the capture holds no such track
    int number = 0;
    std::vector<uint8_t> entries;
};

struct ScpCapture {
    int handle = -1;
    long size = 0;
    int revolutions = 0;
    uint32_t tick_ns = 25;      // one unit of the flux words
    bool index_cued = true;     // the flux of each track starts at an index pulse
    bool checksum_kept = false; // the header holds a checksum of the file to compare
    uint32_t checksum = 0;
    std::vector<ScpTrack> tracks; // per 2 x cylinder + head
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
// held. 0; 1; -1 with `reason`, as scp_read_track (revolutions may have been taken before).
int scp_track_revolutions(const ScpCapture& capture, int cylinder, int head,
                          const RevolutionTaker& take, std::string& reason);

// Empty when the reads of the capture's tracks give every revolution it holds; else what is left
// out, the words after the file's name and a colon.
std::string scp_revolutions_remark(const ScpCapture& capture);

// Sums the file as its header's checksum does. Empty when the sum matches or the header keeps
// none; else what is wrong, the words after the file's name and a colon.
std::string scp_checksum_remark(const ScpCapture& capture);

void scp_close(ScpCapture& capture);
