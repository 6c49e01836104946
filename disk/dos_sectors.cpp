// DOS logical sector access through INT 21h (current drive, version, drive parameter block) and
// the absolute disk services INT 25h (read) and INT 26h (write).
//
// DOS 4 and later take a transfer as a packet (start sector, count, buffer) whose address is in
// DS:BX, recognised by CX = FFFFh; earlier versions take the count in CX, the start sector in DX
// and the buffer in DS:BX. The services return with the caller's flags still on the stack; the
// machine's call_interrupt has already removed them, and only the carry flag is kept.

#include "disk/dos_sectors.h"

#include "host/far_memory.h"
#include "host/little_endian.h"
#include "services/services.h"

int dos_major_version = 0;

namespace {

constexpr uint8_t dos_function_interrupt = 0x21;
constexpr uint8_t dos_read_interrupt = 0x25;
constexpr uint8_t dos_write_interrupt = 0x26;

constexpr uint8_t get_current_drive = 0x19;
constexpr uint8_t get_version = 0x30;
constexpr uint8_t get_drive_parameter_block = 0x32;
constexpr uint16_t removable_medium_query = 0x4408; // IOCTL, is the medium removable
constexpr uint16_t dos_error_invalid_drive = 0x000F;

constexpr uint16_t packet_form_count = 0xFFFF;
constexpr uint8_t dos_error_not_ready = 0x02; // AL of a failed INT 25h or 26h
constexpr int packet_form_version = 4;

// Fields of the drive parameter block that the medium check reads.
constexpr int dpb_bytes_per_sector = 0x02;
constexpr int dpb_highest_sector_in_cluster = 0x04;
constexpr int dpb_first_data_sector = 0x0B;
constexpr int dpb_highest_cluster = 0x0D;

// Where the data area of each 2DD format's file system begins.
constexpr uint16_t first_data_sector_2dd9 = first_data_sector(media_formats[MEDIA_2DD9]);
constexpr uint16_t first_data_sector_2dd8 = first_data_sector(media_formats[MEDIA_2DD8]);

// One transfer as DOS takes it: the 0-based drive, then the packet of DOS 4 and later
// (start sector 32 bits, count 16 bits, buffer offset and segment 16 bits each, little-endian).
struct DiskRequest {
    uint8_t drive = 0;
    uint8_t packet[10] = {};
};

// The boot sector and the first FAT's first sector, as dos_disk_format reads them.
uint8_t first_sectors[2 * sector_bytes];

// Filled anew by every call; they mean nothing between calls.
DiskRequest read_request;
DiskRequest write_request;

void put_word(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value & 0xFF);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

// The 0-based drive of a drive number: DOS's current drive for 0, else the number minus 1.
uint8_t absolute_drive(uint8_t drive_number) {
    if (drive_number != 0) {
        return static_cast<uint8_t>(drive_number - 1);
    }
    Registers regs;
    set_high_byte(regs.ax, get_current_drive);
    call_interrupt(dos_function_interrupt, regs);
    return low_byte(regs.ax);
}

// One absolute disk transfer through the given interrupt and request record. 0 when DOS
// reports success (carry clear), dos_not_ready when it reports the drive not ready, -1 when it
// fails otherwise or when the register form cannot carry it.
int transfer_sectors(uint8_t vector, DiskRequest& request, const void* buffer, uint8_t drive_number,
                     uint16_t count, uint32_t start) {
    bool packet_form = dos_major_version >= packet_form_version;
    // Below DOS 4, a count of FFFFh would be taken for a packet, and a start sector beyond 16
    // bits would be cut to its low word and reach the wrong sector: both are refused before
    // DOS is asked anything.
    if (!packet_form && (count == packet_form_count || start > 0xFFFF)) {
        return -1;
    }
    FarAddress address = far_address(buffer);
    request.drive = absolute_drive(drive_number);
    put_word(request.packet + 0, static_cast<uint16_t>(start & 0xFFFF));
    put_word(request.packet + 2, static_cast<uint16_t>(start >> 16));
    put_word(request.packet + 4, count);
    put_word(request.packet + 6, address.offset);
    put_word(request.packet + 8, address.segment);

    Registers regs;
    regs.ax = request.drive;
    if (packet_form) {
        FarAddress packet = far_address(request.packet);
        regs.cx = packet_form_count;
        regs.ds = packet.segment;
        regs.bx = packet.offset;
    } else {
        regs.cx = count;
        regs.dx = static_cast<uint16_t>(start);
        regs.ds = address.segment;
        regs.bx = address.offset;
    }
    call_interrupt(vector, regs);
    if (!regs.carry) {
        return 0;
    }
    return low_byte(regs.ax) == dos_error_not_ready ? dos_not_ready : -1;
}

} // namespace

void dos_start() {
    Registers regs;
    set_high_byte(regs.ax, get_version);
    call_interrupt(dos_function_interrupt, regs);
    dos_major_version = low_byte(regs.ax);
}

uint8_t dos_drive_number(const char* drive) {
    char c = drive[0];
    if (c >= 'a' && c <= 'z') {
        return static_cast<uint8_t>(c - 'a' + 1);
    }
    if (c >= 'A' && c <= 'Z') {
        return static_cast<uint8_t>(c - 'A' + 1);
    }
    return 0;
}

const uint8_t* dos_get_dpb(uint8_t drive_number) {
    Registers regs;
    set_high_byte(regs.ax, get_drive_parameter_block);
    regs.dx = drive_number;
    call_interrupt(dos_function_interrupt, regs);
    if (low_byte(regs.ax) == 0xFF) {
        return nullptr;
    }
    return far_pointer(regs.ds, regs.bx);
}

bool dos_drive_known(uint8_t drive_number) {
    Registers regs;
    regs.ax = removable_medium_query;
    regs.bx = drive_number;
    call_interrupt(dos_function_interrupt, regs);
    return !(regs.carry && regs.ax == dos_error_invalid_drive);
}

DosMedia dos_media_check(uint8_t drive_number) {
    const uint8_t* dpb = dos_get_dpb(drive_number);
    if (dpb == nullptr) {
        return DOSMEDIA_UNSUPPORTED;
    }
    if (le16(dpb + dpb_bytes_per_sector) != sector_bytes) {
        return DOSMEDIA_UNSUPPORTED;
    }
    switch (le16(dpb + dpb_first_data_sector)) {
    case first_data_sector_2dd9:
        return DOSMEDIA_2DD9;
    case first_data_sector_2dd8:
        return DOSMEDIA_2DD8;
    default:
        return DOSMEDIA_UNSUPPORTED;
    }
}

const MsxFormat* dos_disk_format(uint8_t drive_number) {
    const uint8_t* dpb = dos_get_dpb(drive_number);
    if (dpb == nullptr || le16(dpb + dpb_bytes_per_sector) != sector_bytes) {
        return nullptr;
    }
    // The sectors the file system DOS found covers, which a floppy of the format holds: a hard
    // disk whose FAT begins with F8h is no 1DD disk.
    long covered =
        le16(dpb + dpb_first_data_sector) + static_cast<long>(le16(dpb + dpb_highest_cluster) - 1) *
                                                (dpb[dpb_highest_sector_in_cluster] + 1);
    if (dos_read_sectors(first_sectors, drive_number, 2, 0) == 0) {
        const MsxFormat* named = msx_format_of_boot(first_sectors, first_sectors[sector_bytes]);
        if (named != nullptr && covered <= total_sectors(*named)) {
            return named;
        }
    }
    switch (le16(dpb + dpb_first_data_sector)) {
    case first_data_sector_2dd9:
        return &disk_2dd9;
    case first_data_sector_2dd8:
        return &disk_2dd8;
    default:
        return nullptr;
    }
}

int dos_read_sectors(void* buffer, uint8_t drive_number, uint16_t count, uint32_t start) {
    return transfer_sectors(dos_read_interrupt, read_request, buffer, drive_number, count, start);
}

int dos_write_sectors(const void* buffer, uint8_t drive_number, uint16_t count, uint32_t start) {
    return transfer_sectors(dos_write_interrupt, write_request, buffer, drive_number, count, start);
}
