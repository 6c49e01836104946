#include "image/error_image.h"

#include <cstdio>
#include <cstring>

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

void write_error_image(const char* file_name) {
    char* name = error_image_name(file_name);
    if (name == nullptr) {
        std::fputs("No enough memory for ZARDO error image.\n", stderr);
        return;
    }
    // Checked again now that the virtual disk file exists: a link of the error image's name that
    // pointed at a file not yet made leads to the virtual disk file now.
    if (file_same(name, file_name)) {
        std::fputs(message_error_image_replaces_image, stderr);
        heap_free(name);
        return;
    }
    int file = file_create(name);
    heap_free(name);
    if (file < 0) {
        std::fputs("Can't open ZARDO error image.\n", stderr);
        return;
    }
    for (int n = 0; n < error_map_bytes; ++n) {
        error_map[n] = error_image_byte(error_map[n]);
    }
    bool written = file_write(file, error_map, error_map_bytes) == error_map_bytes;
    bool closed = file_close(file) == 0;
    if (!written || !closed) {
        std::fputs(message_cant_write_error_image, stderr);
    }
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
    // file_create_beside appends "~" and six letters or digits.
    return static_cast<char*>(heap_alloc(std::strlen(name) + 8));
}

int replace_error_image(const char* name, char* beside, const uint8_t* bytes, int* held) {
    int file = file_create_beside(name, beside);
    if (file < 0) {
        return -1;
    }
    bool done = file_write(file, bytes, error_map_bytes) == error_map_bytes;
    done = done && file_sync(file) == 0;
    if (!done || file_rename(beside, name) != 0) {
        file_close(file);
        file_remove(beside);
        return -1;
    }
    // Kept open, so that the lock on the error image now under the name goes on.
    if (*held >= 0) {
        file_close(*held);
    }
    *held = file;
    return 0;
}
