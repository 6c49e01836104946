// L's error image as data for scripts: a JSON document (RFC 8259; its schema is
// docs/error_map.schema.json) or CSV text (RFC 4180), one entry for each sector the error image
// marks, in the order of the sectors' numbers: its number, its cylinder, head and sector on the
// grid of the image's format, its byte and that byte's meaning, and the names of L's list that
// hold it. A name is shown as on the terminal (shown_name.h), and each byte of it that is no
// UTF-8 character (a raw E5h from a disk) as the text \xHH, so both files are UTF-8 text.

#include <cstdio>
#include <cstring>
#include <string>

#include "commands/error_map_picture.h"
#include "commands/error_meanings.h"
#include "disk/disk_format.h"
#include "disk/error_map.h"
#include "host/files.h"
#include "host/shown_name.h"

namespace {

// One marked entry of the error image, with its place on the format's grid; cylinder, head and
// sector are -1 for an entry past the grid (bytes 1280 on of an 8-sector disk's image).
struct MarkedSector {
    int number = 0;
    int cylinder = -1;
    int head = -1;
    int sector = -1;
    uint8_t byte = 0;
};

MarkedSector marked_sector(int number, uint8_t byte, const MsxFormat& grid) {
    MarkedSector marked;
    marked.number = number;
    marked.byte = byte;
    int track = number / grid.sectors_per_track;
    if (track < disk_tracks(grid)) {
        marked.cylinder = track / grid.heads;
        marked.head = track % grid.heads;
        marked.sector = number % grid.sectors_per_track + 1;
    }
    return marked;
}

// Appends text as UTF-8: each byte that begins no well-formed UTF-8 character as "\xHH".
void append_utf8(std::string& out, const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t at = 0; at < text.size();) {
        uint32_t code_point = 0;
        size_t count =
            bytes[at] < 0x80 ? 1 : utf8_character(bytes + at, text.size() - at, code_point);
        if (count == 0) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", bytes[at]);
            out += escaped;
            ++at;
            continue;
        }
        out.append(text, at, count);
        at += count;
    }
}

// Appends text as a JSON string: the quote and the backslash escaped, a control character as
// \u00XX (the names are shown with controls escaped already; this keeps the document valid
// whatever they hold).
void append_json_string(std::string& out, const std::string& text) {
    std::string utf8;
    append_utf8(utf8, text);
    out += '"';
    for (char c : utf8) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

// Appends one CSV field, in double quotes (each quote doubled) when it holds a comma, a quote
// or a line break.
void append_csv_field(std::string& out, const std::string& text) {
    std::string utf8;
    append_utf8(utf8, text);
    if (utf8.find_first_of(",\"\r\n") == std::string::npos) {
        out += utf8;
        return;
    }
    out += '"';
    for (char c : utf8) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    out += '"';
}

std::string number_or_empty(int value) { return value < 0 ? std::string() : std::to_string(value); }

std::string number_or_null(int value) { return value < 0 ? "null" : std::to_string(value); }

// Writes the text to file and closes it. 0, or -1 when the write or the close failed.
int write_and_close(int file, const std::string& text) {
    bool written = file_write(file, text.data(), text.size()) == static_cast<long>(text.size());
    bool closed = file_close(file) == 0;
    return written && closed ? 0 : -1;
}

// Calls each(marked) for every marked entry of the error image, in order.
template <typename Each> void for_each_marked(const ErrorMapPicture& picture, Each each) {
    for (int number = 0; number < error_map_bytes; ++number) {
        if (picture.errors[number] != error_image_sound) {
            each(marked_sector(number, picture.errors[number], *picture.grid));
        }
    }
}

const std::vector<std::string>& names_of(const ErrorMapPicture& picture, int number) {
    return (*picture.names)[static_cast<size_t>(number)];
}

} // namespace

int write_error_map_json(int file, const ErrorMapPicture& picture) {
    std::string out = "{\n  \"image\": ";
    append_json_string(out, shown_name(picture.image_name));
    out += ",\n  \"format\": \"";
    out += picture.grid->name;
    out += "\",\n  \"sectors\": [";
    bool first = true;
    for_each_marked(picture, [&](const MarkedSector& marked) {
        out += first ? "\n" : ",\n";
        first = false;
        out += "    {\"number\": " + std::to_string(marked.number);
        out += ", \"cylinder\": " + number_or_null(marked.cylinder);
        out += ", \"head\": " + number_or_null(marked.head);
        out += ", \"sector\": " + number_or_null(marked.sector);
        out += ", \"code\": " + std::to_string(marked.byte);
        out += ", \"meaning\": ";
        append_json_string(out, error_image_meaning(marked.byte));
        out += ", \"files\": [";
        const std::vector<std::string>& names = names_of(picture, marked.number);
        for (size_t i = 0; i < names.size(); ++i) {
            out += i == 0 ? "" : ", ";
            append_json_string(out, names[i]);
        }
        out += "]}";
    });
    out += first ? "]\n}\n" : "\n  ]\n}\n";
    return write_and_close(file, out);
}

int write_error_map_csv(int file, const ErrorMapPicture& picture) {
    // RFC 4180 ends every record with CR LF; the names of one sector share its last field, one
    // a line (a shown name never holds a line break).
    std::string out = "number,cylinder,head,sector,code,meaning,files\r\n";
    for_each_marked(picture, [&](const MarkedSector& marked) {
        out += std::to_string(marked.number) + "," + number_or_empty(marked.cylinder) + "," +
               number_or_empty(marked.head) + "," + number_or_empty(marked.sector) + "," +
               std::to_string(marked.byte) + ",";
        append_csv_field(out, error_image_meaning(marked.byte));
        out += ",";
        std::string names;
        for (const std::string& name : names_of(picture, marked.number)) {
            names += names.empty() ? "" : "\n";
            names += name;
        }
        append_csv_field(out, names);
        out += "\r\n";
    });
    return write_and_close(file, out);
}
