#pragma once
// Flux captures of disks as flux sources, of whichever kind a capture's content says:
// recognising one, and opening it (headers only) as a source of its tracks, each read by its
// own reader. A capture is a record of a disk: every read of a track gives the same flux, and
// it is never written.
//
// Every reason a function here gives continues a sentence whose subject is the capture's file:
// "NAME " + reason ("has no SCP mark", "holds zero revolutions").

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "machine/flux/flux_source.h"

enum class FluxKind { none, scp, kryoflux, hfe };

// How many of a file's first bytes recognition looks at.
constexpr size_t flux_kind_bytes = 8;

// The kind of capture a file is, from its first bytes (count of them, up to flux_kind_bytes)
// and, for a KryoFlux stream, its name; none for any other file.
FluxKind flux_kind_of(const char* path, const uint8_t* first_bytes, size_t count);

// Opens the capture at path as the kind its first bytes (count of them) say, taking over
// `handle`, open on path for reading (closed when the capture is refused); a stream set, whose
// streams are each opened as their tracks are read, closes it at once. The source, or nullptr
// with `reason` (a file of no kind of capture, or a damaged one).
std::unique_ptr<FluxSource> flux_capture_take(const char* path, int handle,
                                              const uint8_t* first_bytes, size_t count,
                                              std::string& reason);

// The same, opening path itself.
std::unique_ptr<FluxSource> flux_capture_open(const char* path, std::string& reason);
