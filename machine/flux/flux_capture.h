#pragma once
// A flux capture of a disk, of whichever kind its content says: recognising it, opening it
// (headers only) and decoding one track of it at a time.
//
// Every reason a function here gives continues a sentence whose subject is the capture's file:
// "NAME " + reason ("has no SCP mark", "holds zero revolutions").

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/flux/flux_track.h"
#include "machine/flux/hfe_reader.h"
#include "machine/flux/kryoflux_reader.h"
#include "machine/flux/scp_reader.h"

enum class FluxKind { none, scp, kryoflux, hfe };

// How many of a file's first bytes recognition looks at.
constexpr size_t flux_kind_bytes = 8;

// The kind of capture a file is, from its first bytes (count of them, up to flux_kind_bytes)
// and, for a KryoFlux stream, its name; none for any other file.
FluxKind flux_kind_of(const char* path, const uint8_t* first_bytes, size_t count);

struct FluxCapture {
    FluxKind kind = FluxKind::none;
    ScpCapture scp;
    KryofluxSet kryoflux;
    HfeCapture hfe;
};

// Opens the capture at path as the kind its content says. 0, or -1 with `reason` (a file of no
// kind of capture, or a damaged one).
int flux_capture_open(const char* path, FluxCapture& capture, std::string& reason);

void flux_capture_close(FluxCapture& capture);

// True when writing the named file would change a capture of this kind at capture_path beyond
// that file itself: for a KryoFlux set, a stream of the set under any name, or a file of its
// folder named as one (the set takes it at its next opening). False for the kinds held in one
// file, which their file's identity answers for.
bool flux_capture_file(FluxKind kind, const char* capture_path, const char* name);

// True when the capture holds a track of this cylinder and head.
bool flux_holds_track(const FluxCapture& capture, int cylinder, int head);

// One more than the highest cylinder the capture holds a track of; 0 when it holds none.
int flux_cylinder_count(const FluxCapture& capture);

// The kind's own words for the capture: "SCP flux capture, 5 revolutions a track".
std::string flux_capture_words(const FluxCapture& capture);

// Reads a track of the capture and decodes its sectors from every revolution, in the order the
// track holds them; only that track is held in memory meanwhile. 0; 1 when the capture holds no
// such track; -1 with `reason` when the track's data is damaged.
int flux_decode_track(const FluxCapture& capture, int cylinder, int head,
                      std::vector<FluxSector>& sectors, std::string& reason);
