#pragma once
// KryoFlux stream sets: one file per track, <prefix>CC.H.raw, all in one folder.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine/flux/flux_track.h"

struct KryofluxStreamFile {
    int cylinder = 0;
    int head = 0;
    std::string path;
};

struct KryofluxSet {
    std::vector<KryofluxStreamFile> files;
};

// True when path is named as a stream file (<prefix>CC.H.raw) and its first bytes (at least 2)
// begin with an out-of-band block, as every stream the board sends does.
bool kryoflux_recognised(const char* path, const uint8_t* first_bytes, size_t count);

// Takes the set that the stream file at path belongs to: every <prefix>CC.H.raw in its folder.
// Each file is checked to end as a stream does (its end-of-file block). 0, or -1 with `reason`.
int kryoflux_open(const char* path, KryofluxSet& set, std::string& reason);

// True when writing the named file would change the set that the stream file at set_path
// belongs to: the name leads, through any symbolic links, to a file of the set's folder named
// as a stream of the set (<prefix>CC.H.raw, whether it exists yet or not, whether any track
// read uses it or not: the set is every such file), or it is one of the set's streams under
// another name (a hard link).
bool kryoflux_set_file(const char* set_path, const char* name);

// Reads and checks a track's stream: its revolutions, index to index (the flux before the first
// index and after the last is dropped). 0; 1 when the set holds no such track; -1 with `reason`
// when the stream is damaged.
int kryoflux_read_track(const KryofluxSet& set, int cylinder, int head, FluxTrack& track,
                        std::string& reason);

// The same a revolution at a time, once the stream has been walked whole and checked; only one
// revolution's intervals are held at a time, and a revolution's flux is converted only while
// `wanted` (empty: always) says more are wanted. 0; 1 when the set holds no such track; -1 with
// `reason`, no revolution taken.
int kryoflux_track_revolutions(const KryofluxSet& set, int cylinder, int head,
                               const RevolutionTaker& take, std::string& reason,
                               const std::function<bool()>& wanted = {});

// The same from a stream's bytes.
int kryoflux_parse_stream(const uint8_t* bytes, size_t size, FluxTrack& track, std::string& reason);
int kryoflux_each_revolution(const uint8_t* bytes, size_t size, const RevolutionTaker& take,
                             std::string& reason, const std::function<bool()>& wanted = {});
