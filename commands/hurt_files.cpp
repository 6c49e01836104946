// L: which files of a virtual disk file its error image says are hurt. The FAT12 file system of
// the image is walked from the root directory down through every subdirectory; each file or
// folder that holds a sector the error image marks gets one line on the standard output: its
// path ("/GAMES/SHOOT.BIN", a folder with a "/" at its end, shown as every name is, see
// shown_name.h), then those sectors' numbers. The system areas come first ("(boot)", "(FAT1)",
// "(FAT2)", "(root)"), and marked sectors that no file or folder uses come last ("(unused)";
// "(outside)" for entries past the disk's end).
//
// A file or folder holds every sector of its cluster chain, as the FAT gives the clusters out
// (the rest of a file's last cluster too). Where a sector of the first FAT is marked,
// the second FAT's copy of it is read; a marked directory sector gives no entries. A chain that
// leaves the disk or runs longer than the disk has clusters ends there. Nothing is written but
// the picture of the error image or its JSON or CSV map, when one is asked for
// (error_map_picture.h). Both files are
// read under the shared lock R reads its file with, so a file another program is writing is
// refused, not listed half-written. An XSA image is unpacked and listed as the raw image it
// holds (image/xsa_unpack.h).

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "commands/command_failure.h"
#include "commands/commands.h"
#include "commands/error_map_picture.h"
#include "commands/messages.h"
#include "commands/virtual_disk_input.h"
#include "disk/disk_format.h"
#include "disk/error_map.h"
#include "formats/dmk.h"
#include "host/files.h"
#include "host/little_endian.h"
#include "host/shown_name.h"
#include "image/error_image.h"
#include "image/fat12_layout.h"
#include "image/virtual_disk_file.h"
#include "image/xsa_unpack.h"
#include "services/services.h"

namespace {

constexpr int entry_bytes = 32;
constexpr int entries_per_sector = sector_bytes / entry_bytes;
constexpr long largest_image_bytes = image_bytes(disk_2dd9); // the largest format's

constexpr uint8_t entry_end = 0x00;
constexpr uint8_t entry_deleted = 0xE5;
constexpr uint8_t entry_kanji_e5 = 0x05; // a name whose first byte really is E5h
constexpr uint8_t attribute_volume = 0x08;
constexpr uint8_t attribute_directory = 0x10;
constexpr uint8_t attribute_long_name = 0x0F;

// MSX-DOS 2 paths hold at most 63 characters, some 30 folders deep; deeper ones are not walked.
constexpr int deepest_folder = 64;
constexpr int name_characters = 12; // "NAME.EXT"
constexpr int path_bytes = (deepest_folder + 1) * (name_characters + 1) + 2;

struct HurtWalk {
    uint8_t* image = nullptr;  // the whole virtual disk file
    uint8_t* errors = nullptr; // the error image
    uint8_t* used = nullptr;   // per sector: held by the system areas, a file or a folder
    uint8_t* walked = nullptr; // per cluster: part of a folder already walked
    int* stamp = nullptr;      // per cluster: the chain walk that last met it
    int chain_walks = 0;
    const uint8_t* fat = nullptr;
    uint8_t* fat_copy = nullptr; // the FAT put together from both copies
    Fat12Layout layout;
    char path[path_bytes] = {};
    int path_length = 0;
    std::string* kept_list = nullptr;  // the list as printed, for the picture; or nullptr
    SectorNames* kept_names = nullptr; // the names that hold each sector, for a map; or nullptr
};

HurtWalk walk;

void release_walk() {
    heap_free(walk.image);
    heap_free(walk.errors);
    heap_free(walk.used);
    heap_free(walk.walked);
    heap_free(walk.stamp);
    walk.stamp = nullptr;
    heap_free(walk.fat_copy);
    walk.image = walk.errors = walk.used = walk.walked = walk.fat_copy = nullptr;
    walk.kept_list = nullptr;
    walk.kept_names = nullptr;
}

[[noreturn]] void fail_walk(const char* message) {
    release_walk();
    command_fail(message, nullptr);
}

bool marked(int sector) {
    return sector < error_map_bytes && walk.errors[sector] != error_image_sound;
}

const uint8_t* sector_bytes_of(int sector) { return walk.image + sector * sector_bytes; }

// One line of the list, begun at its first marked sector. The label is a path or the name of a
// system area; a path may hold any byte a directory entry holds, NUL included.
struct Line {
    const char* label;
    size_t label_length = std::strlen(label);
    bool started = false;
    std::string shown = {}; // the label as the line shows it, once started
};

// Writes a piece of the list on the standard output, and keeps it for the picture.
void put_list_text(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (walk.kept_list != nullptr) {
        walk.kept_list->append(text);
    }
}

// Writes " N" for a sector of the line. Formatted into a buffer of its own: GCC 12 at -O3 warns
// (-Wrestrict, a false positive, GCC bug 105651) on " " + std::to_string(n).
void put_sector_number(int sector) {
    char text[16];
    int length = std::snprintf(text, sizeof text, " %d", sector);
    put_list_text(std::string_view(text, static_cast<size_t>(length)));
}

// Starts the line with its label, shown as every name is: a name read from the disk may hold
// bytes a terminal would take as controls.
void start_line(Line& line) {
    if (!line.started) {
        line.shown = shown_name(std::string(line.label, line.label_length));
        put_list_text(line.shown);
        line.started = true;
    }
}

// Names a marked sector on its line, and keeps the line's name for the sector when a map is
// asked for.
void name_sector(Line& line, int sector) {
    start_line(line);
    put_sector_number(sector);
    if (walk.kept_names != nullptr) {
        (*walk.kept_names)[static_cast<size_t>(sector)].push_back(line.shown);
    }
}

// Counts a sector as held by the line's owner and names it when it is marked.
void take_sector(Line& line, int sector) {
    walk.used[sector] = 1;
    if (!marked(sector)) {
        return;
    }
    name_sector(line, sector);
}

void end_line(const Line& line) {
    if (line.started) {
        put_list_text("\n");
    }
}

void take_range(const char* label, int first, int count) {
    Line line{label};
    for (int sector = first; sector < first + count; ++sector) {
        take_sector(line, sector);
    }
    end_line(line);
}

// The sectors of a cluster chain, for the path in walk.path. A chain that comes back to a
// cluster it has passed ends there, so no sector is named twice.
void take_chain(int first_cluster) {
    Line line{walk.path, static_cast<size_t>(walk.path_length)};
    int cluster = first_cluster;
    int this_walk = ++walk.chain_walks;
    while (fat12_next_is_cluster(walk.layout, cluster) && walk.stamp[cluster] != this_walk) {
        walk.stamp[cluster] = this_walk;
        int first = cluster_first_sector(walk.layout, cluster);
        for (int i = 0; i < walk.layout.sectors_per_cluster; ++i) {
            take_sector(line, first + i);
        }
        cluster = fat12_entry(walk.fat, cluster);
    }
    end_line(line);
}

// The FAT as the walk reads it: each sector from the first copy unless the error image marks it
// there and the second copy's is sound. Refused when its first byte is not the media descriptor.
void assemble_fat() {
    const Fat12Layout& l = walk.layout;
    walk.fat_copy =
        static_cast<uint8_t*>(heap_alloc(static_cast<size_t>(l.fat_sectors) * sector_bytes));
    if (walk.fat_copy == nullptr) {
        fail_walk(message_no_memory);
    }
    for (int i = 0; i < l.fat_sectors; ++i) {
        int sector = l.reserved_sectors + i;
        int second = sector + l.fat_sectors;
        if (marked(sector) && l.fat_copies > 1 && !marked(second)) {
            sector = second;
        }
        std::memcpy(walk.fat_copy + i * sector_bytes, sector_bytes_of(sector), sector_bytes);
    }
    walk.fat = walk.fat_copy;
    bool first_known = !marked(l.reserved_sectors) ||
                       (l.fat_copies > 1 && !marked(l.reserved_sectors + l.fat_sectors));
    if (first_known && walk.fat[0] != l.media) {
        fail_walk("FAT of the Virtual disk file makes no sense.\n");
    }
}

// Appends "/NAME.EXT" of a directory entry to walk.path; gives the path's old length.
int push_name(const uint8_t* entry) {
    int old_length = walk.path_length;
    char* out = walk.path + walk.path_length;
    *out++ = '/';
    for (int part = 0; part < 2; ++part) {
        int from = part == 0 ? 0 : 8;
        int length = part == 0 ? 8 : 3;
        while (length > 0 && entry[from + length - 1] == ' ') {
            --length;
        }
        if (part == 1 && length > 0) {
            *out++ = '.';
        }
        for (int i = 0; i < length; ++i) {
            uint8_t c = entry[from + i];
            if (part == 0 && i == 0 && c == entry_kanji_e5) {
                c = entry_deleted;
            }
            // A "/" in a name would read as a folder's end; control characters are escaped
            // when the line is written.
            *out++ = c == '/' ? '?' : static_cast<char>(c);
        }
    }
    *out = '\0';
    walk.path_length = static_cast<int>(out - walk.path);
    return old_length;
}

void pop_name(int old_length) {
    walk.path_length = old_length;
    walk.path[old_length] = '\0';
}

void walk_folder(int first_cluster, int depth);

// Takes the entries of one directory sector. False once the end-of-directory entry is met.
bool walk_directory_sector(int sector, int depth) {
    if (marked(sector)) {
        return true;
    }
    const uint8_t* entries = sector_bytes_of(sector);
    for (int n = 0; n < entries_per_sector; ++n) {
        const uint8_t* entry = entries + n * entry_bytes;
        uint8_t attributes = entry[11];
        if (entry[0] == entry_end) {
            return false;
        }
        if (entry[0] == entry_deleted || entry[0] == '.' ||
            (attributes & attribute_long_name) == attribute_long_name ||
            (attributes & attribute_volume) != 0) {
            continue;
        }
        int cluster = le16(entry + 26);
        int old_length = push_name(entry);
        if ((attributes & attribute_directory) != 0) {
            walk_folder(cluster, depth + 1);
        } else {
            take_chain(cluster);
        }
        pop_name(old_length);
    }
    return true;
}

// A subdirectory: its own sectors, then its entries. A folder met again (through a loop of
// folders) or too deep is not walked again, and its chain ends at a cluster of a folder already
// walked (a loop in the chain, or folders that share clusters).
void walk_folder(int first_cluster, int depth) {
    if (depth > deepest_folder || !fat12_next_is_cluster(walk.layout, first_cluster) ||
        walk.walked[first_cluster]) {
        return;
    }
    walk.walked[first_cluster] = 1;
    int name_end = walk.path_length;
    walk.path[walk.path_length++] = '/';
    walk.path[walk.path_length] = '\0';
    take_chain(first_cluster);
    pop_name(name_end);

    int cluster = first_cluster;
    while (true) {
        int first = cluster_first_sector(walk.layout, cluster);
        for (int i = 0; i < walk.layout.sectors_per_cluster; ++i) {
            if (!walk_directory_sector(first + i, depth)) {
                return;
            }
        }
        cluster = fat12_entry(walk.fat, cluster);
        if (!fat12_next_is_cluster(walk.layout, cluster) || walk.walked[cluster]) {
            return;
        }
        walk.walked[cluster] = 1;
    }
}

void walk_root() {
    const Fat12Layout& l = walk.layout;
    take_range("(root)", l.root_first, l.root_sectors);
    for (int sector = l.root_first; sector < l.data_first; ++sector) {
        if (!walk_directory_sector(sector, 0)) {
            return;
        }
    }
}

void list_leftovers() {
    Line unused{"(unused)"};
    for (int sector = 0; sector < walk.layout.total_sectors; ++sector) {
        if (!walk.used[sector] && marked(sector)) {
            take_sector(unused, sector);
        }
    }
    end_line(unused);
    Line outside{"(outside)"};
    for (int sector = walk.layout.total_sectors; sector < error_map_bytes; ++sector) {
        if (marked(sector)) {
            name_sector(outside, sector);
        }
    }
    end_line(outside);
}

// Reads the open file, of `size` bytes, whole into walk.image, and closes it; refuses one that
// cannot be a virtual disk file.
void read_whole(int file, long size) {
    if (size < sector_bytes || size > largest_image_bytes) {
        file_close(file);
        fail_walk("Boot sector of the Virtual disk file makes no sense.\n");
    }
    walk.image = static_cast<uint8_t*>(heap_alloc(static_cast<size_t>(size)));
    if (walk.image == nullptr) {
        file_close(file);
        fail_walk(message_no_memory);
    }
    bool read = file_read(file, walk.image, static_cast<size_t>(size)) == size;
    file_close(file);
    if (!read) {
        fail_walk(message_cant_read_image);
    }
}

// Unpacks the open XSA file, of *size bytes, into walk.image, its size then the image's, and
// closes it; refuses a damaged one with its reason.
void unpack_xsa(const char* file_name, int file, long* size) {
    std::string problem;
    XsaUnpackResult unpacked = xsa_unpack_file_to_heap(file, *size, &walk.image, size, problem);
    file_close(file);
    if (unpacked == XSA_NO_MEMORY) {
        fail_walk(message_no_memory);
    }
    if (unpacked == XSA_DAMAGED) {
        fail_walk(unusable_xsa_line(file_name, problem).c_str());
    }
}

// The logical sectors of a DMK image (virtual_disk_file.h) into walk.image, the file closed: the
// cylinders of its layout up to 80, at most a 2DD disk's. Their bytes, or -1 when it cannot give
// them.
long load_dmk(int file) {
    VirtualDiskFile source;
    virtual_disk_begin(source, file, error_map_bytes);
    std::string problem;
    if (virtual_disk_take(source, 0, problem) != VDISK_TAKEN) {
        virtual_disk_end(source);
        return -1;
    }
    // The cylinders it records, up to the 80 of the largest format (tracks past 79 hold no
    // logical sectors).
    long track_sectors =
        static_cast<long>(source.geometry.heads) * source.geometry.sectors_per_track;
    long size =
        std::min(source.geometry.sectors, disk_2dd9.cylinders * track_sectors) * sector_bytes;
    if (size < sector_bytes || size > largest_image_bytes) {
        virtual_disk_end(source);
        return -1;
    }
    walk.image = static_cast<uint8_t*>(heap_alloc(static_cast<size_t>(size)));
    bool read = walk.image != nullptr && virtual_disk_read_at(source, walk.image, size, 0) == size;
    virtual_disk_end(source);
    return read ? size : -1;
}

// Reads the file whole (a DMK image: its logical sectors; an XSA image unpacked) and its error
// image, each under the shared lock that keeps other programs from writing it meanwhile (one that
// is writing it ends the program, files.h); refuses what cannot be a virtual disk file with an
// error image.
void load(const char* file_name) {
    int file = file_open_input_regular(file_name);
    if (file < 0) {
        fail_walk(open_failure_lines(message_cant_open_input, file_name).c_str());
    }
    uint8_t head[dmk_header_bytes] = {};
    long size = file_size(file);
    if (file_read_all_at(file, head, sizeof head, 0) && dmk_header_says(head, sizeof head)) {
        size = load_dmk(file);
        if (size < 0) {
            fail_walk("Boot sector of the Virtual disk file makes no sense.\n");
        }
    } else if (xsa_file_says(file, size)) {
        unpack_xsa(file_name, file, &size);
    } else {
        read_whole(file, size);
    }
    if (size < sector_bytes) {
        fail_walk("Boot sector of the Virtual disk file makes no sense.\n");
    }
    walk.errors = static_cast<uint8_t*>(heap_alloc(error_map_bytes));
    char* errors_name = error_image_name(file_name);
    if (walk.errors == nullptr || errors_name == nullptr) {
        heap_free(errors_name);
        fail_walk(message_no_memory);
    }
    // A file whose error image name leads back to itself has no error image of its own.
    ErrorImageRead errors = error_image_replaces_image(file_name)
                                ? ERRIMG_MISSING
                                : read_error_image(errors_name, walk.errors);
    heap_free(errors_name);
    if (errors == ERRIMG_MISSING) {
        fail_walk(message_no_error_image);
    }
    if (errors == ERRIMG_WRONG_SIZE) {
        fail_walk(message_error_image_wrong_size);
    }
    if (read_fat12_layout(walk.image, size, &walk.layout) != 0) {
        fail_walk("Boot sector of the Virtual disk file makes no sense.\n");
    }
}

// Writes L's output file in its form. 0, or -1 when it could not be written whole.
int write_output(int file, ErrorMapForm form, const ErrorMapPicture& picture) {
    switch (form) {
    case ErrorMapForm::json:
        return write_error_map_json(file, picture);
    case ErrorMapForm::csv:
        return write_error_map_csv(file, picture);
    case ErrorMapForm::svg:
        break;
    }
    return write_error_map_picture(file, picture);
}

} // namespace

int list_hurt_files(const char* file_name, const char* picture_name) {
    load(file_name);
    const Fat12Layout& l = walk.layout;
    walk.used = static_cast<uint8_t*>(heap_alloc(static_cast<size_t>(l.total_sectors)));
    walk.walked = static_cast<uint8_t*>(heap_alloc(static_cast<size_t>(l.clusters) + 2));
    walk.stamp = static_cast<int*>(heap_alloc((static_cast<size_t>(l.clusters) + 2) * sizeof(int)));
    if (walk.used == nullptr || walk.walked == nullptr || walk.stamp == nullptr) {
        fail_walk(message_no_memory);
    }
    assemble_fat();
    // Made once the image is known to be readable, so that a refused one leaves no new file.
    int picture = picture_name != nullptr ? create_picture_or_fail(picture_name, file_name) : -1;
    std::string list;
    SectorNames names;
    ErrorMapForm form = picture_name != nullptr ? error_map_form(picture_name) : ErrorMapForm::svg;
    walk.kept_list = picture >= 0 ? &list : nullptr;
    if (picture >= 0 && form != ErrorMapForm::svg) {
        names.resize(error_map_bytes);
        walk.kept_names = &names;
    }
    take_range("(boot)", 0, l.reserved_sectors);
    take_range("(FAT1)", l.reserved_sectors, l.fat_sectors);
    if (l.fat_copies > 1) {
        take_range("(FAT2)", l.reserved_sectors + l.fat_sectors, l.fat_sectors);
    }
    walk_root();
    list_leftovers();
    const uint8_t fat_first_byte =
        walk.image[static_cast<size_t>(l.reserved_sectors) * sector_bytes];
    const MsxFormat& grid = error_map_grid(walk.image, fat_first_byte, l.total_sectors);
    if (picture >= 0 && write_output(picture, form,
                                     {file_name, walk.errors, l.total_sectors, &grid, list.data(),
                                      list.size(), &names}) != 0) {
        fail_walk(message_cant_write_picture);
    }
    // The list is the command's result: one that did not reach its reader is a failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        fail_walk("Can't write the list of hurt files.\n");
    }
    release_walk();
    return 0;
}
