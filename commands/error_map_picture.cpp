#include "commands/error_map_picture.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "commands/command_failure.h"
#include "commands/drive_mistake.h"
#include "commands/error_meanings.h"
#include "commands/machine_disk_output.h"
#include "commands/messages.h"
#include "disk/disk_format.h"
#include "disk/error_map.h"
#include "host/files.h"
#include "host/shown_name.h"
#include "image/error_image.h"
#include "services/services.h"

namespace {

constexpr int most_cylinders = 80;
constexpr int cell_pitch = 10;
constexpr int cell_size = 9;
constexpr int grid_left = 80;
constexpr int grid_top = 52;
constexpr int band_gap = 20;
constexpr int legend_left = grid_left + most_cylinders * cell_pitch + 30;
constexpr int legend_pitch = 18;
constexpr int swatch_size = 12;
constexpr int list_pitch = 16;
constexpr double character_width = 7.3; // of the 12-unit monospace font, a little generous

// clang-format off
// The colour of each kind of cell, in the order of error_image_meanings (sound first); colours
// apart at a glance.
constexpr const char* kind_colours[] = {
    "#b8e0b0", // sound
    "#7b3294", // write protected
    "#fdb863", // not ready
    "#d7191c", // CRC error
    "#2c7bb6", // seek failure
    "#252525", // sector not found
    "#d01c8b", // bad command or write fault
    "#8c510a", // any other failure
};
// clang-format on
constexpr int known_kinds = error_image_meaning_count;
static_assert(sizeof kind_colours / sizeof kind_colours[0] == known_kinds);
constexpr int other_byte = known_kinds; // a byte V never writes
constexpr int past_the_end = known_kinds + 1;
constexpr int kinds = known_kinds + 2;
constexpr const char* other_byte_colour = "#f0e442";
constexpr const char* past_the_end_colour = "#d0d0d0";

// The SVG text on its way to the file, in pieces of a small buffer; the first failed write is
// kept and nothing more is written.
struct SvgOut {
    int file = -1;
    bool failed = false;
    size_t used = 0;
    char buffer[4096] = {};
};

void flush(SvgOut& out) {
    if (!out.failed && out.used > 0 &&
        file_write(out.file, out.buffer, out.used) != static_cast<long>(out.used)) {
        out.failed = true;
    }
    out.used = 0;
}

void put(SvgOut& out, const char* text, size_t length) {
    while (length > 0) {
        if (out.used == sizeof out.buffer) {
            flush(out);
        }
        size_t room = sizeof out.buffer - out.used;
        size_t part = length < room ? length : room;
        std::memcpy(out.buffer + out.used, text, part);
        out.used += part;
        text += part;
        length -= part;
    }
}

void put(SvgOut& out, const char* text) { put(out, text, std::strlen(text)); }

[[gnu::format(printf, 2, 3)]] void put_format(SvgOut& out, const char* format, ...) {
    char piece[256];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(piece, sizeof piece, format, arguments);
    va_end(arguments);
    put(out, piece, static_cast<size_t>(length < 0 ? 0 : length));
}

void put_escaped_byte(SvgOut& out, unsigned char byte) { put_format(out, "\\x%02X", byte); }

// Writes text (already shown as a terminal name is) as XML character data: the markup
// characters as entities, and every byte that XML cannot carry, a byte of no UTF-8 character
// or one of the two noncharacters U+FFFE and U+FFFF, as \xHH, so the document stays well-formed.
void put_xml_text(SvgOut& out, const char* text, size_t length) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t at = 0; at < length;) {
        unsigned char byte = bytes[at];
        if (byte == '&') {
            put(out, "&amp;");
        } else if (byte == '<') {
            put(out, "&lt;");
        } else if (byte == '>') {
            put(out, "&gt;");
        } else if (byte < 0x20 || byte == 0x7F) {
            put_escaped_byte(out, byte); // not left by the terminal's escaping, but never raw
        } else if (byte < 0x80) {
            put(out, text + at, 1);
        } else {
            uint32_t code_point = 0;
            size_t count = utf8_character(bytes + at, length - at, code_point);
            if (count == 0 || code_point == 0xFFFE || code_point == 0xFFFF) {
                size_t bad = count == 0 ? 1 : count;
                for (size_t i = 0; i < bad; ++i) {
                    put_escaped_byte(out, bytes[at + i]);
                }
                at += bad;
            } else {
                put(out, text + at, count);
                at += count;
            }
            continue;
        }
        ++at;
    }
}

// A name from outside the program as the picture shows it: escaped as on a terminal, then for
// XML.
void put_shown_xml_name(SvgOut& out, const char* name) {
    std::string shown = shown_name(name);
    put_xml_text(out, shown.data(), shown.size());
}

int kind_of(uint8_t byte, int sector, int disk_sectors) {
    int kind = error_image_meaning_index(byte);
    if (kind < 0) {
        return other_byte;
    }
    return kind == 0 && sector >= disk_sectors ? past_the_end : kind;
}

const char* colour_of(int kind) {
    if (kind == other_byte) {
        return other_byte_colour;
    }
    return kind == past_the_end ? past_the_end_colour : kind_colours[kind];
}

int band_top(int head, int sectors_per_track) {
    return grid_top + head * (sectors_per_track * cell_pitch + band_gap);
}

// The widest line of the list in characters, as many as it can take once the picture has
// escaped it: a byte from 80h up may become four ("\xE5"); for UTF-8 text that is generous.
size_t longest_list_line(const ErrorMapPicture& picture) {
    size_t longest = 0;
    size_t characters = 0;
    for (size_t i = 0; i < picture.list_length; ++i) {
        if (picture.list[i] == '\n') {
            characters = 0;
            continue;
        }
        characters += static_cast<unsigned char>(picture.list[i]) < 0x80 ? 1 : 4;
        longest = characters > longest ? characters : longest;
    }
    return longest;
}

// The bottom of the last band of the grid.
int grid_bottom_of(const MsxFormat& grid) {
    return band_top(grid.heads - 1, grid.sectors_per_track) + grid.sectors_per_track * cell_pitch;
}

void put_axes(SvgOut& out, const MsxFormat& grid) {
    int sectors_per_track = grid.sectors_per_track;
    int bottom = grid_bottom_of(grid);
    for (int cylinder = 0; cylinder < grid.cylinders; cylinder += 10) {
        int x = grid_left + cylinder * cell_pitch;
        put_format(out, "<text x=\"%d\" y=\"%d\">%d</text>\n", x, grid_top - 6, cylinder);
        put_format(out, "<text x=\"%d\" y=\"%d\">%d</text>\n", x, bottom + 14, cylinder);
    }
    put_format(out, "<text x=\"%d\" y=\"%d\">cylinder</text>\n", grid_left, bottom + 32);
    for (int head = 0; head < grid.heads; ++head) {
        int top = band_top(head, sectors_per_track);
        put_format(out, "<text x=\"4\" y=\"%d\">head %d</text>\n",
                   top + sectors_per_track * cell_pitch / 2 + 4, head);
        for (int sector = 1; sector <= sectors_per_track; ++sector) {
            put_format(out,
                       "<text x=\"%d\" y=\"%d\" font-size=\"9\" text-anchor=\"end\">%d</text>\n",
                       grid_left - 4, top + (sector - 1) * cell_pitch + 8, sector);
        }
    }
}

// The cells; a marked one carries a tooltip naming its place and byte.
void put_cells(SvgOut& out, const ErrorMapPicture& picture) {
    const MsxFormat& grid = *picture.grid;
    int sectors_per_track = grid.sectors_per_track;
    for (int cylinder = 0; cylinder < grid.cylinders; ++cylinder) {
        for (int head = 0; head < grid.heads; ++head) {
            for (int sector = 1; sector <= sectors_per_track; ++sector) {
                int number =
                    disk_sector_number(cylinder, head, grid.heads, sectors_per_track, sector);
                uint8_t byte = picture.errors[number];
                int kind = kind_of(byte, number, picture.disk_sectors);
                put_format(out, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\"",
                           grid_left + cylinder * cell_pitch,
                           band_top(head, sectors_per_track) + (sector - 1) * cell_pitch, cell_size,
                           cell_size, colour_of(kind));
                if (byte == error_image_sound) {
                    put(out, "/>\n");
                    continue;
                }
                put_format(out,
                           "><title>sector %d: cylinder %d, head %d, sector %d, %02Xh</title>"
                           "</rect>\n",
                           number, cylinder, head, sector, byte);
            }
        }
    }
}

// One swatch and line for each kind of cell drawn.
void put_legend(SvgOut& out, const int* counts) {
    int line = 0;
    for (int kind = 0; kind < kinds; ++kind) {
        if (counts[kind] == 0) {
            continue;
        }
        int top = grid_top + line * legend_pitch;
        put_format(out,
                   "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\" "
                   "stroke=\"#808080\" stroke-width=\"0.5\"/>\n",
                   legend_left, top, swatch_size, swatch_size, colour_of(kind));
        put_format(out, "<text x=\"%d\" y=\"%d\">", legend_left + swatch_size + 6, top + 10);
        if (kind < known_kinds) {
            put_format(out, "%02Xh %s", error_image_meanings[kind].byte,
                       error_image_meanings[kind].meaning);
        } else if (kind == other_byte) {
            put(out, error_image_other_byte_meaning);
        } else {
            put(out, "past the disk's end");
        }
        put_format(out, ": %d sector%s</text>\n", counts[kind], counts[kind] == 1 ? "" : "s");
        ++line;
    }
}

// L's list, one text line each, below the legend.
void put_list(SvgOut& out, const ErrorMapPicture& picture, int top) {
    put_format(out, "<text x=\"%d\" y=\"%d\" font-weight=\"bold\">Hurt files and areas</text>\n",
               legend_left, top);
    int y = top + list_pitch + 4;
    if (picture.list_length == 0) {
        put_format(out, "<text x=\"%d\" y=\"%d\">none: no sector is marked</text>\n", legend_left,
                   y);
        return;
    }
    size_t start = 0;
    for (size_t i = 0; i < picture.list_length; ++i) {
        if (picture.list[i] != '\n') {
            continue;
        }
        put_format(out, "<text x=\"%d\" y=\"%d\" xml:space=\"preserve\">", legend_left, y);
        put_xml_text(out, picture.list + start, i - start);
        put(out, "</text>\n");
        start = i + 1;
        y += list_pitch;
    }
}

} // namespace

ErrorMapForm error_map_form(const char* name) {
    const char* last = std::strrchr(name, '/');
    const char* dot = std::strrchr(last != nullptr ? last : name, '.');
    if (dot != nullptr && strcasecmp(dot, ".json") == 0) {
        return ErrorMapForm::json;
    }
    if (dot != nullptr && strcasecmp(dot, ".csv") == 0) {
        return ErrorMapForm::csv;
    }
    return ErrorMapForm::svg;
}

const MsxFormat& error_map_grid(const uint8_t* boot, uint8_t fat_first_byte, int disk_sectors) {
    const MsxFormat* named = msx_format_of_boot(boot, fat_first_byte);
    if (named != nullptr && total_sectors(*named) == disk_sectors) {
        return *named;
    }
    return disk_sectors == total_sectors(disk_2dd8) ? disk_2dd8 : disk_2dd9;
}

int create_picture_or_fail(const char* picture_name, const char* image_name) {
    refuse_machine_disk_output(picture_name, message_output_is_machine_disk);
    if (file_same(picture_name, image_name)) {
        command_fail("The picture would replace the Virtual disk file.\n", nullptr);
    }
    char* errors_name = error_image_name(image_name);
    if (errors_name == nullptr) {
        command_fail(message_no_memory, nullptr);
    }
    bool replaces_errors = file_same(picture_name, errors_name);
    heap_free(errors_name);
    if (replaces_errors) {
        command_fail("The picture would replace the ZARDO error image.\n", nullptr);
    }
    int file = file_create(picture_name);
    if (file < 0) {
        command_fail_to_open("Can't create the picture file.\n", picture_name, nullptr);
    }
    note_made_file(picture_name, "L's picture goes into a file");
    return file;
}

int write_error_map_picture(int file, const ErrorMapPicture& picture) {
    const MsxFormat& grid = *picture.grid;
    int sectors_per_track = grid.sectors_per_track;
    int grid_bottom = grid_bottom_of(grid);
    int counts[kinds] = {};
    for (int number = 0; number < total_sectors(grid); ++number) {
        ++counts[kind_of(picture.errors[number], number, picture.disk_sectors)];
    }
    int legend_lines = 0;
    for (int count : counts) {
        legend_lines += count > 0 ? 1 : 0;
    }
    int list_top = grid_top + legend_lines * legend_pitch + legend_pitch;
    int list_lines = 0;
    for (size_t i = 0; i < picture.list_length; ++i) {
        list_lines += picture.list[i] == '\n' ? 1 : 0;
    }
    list_lines = list_lines == 0 ? 1 : list_lines; // the line that says none is hurt
    int height = grid_bottom + 44;
    int list_bottom = list_top + 4 + list_lines * list_pitch + 12;
    height = list_bottom > height ? list_bottom : height;
    size_t text_columns = longest_list_line(picture) + 4;
    text_columns = text_columns < 36 ? 36 : text_columns;
    int width = legend_left + static_cast<int>(static_cast<double>(text_columns) * character_width);

    SvgOut out;
    out.file = file;
    put(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    put_format(out,
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
               "viewBox=\"0 0 %d %d\" font-family=\"DejaVu Sans Mono, monospace\" "
               "font-size=\"12\">\n",
               width, height, width, height);
    put(out, "<title>Error image of ");
    put_shown_xml_name(out, picture.image_name);
    put(out, "</title>\n");
    put_format(out, "<rect width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n", width, height);
    put(out, "<text x=\"4\" y=\"22\" font-size=\"14\" font-weight=\"bold\""
             " xml:space=\"preserve\">Error image of ");
    put_shown_xml_name(out, picture.image_name);
    put_format(out, " (%d sectors a track)</text>\n", sectors_per_track);
    put_axes(out, grid);
    put_cells(out, picture);
    put_legend(out, counts);
    put_list(out, picture, list_top + 8);
    put(out, "</svg>\n");
    flush(out);
    bool closed = file_close(file) == 0;
    return !out.failed && closed ? 0 : -1;
}
