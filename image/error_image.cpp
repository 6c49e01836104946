#include "image/error_image.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "disk/error_map.h"
#include "host/files.h"
#include "services/services.h"

namespace {

constexpr char error_image_extension[] = ".DDS";

char upper_case(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The last "." of the name's last path component, where its extension begins; nullptr when that
// component has none. A "." in a folder's name never counts, so v1.0/game has no extension.
const char* extension_dot(const char* file_name) {
    const char* slash = std::strrchr(file_name, '/');
    const char* last_component = slash == nullptr ? file_name : slash + 1;
    return std::strrchr(last_component, '.');
}

// True when the name's extension is "DDS" in any case.
bool has_error_image_extension(const char* file_name) {
    const char* dot = extension_dot(file_name);
    if (dot == nullptr) {
        return false;
    }
    const char* wanted = error_image_extension;
    for (; *dot != '\0' && *wanted != '\0'; ++dot, ++wanted) {
        if (upper_case(*dot) != *wanted) {
            return false;
        }
    }
    return *dot == '\0' && *wanted == '\0';
}

// Reads all 1440 bytes of an open error image.
ErrorImageRead read_whole(int file, uint8_t* bytes) {
    bool whole = file_size(file) == error_map_bytes &&
                 file_read(file, bytes, error_map_bytes) == error_map_bytes;
    return whole ? ERRIMG_READ : ERRIMG_WRONG_SIZE;
}

// The room for the name a new error image is written under before it takes `name`:
// file_create_beside appends "~" and six letters or digits.
size_t beside_name_bytes(const char* name) { return std::strlen(name) + 8; }

constexpr char message_cant_open_error_image[] = "Can't open ZARDO error image.\n";
constexpr char message_no_memory_for_error_image[] = "No enough memory for ZARDO error image.\n";

enum class Replaced {
    done,        // the new error image has the name, and the folder is synced (or left to sync)
    not_made,    // no new file could be made in the folder; nothing changed
    not_written, // a later step failed
};

// Writes bytes (1440) to a new file of the folder of `name` under a name no file has (into
// `beside`), syncs it, renames it over `name` and syncs it and, unless `folder_left` (its
// caller syncs it), the folder, so that the name leads to a whole error image at every moment,
// also after a crash of the system. Once renamed, the new file stays open in *held with its lock
// and the one *held had is closed; before that, a step that fails removes the new file and
// leaves *held as it was.
Replaced replace_whole(const char* name, char* beside, const uint8_t* bytes, int* held,
                       bool folder_left = false, bool* renamed = nullptr) {
    int file = file_create_beside(name, beside);
    if (file < 0) {
        return Replaced::not_made;
    }
    bool done = file_write(file, bytes, error_map_bytes) == error_map_bytes;
    done = done && file_sync(file) == 0;
    if (!done || file_rename(beside, name) != 0) {
        file_close(file);
        file_remove(beside);
        return Replaced::not_written;
    }
    if (renamed != nullptr) {
        *renamed = true;
    }
    // Kept open, so that the lock on the error image now under the name goes on.
    if (*held >= 0) {
        file_close(*held);
    }
    *held = file;
    // The renamed file is synced again: FAT keeps a file's size and first cluster in the folder's
    // entry, which the rename made anew and only the file's own sync writes.
    bool synced = file_sync_whole(file) == 0 && (folder_left || file_sync_folder(name) == 0);
    return synced ? Replaced::done : Replaced::not_written;
}

// Writes error_map into `file` as it stands and closes it once synced. nullptr once written, else
// the message to print.
const char* write_in_place(int file) {
    bool written = file_write(file, error_map, error_map_bytes) == error_map_bytes;
    bool closed = file_close_synced(file) == 0;
    return written && closed ? nullptr : message_cant_write_error_image;
}

// Puts error_map under `name` whole (replace_whole, the folder's sync left to the caller when
// `folder_left`); `old` is the regular file that has the name now, open with its lock, or -1 for
// none. Where the folder takes no new file, an old file is written in place instead, as it always
// was. nullptr once written, else the message to print; *renamed is set once the new file has the
// name.
const char* write_replacing(const char* name, int old, bool folder_left, bool* renamed) {
    // The new file's name is quillet's own and takes none of the DOS memory the copy's blocks
    // count in, so a copy that had exactly enough memory for them still has.
    std::string beside(beside_name_bytes(name), '\0');
    int held = old;
    Replaced replaced = replace_whole(name, beside.data(), error_map, &held, folder_left, renamed);
    if (replaced == Replaced::not_made && old >= 0) {
        file_close(old);
        int file = file_create(name);
        return file < 0 ? message_cant_open_error_image : write_in_place(file);
    }
    bool closed = held < 0 || file_close(held) == 0;
    if (replaced == Replaced::not_made) {
        return message_cant_open_error_image;
    }
    return replaced == Replaced::done && closed ? nullptr : message_cant_write_error_image;
}

} // namespace

char* error_image_name(const char* file_name) {
    size_t length = std::strlen(file_name);
    auto* name = static_cast<char*>(heap_alloc(length + sizeof error_image_extension));
    if (name == nullptr) {
        return nullptr;
    }
    const char* dot = extension_dot(file_name);
    size_t kept = dot == nullptr ? length : static_cast<size_t>(dot - file_name);
    std::memcpy(name, file_name, kept);
    std::memcpy(name + kept, error_image_extension, sizeof error_image_extension);
    return name;
}

bool error_image_replaces_image(const char* file_name) {
    if (has_error_image_extension(file_name)) {
        return true;
    }
    char* name = error_image_name(file_name);
    if (name == nullptr) {
        // Without memory for the name no error image is written at all.
        return false;
    }
    bool same = file_same(name, file_name);
    heap_free(name);
    return same;
}

void discard_old_error_image(const char* file_name) {
    char* name = error_image_name(file_name);
    if (name == nullptr) {
        return;
    }
    // A disk of the machine may be the one being copied: its name must stay.
    if (!file_same(name, file_name) && !machine_disk_file(name)) {
        file_discard(name);
    }
    heap_free(name);
}

namespace {

// Writes the error image of file_name (write_error_image), leaving the folder's sync to the caller
// when `folder_left`. nullptr once written, else the message to print; *renamed tells whether a
// new error image has the name.
const char* write_named(const char* file_name, const char* name, bool folder_left, bool* renamed) {
    *renamed = false;
    // Checked again now that the virtual disk file exists: a link of the error image's name that
    // pointed at a file not yet made leads to the virtual disk file now.
    if (file_same(name, file_name)) {
        return message_error_image_replaces_image;
    }
    for (int n = 0; n < error_map_bytes; ++n) {
        error_map[n] = error_image_byte(error_map[n]);
    }
    // What stands under the name now is held with its lock while it is replaced.
    bool missing = false;
    int old = file_hold_existing(name, &missing);
    if (old < 0 && !missing) {
        return message_cant_open_error_image;
    }
    if (old >= 0 && !file_is_regular(old)) {
        // A device or a pipe has no old bytes to keep: it takes the bytes as it stands.
        return write_in_place(old);
    }
    return write_replacing(name, old, folder_left, renamed);
}

} // namespace

int write_error_image(const char* file_name, int image_folder) {
    char* name = error_image_name(file_name);
    const char* failure = message_no_memory_for_error_image;
    // A virtual disk file made in the error image's folder: one sync of the folder after the
    // rename keeps both new entries.
    bool shared = name != nullptr && file_folder_holds(image_folder, name);
    bool renamed = false;
    if (name != nullptr) {
        failure = write_named(file_name, name, shared, &renamed);
    }
    if (file_sync_folder_held(image_folder) != 0) {
        // The virtual disk file's entry may be lost: no error image stays to describe it, and the
        // caller fails the command.
        if (renamed) {
            file_remove(name);
        }
        heap_free(name);
        return -1;
    }
    heap_free(name);
    if (failure != nullptr) {
        std::fputs(failure, stderr);
    }
    return 0;
}

ErrorImageRead read_error_image(const char* name, uint8_t* bytes) {
    int held = -1;
    ErrorImageRead read = hold_error_image(name, bytes, &held);
    if (held >= 0) {
        file_close(held);
    }
    return read;
}

ErrorImageRead hold_error_image(const char* name, uint8_t* bytes, int* held) {
    *held = -1;
    int file = file_open_input_regular(name);
    if (file < 0) {
        return ERRIMG_MISSING;
    }
    ErrorImageRead read = read_whole(file, bytes);
    if (read == ERRIMG_READ) {
        *held = file;
    } else {
        file_close(file);
    }
    return read;
}

char* error_image_beside_name(const char* name) {
    return static_cast<char*>(heap_alloc(beside_name_bytes(name)));
}

int replace_error_image(const char* name, char* beside, const uint8_t* bytes, int* held) {
    return replace_whole(name, beside, bytes, held) == Replaced::done ? 0 : -1;
}
