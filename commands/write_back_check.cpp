#include "commands/write_back_check.h"

#include <cstdint>
#include <cstdio>

#include "commands/command_failure.h"
#include "commands/messages.h"
#include "commands/virtual_disk_input.h"
#include "image/boot_sector_format.h"
#include "image/disk_geometry.h"
#include "settings/settings.h"

namespace {

constexpr int name_bytes = 96;

// Ends the command with the line that names the file's geometry and the disk's.
[[noreturn]] void refuse_other_geometry(const DiskGeometry& file, const MsxFormat& format,
                                        void* buffer) {
    char file_name[name_bytes];
    char disk_name[name_bytes];
    geometry_name(file, file_name, sizeof file_name);
    geometry_name(format_geometry(format), disk_name, sizeof disk_name);
    char line[2 * name_bytes + 64];
    std::snprintf(line, sizeof line, "Virtual disk file is %s, the disk is %s.\n", file_name,
                  disk_name);
    command_fail(line, buffer);
}

// Ends the command when the first sectors of a disk of the file (at `offset`, in logical bytes)
// soundly name another geometry than the disk's. false when they cannot be read (a file that
// does not hold them, a read that fails), else true.
bool refuse_boot_sector_of_other_geometry(VirtualDiskFile& image, long offset,
                                          const MsxFormat& format, void* buffer) {
    auto* start = static_cast<uint8_t*>(buffer);
    if (virtual_disk_read_at(image, start, write_back_check_bytes, offset) !=
        write_back_check_bytes) {
        return false;
    }
    DiskGeometry named;
    if (boot_sector_geometry(start, write_back_check_bytes, &named) == 0 &&
        !same_geometry(named, format_geometry(format))) {
        refuse_other_geometry(named, format, buffer);
    }
    return true;
}

// Ends the command for a file that holds fewer disks than the run: "Can't read Virtual disk
// file.", and with /D of several disks what the file holds (`holds`, the rest of the line).
[[noreturn]] void refuse_too_few_disks(int disks, const char* holds, void* buffer) {
    if (disks <= 1) {
        command_fail(message_cant_read_image, buffer);
    }
    char line[200];
    std::snprintf(line, sizeof line, "Can't read Virtual disk file. It holds %s; /D asks for %d.\n",
                  holds, disks);
    command_fail(line, buffer);
}

const char* disks_word(long count) { return count == 1 ? "disk" : "disks"; }

void refuse_raw_file_unfit(VirtualDiskFile& image, const MsxFormat& format, int disks,
                           void* buffer) {
    long disk_bytes = image_bytes(format);
    // Every disk is looked at before the first is written, so a file with one disk of another
    // format among several leaves every disk as it was.
    for (int disk = 0; disk < disks; ++disk) {
        long offset = disk * disk_bytes;
        // A file short of this disk's first sectors is left to the check of its length below.
        bool held = offset + write_back_check_bytes <= image.length;
        if (!refuse_boot_sector_of_other_geometry(image, offset, format, buffer) && held) {
            command_fail(message_cant_read_image, buffer);
        }
    }
    if (image.length >= disks * disk_bytes) {
        return;
    }
    long whole = image.length / disk_bytes;
    long rest = image.length % disk_bytes;
    char format_name[name_bytes];
    geometry_name(format_geometry(format), format_name, sizeof format_name);
    char holds[2 * name_bytes];
    if (rest == 0) {
        std::snprintf(holds, sizeof holds, "%ld %s of %s", whole, disks_word(whole), format_name);
    } else {
        std::snprintf(holds, sizeof holds, "%ld %s of %s and %ld bytes more", whole,
                      disks_word(whole), format_name, rest);
    }
    refuse_too_few_disks(disks, holds, buffer);
}

// A D88 disk fits when its tracks record the disk's sides and sectors a track, in 512-byte
// sectors, on at least the disk's cylinders: what lies beyond is ignored, as a longer raw
// file's rest is.
bool d88_fits(const DiskGeometry& recorded, const MsxFormat& format) {
    DiskGeometry wanted = format_geometry(format);
    return recorded.heads == wanted.heads &&
           recorded.sectors_per_track == wanted.sectors_per_track &&
           recorded.sector_bytes == wanted.sector_bytes && recorded.sectors >= wanted.sectors;
}

void refuse_d88_unfit(const char* name, VirtualDiskFile& image, const MsxFormat& format, int disks,
                      void* buffer) {
    for (int disk = 0; disk < disks; ++disk) {
        if (!take_d88_disk_or_fail(name, image, disk, buffer)) {
            char holds[48];
            std::snprintf(holds, sizeof holds, "%d %s %s", disk, image.dmk ? "DMK" : "D88",
                          disks_word(disk));
            refuse_too_few_disks(disks, holds, buffer);
        }
        if (!d88_fits(image.geometry, format)) {
            refuse_other_geometry(image.geometry, format, buffer);
        }
        refuse_unsound_d88_disk(image, buffer);
        if (!refuse_boot_sector_of_other_geometry(image, disk * image_bytes(format), format,
                                                  buffer)) {
            command_fail(message_cant_read_image, buffer);
        }
    }
}

} // namespace

void refuse_file_unfit_for_disk(const char* name, VirtualDiskFile& image, const MsxFormat& format,
                                void* buffer) {
    if (image.length < 0) {
        return;
    }
    int disks = settings.disk_count > 0 ? settings.disk_count : 0;
    if (image.d88 || image.dmk) {
        refuse_d88_unfit(name, image, format, disks, buffer);
    } else {
        refuse_raw_file_unfit(image, format, disks, buffer);
    }
}
