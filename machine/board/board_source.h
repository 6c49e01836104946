#pragma once
// A flux board's drive as a flux source: the board on its serial line, driving a PC floppy
// drive, reads a track live from the disk at every read (a turn and a sector from wherever the
// disk stands), and writes a whole track from the index.

#include <memory>
#include <string>

#include "machine/flux/flux_source.h"

// The source of the board whose serial line is the character device at path. Nothing is opened
// until it is started (or looked at).
std::unique_ptr<FluxSource> board_source(const std::string& path);
