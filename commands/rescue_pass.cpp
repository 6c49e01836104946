// V /U: a rescue pass over a virtual disk file that V made through a disk BIOS. Only the sectors
// its error image marks, and whose slot in the file still holds the unreadable mark, are read
// again, one sector at a time; each that now reads goes into its place in the file, and the
// error image is rewritten with what is still missing. With /D the same is done for every disk
// of a multi-disk file, whose error image covers the whole run.
//
// The pass is safe to stop at any moment (an interrupt, a removed disk, a full file system):
// the sectors a track gives back are written and flushed before the error image is replaced,
// and it is replaced whole (written to a new file beside it, then renamed). The file and the
// error image are held with their locks from the start to the end of the pass, so that no other
// program writes either meanwhile. A sector whose bytes reached the
// file while its error image byte did not is known by its slot, which no longer holds the mark:
// the next pass counts it as recovered without reading it again.

#include <cstdio>
#include <cstring>

#include "commands/bios_copy.h"
#include "commands/command_failure.h"
#include "commands/commands.h"
#include "commands/dmk_output.h"
#include "commands/flux_file.h"
#include "commands/machine_disk_output.h"
#include "commands/messages.h"
#include "disk/bios_select.h"
#include "disk/disk_format.h"
#include "disk/error_map.h"
#include "disk/pc98_bios.h"
#include "formats/dmk.h"
#include "formats/floppy_track.h"
#include "host/files.h"
#include "host/shown_name.h"
#include "image/error_image.h"
#include "image/virtual_disk_file.h"
#include "services/services.h"
#include "settings/settings.h"

namespace {

struct RescuePass {
    int file = -1;
    int errors_file = -1;        // the error image stored, held open for its lock
    char* errors_name = nullptr; // the error image
    char* beside_name = nullptr; // room for the name its replacement is written under first
    uint8_t* track = nullptr;    // one sector at a time, in its slot
    uint8_t* errors = nullptr;   // the error image's bytes, as they will be stored
    uint16_t* unread = nullptr;  // per sector number: disks whose slot still holds the mark
    bool errors_changed = false; // errors differs from the error image stored
    int sectors_per_track = 0;
    int heads = 2;
    int disk_sectors = 0;
    long remaining = 0; // slots of the whole file still marked
    // A DMK file: where each logical sector's data field holds its bytes (-1 or -2 where the DMK
    // holds none), a heap block of disk_sectors entries; nullptr for a plain file.
    long* dmk_slots = nullptr;
};

RescuePass pass;

void release_pass() {
    heap_free(pass.errors_name);
    heap_free(pass.beside_name);
    heap_free(pass.errors);
    heap_free(pass.unread);
    heap_free(pass.dmk_slots);
    pass.dmk_slots = nullptr;
    pass.errors_name = nullptr;
    pass.beside_name = nullptr;
    pass.errors = nullptr;
    pass.unread = nullptr;
}

// Ends the command. What the file and the error image hold stays consistent: every sector the
// error image no longer marks is in the file.
[[noreturn]] void fail_pass(const char* message) {
    release_pass();
    uint8_t* track = pass.track;
    pass.track = nullptr;
    command_fail(message, track);
}

long slot_offset(int disk, int number) {
    if (pass.dmk_slots != nullptr) {
        return pass.dmk_slots[number];
    }
    return (static_cast<long>(disk) * pass.disk_sectors + number) * sector_bytes;
}

// A DMK file's slots: its logical sectors' data fields (virtual_disk_file.h), read through the
// pass's own handle. Ends the command for a damaged DMK, or one with /D (a DMK holds one disk).
void take_dmk_slots(const char* file_name, int disk_count) {
    VirtualDiskFile image;
    virtual_disk_begin(image, pass.file, pass.disk_sectors);
    if (!image.dmk) {
        return;
    }
    if (disk_count != 1) {
        fail_pass(message_dmk_one_disk);
    }
    std::string problem;
    VirtualDiskTake taken = virtual_disk_take(image, 0, problem);
    pass.dmk_slots = image.sector_data;
    if (taken == VDISK_NO_MEMORY) {
        fail_pass(message_no_memory);
    }
    if (taken != VDISK_TAKEN) {
        std::string line =
            "quillet: \"" + shown_name(file_name) + "\" " + dmk_unusable_words + problem + "\n";
        fail_pass(line.c_str());
    }
}

// A sector written into a DMK's data field gets the CRC its mark and new bytes give. 0, or -1.
int renew_dmk_crc(long offset) {
    uint8_t field[3 + 1 + sector_bytes + 2] = {0xA1, 0xA1, 0xA1};
    if (!file_read_all_at(pass.file, field + 3, 1 + sector_bytes, offset - 1)) {
        return -1;
    }
    uint16_t crc = track_field_crc(field, 3 + 1 + sector_bytes);
    field[0] = static_cast<uint8_t>(crc >> 8);
    field[1] = static_cast<uint8_t>(crc);
    return file_write_at(pass.file, field, 2, offset + sector_bytes) == 2 ? 0 : -1;
}

// True when the slot of a disk's sector still begins with the unreadable mark.
bool slot_unread(int disk, int number) {
    if (slot_offset(disk, number) < 0) {
        return false; // a DMK's logical sector it holds no data field of
    }
    char start[unreadable_mark_length] = {};
    if (file_read_at(pass.file, start, sizeof start, slot_offset(disk, number)) !=
        static_cast<long>(sizeof start)) {
        fail_pass(message_cant_read_image);
    }
    return std::memcmp(start, unreadable_mark, sizeof start) == 0;
}

bool marked(int number) { return pass.errors[number] != error_image_sound; }

// Counts, for every sector the error image marks, the disks whose slot still holds the mark; a
// marked sector that no disk has unread any more was recovered by a pass that was stopped.
void count_unread(int disk_count) {
    for (int number = 0; number < pass.disk_sectors; ++number) {
        if (!marked(number)) {
            continue;
        }
        for (int disk = 0; disk < disk_count; ++disk) {
            if (slot_unread(disk, number)) {
                ++pass.unread[number];
                ++pass.remaining;
            }
        }
        if (pass.unread[number] == 0) {
            pass.errors[number] = error_image_sound;
            pass.errors_changed = true;
        }
    }
}

// Records in the error image what the file holds now; ends the command when it cannot.
void store_errors() {
    if (replace_error_image(pass.errors_name, pass.beside_name, pass.errors, &pass.errors_file) !=
        0) {
        fail_pass(message_cant_write_error_image);
    }
    pass.errors_changed = false;
}

// Reads again the unread sectors of one track of one disk; each that reads is written into the
// file. Once the file is flushed, the sectors no disk lacks any more become sound in the error
// image, and it is replaced. state is the drive.
void rescue_track(int disk, uint16_t cylinder, uint16_t head, void* state) {
    uint8_t drive = *static_cast<const uint8_t*>(state);
    int first = disk_sector_number(cylinder, head, pass.heads, pass.sectors_per_track, 1);
    bool recovered = false;
    for (int sector = 1; sector <= pass.sectors_per_track; ++sector) {
        int number = first + sector - 1;
        if (!marked(number) || !slot_unread(disk, number)) {
            continue;
        }
        TransferStatus status =
            read_sector_in_slot(cylinder, head, static_cast<uint16_t>(sector), pass.track, drive);
        if (status == XFER_NOT_READY) {
            fail_pass(message_cant_read_real_disk);
        }
        if (status != XFER_OK) {
            continue;
        }
        if (file_write_at(pass.file, pass.track + (sector - 1) * sector_bytes, sector_bytes,
                          slot_offset(disk, number)) != sector_bytes ||
            (pass.dmk_slots != nullptr && renew_dmk_crc(slot_offset(disk, number)) != 0)) {
            fail_pass(message_cant_write_image);
        }
        std::fprintf(stderr, "Recovered sector %d.\n", number);
        --pass.unread[number];
        --pass.remaining;
        recovered = true;
    }
    if (!recovered) {
        return;
    }
    if (file_sync(pass.file) != 0) {
        fail_pass(message_cant_write_image);
    }
    for (int number = first; number < first + pass.sectors_per_track; ++number) {
        if (marked(number) && pass.unread[number] == 0) {
            pass.errors[number] = error_image_sound;
            pass.errors_changed = true;
        }
    }
    store_errors();
}

// Opens the error image and the file, each held with its lock; refuses, before either is
// changed, a file without an error image, names whose writing would overwrite the file, and a
// file or error image that is a disk of the machine.
void open_pass(const char* file_name) {
    if (error_image_replaces_image(file_name)) {
        fail_pass(message_error_image_replaces_image);
    }
    refuse_machine_disk_output(file_name, message_output_is_machine_disk);
    refuse_error_image_on_machine_disk(file_name);
    pass.errors_name = error_image_name(file_name);
    pass.beside_name = pass.errors_name ? error_image_beside_name(pass.errors_name) : nullptr;
    pass.errors = static_cast<uint8_t*>(heap_alloc(error_map_bytes));
    pass.unread = static_cast<uint16_t*>(heap_alloc(error_map_bytes * sizeof(uint16_t)));
    pass.track = static_cast<uint8_t*>(heap_alloc(track_buffer_bytes));
    if (pass.beside_name == nullptr || pass.errors == nullptr || pass.unread == nullptr ||
        pass.track == nullptr) {
        fail_pass(message_no_memory);
    }
    switch (hold_error_image(pass.errors_name, pass.errors, &pass.errors_file)) {
    case ERRIMG_MISSING:
        fail_pass(message_no_error_image);
    case ERRIMG_WRONG_SIZE:
        fail_pass(message_error_image_wrong_size);
    default:
        break;
    }
    pass.file = file_open_update(file_name);
    if (pass.file < 0) {
        fail_pass(open_failure_lines(message_cant_open_input, file_name).c_str());
    }
}

} // namespace

int bios_rescue_image(const char* drive_text, const char* file_name) {
    if (!disk_bios_chosen()) {
        command_fail("/U needs /98 or /AT.\n", nullptr);
    }
    uint8_t drive = bios_drive_index(drive_text);
    open_pass(file_name);
    keep_flux_or_fail(drive_text, file_name);
    const MsxFormat& format = bios_identify_disk(drive, message_cant_read_real_disk);
    pass.sectors_per_track = format.sectors_per_track;
    pass.heads = format.heads;
    pass.disk_sectors = total_sectors(format);
    int disk_count = settings.disk_count > 0 ? settings.disk_count : 1;
    take_dmk_slots(file_name, disk_count);
    if (pass.dmk_slots == nullptr && file_size(pass.file) != slot_offset(disk_count, 0)) {
        fail_pass("Virtual disk file doesn't match the disk's format.\n");
    }
    std::fputs("Rescuing Virtual disk from real disk...\n", stderr);
    count_unread(disk_count);

    BiosRun disks{DISKRUN_RESCUE, drive, &format, message_cant_read_real_disk,
                  rescue_track,   &drive};
    bios_for_each_disk(disk_count, disks);
    if (pass.errors_changed) {
        store_errors();
    }
    if (file_close(pass.file) != 0) {
        fail_pass(message_cant_write_image);
    }
    file_close(pass.errors_file);
    end_flux_or_fail();
    std::fprintf(stderr,
                 pass.remaining == 1 ? "%ld sector is still unreadable.\n"
                                     : "%ld sectors are still unreadable.\n",
                 pass.remaining);
    release_pass();
    heap_free(pass.track);
    pass.track = nullptr;
    return 0;
}
