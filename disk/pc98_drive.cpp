// PC-98 drive identification: the DA/UA the system gives a drive letter, the device class and
// density through which the medium in that unit answers READ ID, and the medium's class. Only a
// 2DD medium of 9 or 8 sectors a track gets through pc98_check_drive; everything else ends the
// program with one message before any disk or file has been written.

#include "disk/pc98_drive.h"

#include <cstdio>

#include "disk/bios_status.h"
#include "disk/disk_format.h"
#include "disk/disk_messages.h"
#include "disk/disk_sensing.h"
#include "host/far_memory.h"
#include "host/process.h"
#include "services/registers.h"
#include "services/services.h"

namespace {

constexpr uint8_t dos_extension_interrupt = 0xDC;
constexpr uint8_t extension_present = 0x12; // AX comes back nonzero when the extension is there
constexpr uint8_t extension_drive_table = 0x13;
constexpr int drive_table_bytes = 96;
constexpr int drive_table_first_daua = 0x1B; // drive d's DA/UA at 1Bh + 2d
constexpr int drive_letters = 26;

constexpr uint16_t work_area_segment = 0x0060;
constexpr uint16_t work_area_drive_table = 0x006C; // drive d's DA/UA at 006Ch + d

constexpr uint8_t device_class_mask = 0xF0;
constexpr uint8_t unit_mask = 0x0F;
constexpr uint8_t class_1mb = 0x90;   // 9xh: the only class through which a 2HD medium answers
constexpr uint8_t class_640kb = 0x10; // 1xh and 7xh: the classes through which a 2DD one answers
constexpr uint8_t class_640kb_alternate = 0x70;
constexpr uint16_t highest_unit = 3;

constexpr uint8_t read_id_mfm = PC98_MFM_MODE;                   // 70h
constexpr uint8_t read_id_fm = PC98_MODE_RETRY | PC98_MODE_SEEK; // 30h
constexpr uint16_t density_mfm = PC98_MODE_MFM;
constexpr uint16_t density_fm = 0;

constexpr uint16_t length_code_1024 = 3; // a 2HD medium's sectors

// The sector-9 probe: the first 16 bytes of sector 9 of cylinder 0, head 0, in MFM with neither
// the BIOS's retry nor a seek. An 8-sector disk has no sector 9 (C0h), or, formatted by a system
// that fills every track to 9 slots, one whose second byte is still the format filler E5h.
constexpr uint8_t probe_mode = PC98_MODE_MFM;
constexpr uint16_t probe_bytes = 16;
constexpr uint16_t probe_sector = 9;
constexpr uint8_t probe_filler = 0xE5;

[[noreturn]] void refuse(const char* message) {
    std::fputs(message, stderr);
    program_exit(1);
}

// Returns only for a 2DD medium of 9 or 8 sectors; any other ends the program with its message.
void refuse_unless_2dd(Pc98Media media) {
    if (media == PC98MEDIA_2HD) {
        refuse(message_2hd_unsupported);
    }
    if (media != PC98MEDIA_2DD9 && media != PC98MEDIA_2DD8) {
        refuse("Error or non supported media.\n");
    }
}

bool is_floppy_class(uint8_t device_class) {
    return device_class == class_1mb || device_class == class_640kb ||
           device_class == class_640kb_alternate;
}

// The class of a 2DD medium that answered through daua with the given length code, told by the
// sector-9 probe.
Pc98Media probe_sector_9(uint16_t daua, uint16_t length_code) {
    uint8_t probe[probe_bytes] = {};
    uint16_t result = pc98_read_data(probe_mode, daua, probe_bytes, 0, 0, probe_sector, length_code,
                                     far_address(probe));
    if (result == 0) {
        return probe[1] == probe_filler ? PC98MEDIA_2DD8 : PC98MEDIA_2DD9;
    }
    return low_byte(result) == pc98_status_no_sector ? PC98MEDIA_2DD8 : PC98MEDIA_NONE;
}

uint16_t sectors_per_track_of(Pc98Media media) {
    return static_cast<uint16_t>(media == PC98MEDIA_2DD8 ? disk_2dd8.sectors_per_track
                                                         : disk_2dd9.sectors_per_track);
}

bool read_first_sectors(uint8_t* buffer, uint8_t /*drive*/) {
    return pc98_read_data(PC98_MFM_MODE, pc98_daua, 2 * sector_bytes, 0, 0, 1, PC98_LENGTH_CODE_512,
                          far_address(buffer)) == 0;
}

TrackLook look_at_track(uint16_t cylinder, uint16_t head, uint8_t /*drive*/) {
    uint16_t id_cylinder = 0;
    uint16_t id_head = 0;
    uint16_t id_sector = 0;
    uint16_t id_length = 0;
    uint16_t result = pc98_read_id(PC98_MFM_MODE, pc98_daua, cylinder, head, &id_cylinder, &id_head,
                                   &id_sector, &id_length);
    if (result != 0) {
        return low_byte(result) == pc98_status_not_ready ? TRACK_NOT_READY : TRACK_ABSENT;
    }
    return id_cylinder == cylinder ? TRACK_THERE : TRACK_ELSEWHERE;
}

const DiskLooks pc98_disk_looks = {read_first_sectors, look_at_track};

// The format of the 2DD medium in pc98_daua; a drive that stops answering ends the program.
const MsxFormat& sensed_format_or_refuse(Pc98Media media) {
    const MsxFormat* format = sense_disk_format(sectors_per_track_of(media), pc98_disk_looks, 0);
    if (format == nullptr) {
        refuse("Error or non supported media.\n");
    }
    return *format;
}

} // namespace

uint8_t pc98_drive_daua(uint8_t drive) {
    // The system's tables hold the 26 letters A to Z; an index past them names no drive, and
    // reading on would go past the end of the extension's table.
    if (drive >= drive_letters) {
        return 0;
    }
    Registers regs;
    set_low_byte(regs.cx, extension_present);
    call_interrupt(dos_extension_interrupt, regs);
    if (regs.ax == 0) {
        return peek_byte(work_area_segment, static_cast<uint16_t>(work_area_drive_table + drive));
    }
    uint8_t table[drive_table_bytes] = {};
    FarAddress address = far_address(table);
    Registers table_regs;
    set_low_byte(table_regs.cx, extension_drive_table);
    table_regs.ds = address.segment;
    table_regs.dx = address.offset;
    call_interrupt(dos_extension_interrupt, table_regs);
    return table[drive_table_first_daua + 2 * drive];
}

uint16_t pc98_probe_id(uint16_t unit, uint16_t cylinder, uint16_t head, uint16_t* daua,
                       uint16_t* density, uint16_t* length_code) {
    uint8_t hint_class = low_byte(*daua) & device_class_mask;
    uint8_t first_class = hint_class == class_640kb ? class_640kb : class_1mb;
    uint8_t second_class = hint_class == class_640kb ? class_1mb : class_640kb;
    const uint8_t classes[3] = {first_class, second_class, class_640kb_alternate};
    const uint8_t modes[2] = {*density != 0 ? read_id_mfm : read_id_fm,
                              *density != 0 ? read_id_fm : read_id_mfm};

    uint16_t result = 0;
    for (uint8_t device_class : classes) {
        for (uint8_t mode : modes) {
            uint16_t tried = static_cast<uint16_t>(device_class | (unit & unit_mask));
            uint16_t id_cylinder = 0;
            uint16_t id_head = 0;
            uint16_t id_sector = 0;
            uint16_t id_length = 0;
            result = pc98_read_id(mode, tried, cylinder, head, &id_cylinder, &id_head, &id_sector,
                                  &id_length);
            *daua = tried;
            *density = (mode & PC98_MODE_MFM) != 0 ? density_mfm : density_fm;
            if (result == 0) {
                *length_code = id_length;
                return result;
            }
        }
    }
    return result;
}

// The medium is looked for through 1xh first, in MFM first: those are the class and the density
// in which an MSX 2DD disk answers, so a supported disk is found by the first READ ID, and a
// drive that would also answer a 2DD disk through 9xh cannot have it taken for one in the wrong
// mode. A 2HD medium still answers through 9xh, which comes second.
Pc98Media pc98_sense_media(uint16_t unit, uint16_t* daua) {
    uint16_t answered = static_cast<uint16_t>(class_640kb | (unit & unit_mask));
    uint16_t density = density_mfm;
    uint16_t length_code = 0;
    if (pc98_probe_id(unit, 0, 0, &answered, &density, &length_code) != 0) {
        return PC98MEDIA_NONE;
    }
    uint8_t device_class = low_byte(answered) & device_class_mask;
    Pc98Media media = PC98MEDIA_NONE;
    if (density == density_mfm) {
        if (device_class == class_1mb && length_code == length_code_1024) {
            media = PC98MEDIA_2HD;
        } else if ((device_class == class_640kb || device_class == class_640kb_alternate) &&
                   length_code == PC98_LENGTH_CODE_512) {
            media = probe_sector_9(answered, length_code);
        }
    }
    *daua = answered;
    return media;
}

void pc98_check_drive(uint8_t drive) {
    uint8_t system_daua = pc98_drive_daua(drive);
    if (!is_floppy_class(system_daua & device_class_mask)) {
        refuse("Not floppy disk drive.\n");
    }
    uint16_t unit = system_daua & unit_mask;
    if (unit > highest_unit) {
        refuse("Bad unit number.\n");
    }
    Pc98Media media = pc98_sense_media(unit, &pc98_daua);
    pc98_media = media;
    refuse_unless_2dd(media);
    disk_in_drive = &sensed_format_or_refuse(media);
    print_format_line(*disk_in_drive);
    track_length = static_cast<uint16_t>(track_bytes(*disk_in_drive));
}

const MsxFormat& pc98_sense_next_disk() {
    uint16_t daua = pc98_daua;
    Pc98Media media = pc98_sense_media(pc98_daua & unit_mask, &daua);
    refuse_unless_2dd(media);
    pc98_daua = daua;
    return sensed_format_or_refuse(media);
}
