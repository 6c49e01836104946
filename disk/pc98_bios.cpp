// The PC-98 DISK-BIOS (INT 1Bh) as the program uses it: READ ID, READ DATA and WRITE DATA,
// each giving one 16-bit result, and the whole-track transfers of the copy commands.
//
// The command byte in AH is the mode's high nibble plus the function code. READ ID is never
// given the multi-track bit; the data transfers pass all four mode bits. A failure comes back
// with carry set and the status in AH; the wrappers turn it into FF00h plus the status, so that
// even a status of 00h is a nonzero result.

#include "disk/pc98_bios.h"

#include "disk/disk_format.h"
#include "services/registers.h"
#include "services/services.h"

uint16_t pc98_daua = 0;
int16_t pc98_media = PC98MEDIA_NONE;

const MsxFormat& pc98_medium_format() {
    return pc98_media == PC98MEDIA_2DD8 ? disk_2dd8 : disk_2dd9;
}
uint16_t track_length = 0;

namespace {

constexpr uint8_t disk_bios_interrupt = 0x1B;

constexpr uint8_t function_write_data = 0x05;
constexpr uint8_t function_read_data = 0x06;
constexpr uint8_t function_read_id = 0x0A;

// The mode bits each function passes on to the BIOS.
constexpr uint8_t read_id_mode_bits = PC98_MODE_MFM | PC98_MODE_RETRY | PC98_MODE_SEEK;
constexpr uint8_t transfer_mode_bits = PC98_MODE_MULTI_TRACK | read_id_mode_bits;

// Whole tracks are moved one side at a time, from sector 1.
constexpr uint16_t track_first_sector = 1;

constexpr uint16_t failure_flag = 0xFF00;

uint16_t result_of(const Registers& regs) {
    return regs.carry ? static_cast<uint16_t>(failure_flag | high_byte(regs.ax)) : 0;
}

// One READ DATA or WRITE DATA. 0, or FF00h plus the BIOS status.
uint16_t transfer_data(uint8_t function, uint8_t mode, uint16_t daua, uint16_t byte_count,
                       uint16_t cylinder, uint16_t head, uint16_t sector, uint16_t length_code,
                       FarAddress buffer) {
    Registers regs;
    regs.ax =
        make_word(static_cast<uint8_t>((mode & transfer_mode_bits) + function), low_byte(daua));
    regs.bx = byte_count;
    regs.cx = make_word(low_byte(length_code), low_byte(cylinder));
    regs.dx = make_word(low_byte(head), low_byte(sector));
    regs.es = buffer.segment;
    regs.bp = buffer.offset;
    call_interrupt(disk_bios_interrupt, regs);
    return result_of(regs);
}

// The bytes of one whole track of the medium that drive identification found.
uint16_t medium_track_bytes() { return static_cast<uint16_t>(track_bytes(pc98_medium_format())); }

// One whole-track transfer, which also sets track_length. The result of its one BIOS call.
uint16_t transfer_track(uint8_t function, uint16_t cylinder, uint16_t head, FarAddress buffer) {
    track_length = medium_track_bytes();
    return transfer_data(function, PC98_MFM_MODE, pc98_daua, track_length, cylinder, head,
                         track_first_sector, PC98_LENGTH_CODE_512, buffer);
}

} // namespace

uint16_t pc98_read_id(uint8_t mode, uint16_t daua, uint16_t cylinder, uint16_t head,
                      uint16_t* id_cylinder, uint16_t* id_head, uint16_t* id_sector,
                      uint16_t* id_length) {
    Registers regs;
    regs.ax = make_word(static_cast<uint8_t>((mode & read_id_mode_bits) + function_read_id),
                        low_byte(daua));
    set_low_byte(regs.cx, low_byte(cylinder));
    set_high_byte(regs.dx, low_byte(head));
    call_interrupt(disk_bios_interrupt, regs);
    uint16_t result = result_of(regs);
    if (result == 0) {
        *id_cylinder = low_byte(regs.cx);
        *id_head = high_byte(regs.dx);
        *id_sector = low_byte(regs.dx);
        *id_length = high_byte(regs.cx);
    }
    return result;
}

uint16_t pc98_read_data(uint8_t mode, uint16_t daua, uint16_t byte_count, uint16_t cylinder,
                        uint16_t head, uint16_t sector, uint16_t length_code, FarAddress buffer) {
    return transfer_data(function_read_data, mode, daua, byte_count, cylinder, head, sector,
                         length_code, buffer);
}

uint16_t pc98_write_data(uint8_t mode, uint16_t daua, uint16_t byte_count, uint16_t cylinder,
                         uint16_t head, uint16_t sector, uint16_t length_code, FarAddress buffer) {
    return transfer_data(function_write_data, mode, daua, byte_count, cylinder, head, sector,
                         length_code, buffer);
}

uint16_t pc98_read_track(uint16_t cylinder, uint16_t head, FarAddress buffer) {
    return transfer_track(function_read_data, cylinder, head, buffer);
}

uint16_t pc98_write_track(uint16_t cylinder, uint16_t head, FarAddress buffer) {
    return transfer_track(function_write_data, cylinder, head, buffer);
}
