#pragma once
// SuperCard Pro captures (.scp) written as a board reads a disk: each track's block as soon as
// another track is read, the header and track table after every block, so that the file is a
// capture of the tracks kept so far whenever it is left, and memory holds one read at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "machine/flux/flux_track.h"
#include "machine/flux/scp_reader.h"

struct ScpWriter {
    int handle = -1;
    int revolutions = 0; // entries of every track header
    uint32_t end = 0;    // where the next track's block goes
    uint32_t sum = 0;    // of every byte written after the header, the table left out
    uint32_t offsets[scp_track_slots] = {};
    int held_slot = -1; // the track whose read is held until another track is read
    FluxTrack held;
    bool failed = false; // a write failed: nothing more is written
    int error = 0;       // its errno
};

// Makes the file at name as a copy's image is made (host files.h file_create: locked, cut only
// at its first write), for tracks of `revolutions` revolutions. 0, or -1 (file_open_failure
// says why).
int scp_writer_open(ScpWriter& writer, const char* name, int revolutions);

// Keeps a read of a track: a track read again keeps its last read. A write that fails ends
// the writing, and scp_writer_finish says so.
void scp_writer_keep(ScpWriter& writer, int cylinder, int head, const FluxTrack& read);

// Writes the read still held, and closes the file once it is on the storage device. 0, or -1
// with reason (the system's words) when a write, the sync or the close failed.
int scp_writer_finish(ScpWriter& writer, std::string& reason);
