#pragma once
// The picture of an error image that L draws beside its list: an SVG drawing of the disk in
// which every sector is a cell coloured by its error image byte, with a legend of the bytes'
// meanings and counts, and L's list beside it.
//
// The layout, in SVG units (px), on the grid of the file's format (80 or 40 cylinders, 1 or 2
// heads, S = 9 or 8 sectors a track): cylinders run along the x axis, cylinder c's cells from
// x = 80 + 10c, each 9 wide (a 1-unit gap shows the cells apart). Each head is a band of one row
// per sector, sector 1 on top; head 0's band begins at y = 52, head 1's (on a double-sided
// disk) 20 units below head 0's last row, sector s of head h at y = 52 + h (10 S + 20) +
// 10 (s - 1), each 9 high. Cylinders are labelled every 10 above the first band and below the
// last. The legend begins at x = 910, y = 52: one 12 x 12 swatch every 18 units down, sound
// first, then each byte found in the error image in order of its value, then the cells past
// the disk's end. L's list follows below the legend.
//
// The same error image as data for scripts (error_map_data.cpp): a JSON document
// (docs/error_map.schema.json) or CSV text, one entry per marked sector with its place, byte,
// meaning and the names of L's list that hold it. The extension of the output file's name picks
// the form.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/msx_formats.h"

// The names of L's list that hold each entry of the error image, as the list shows them (a path,
// "(FAT2)", "(unused)", "(outside)"): error_map_bytes lists, empty for an entry no line names.
using SectorNames = std::vector<std::vector<std::string>>;

// What the picture and the maps show.
struct ErrorMapPicture {
    const char* image_name = nullptr; // the virtual disk file, named in the title
    const uint8_t* errors = nullptr;  // the error image, error_map_bytes bytes
    int disk_sectors = 0;             // sectors of the virtual disk file's format
    const MsxFormat* grid = nullptr;  // the grid its sectors are numbered on (error_map_grid)
    const char* list = nullptr;       // L's list as it was printed, lines ending in "\n"
    size_t list_length = 0;
    const SectorNames* names = nullptr; // for the maps
};

// The forms of L's output file: by the extension of its last path component, ".json" or ".csv"
// in any case, and the SVG picture for every other name.
enum class ErrorMapForm { svg, json, csv };
ErrorMapForm error_map_form(const char* name);

// The grid of the error image of a virtual disk file of disk_sectors sectors whose first sectors
// are boot and fat (the first FAT's first sector): the format they name (msx_format_of_boot)
// when it has that many sectors; else the 2DD 8-sector format for a file of 1280 sectors and
// the 2DD 9-sector one for every other.
const MsxFormat& error_map_grid(const uint8_t* boot, uint8_t fat_first_byte, int disk_sectors);

// The message of a picture that could not be written whole.
constexpr char message_cant_write_picture[] = "Can't write the picture file.\n";

// The picture's file for L: refused with one message and status 1 when picture_name leads to
// the virtual disk file image_name, to its error image, or to a disk of the machine; created
// with host file_create (an existing file keeps its bytes until the first write). Ends the
// program with status 1 and "Can't create the picture file." (and the line naming it and why)
// when it cannot be created. A handle.
int create_picture_or_fail(const char* picture_name, const char* image_name);

// Writes the picture as SVG text to file and closes it. 0, or -1 when a write or the close
// failed.
int write_error_map_picture(int file, const ErrorMapPicture& picture);

// Writes the error image as a JSON document or as CSV text to file and closes it. 0, or -1 when a
// write or the close failed.
int write_error_map_json(int file, const ErrorMapPicture& picture);
int write_error_map_csv(int file, const ErrorMapPicture& picture);
