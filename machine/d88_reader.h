#pragma once
// The D88 image: telling one from a raw image, and taking its layout.

#include <cstddef>
#include <cstdint>
#include <string>

#include "machine/machine.h"

// Takes the layout of a D88 image (its first disk) from the file's bytes; the sectors' data
// offsets point into those bytes. 0, or -1 with `error` saying what is wrong.
int d88_parse(const uint8_t* bytes, size_t size, DiskImage& disk, std::string& error);

// True when a file's name or its first bytes say it is a D88 image.
bool d88_recognised(const std::string& path, const uint8_t* bytes, size_t size);
