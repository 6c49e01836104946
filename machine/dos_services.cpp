// DOS: INT 21h functions 19h (current drive), 30h (version), 32h (drive parameter block) and
// 44h subfunction 08h (whether a drive's medium is removable, which tells a drive DOS knows),
// INT 25h (absolute disk read) and INT 26h (absolute disk write), on the drives of the machine.
//
// Logical sector s of a disk is cylinder s / (S * H), head (s / S) % H, sector s % S + 1 by the
// disk's own geometry (raw: from its size or `geometry`; D88: the most common number of sectors
// per track and the heads recorded), read and written as 512-byte MFM sectors (N = 2) with up
// to 3 attempts each. A transfer stops at the first sector that fails: carry set, AH the
// INT 13h status, AL the DOS error code; the sectors before it are moved.
//
// Below version 4 DOS has no packet form: CX = FFFFh is a count of 65,535 sectors, which no
// buffer holds, so the call is refused (carry set, AX = 010Ch) and nothing is moved. From
// version 4 on both forms are taken.

#include <algorithm>
#include <cstring>

#include "host/far_memory.h"
#include "host/little_endian.h"
#include "machine/controller.h"
#include "machine/dos_parameter_block.h"
#include "machine/emulated_pcat_bios.h"
#include "machine/interrupt_services.h"
#include "machine/machine.h"
#include "machine/machine_state.h"
#include "machine/trace.h"

namespace {

constexpr int dos_attempts = 3;
constexpr size_t dos_sector_bytes = 512;
constexpr uint8_t dos_sector_length = 2; // N of a 512-byte sector
constexpr uint16_t packet_form = 0xFFFF;

// DOS error codes (AL) of a failed INT 25h/26h.
constexpr uint8_t dos_error_protected = 0x00;
constexpr uint8_t dos_error_unknown_unit = 0x01;
constexpr uint8_t dos_error_not_ready = 0x02;
constexpr uint8_t dos_error_crc = 0x04;
constexpr uint8_t dos_error_seek = 0x06;
constexpr uint8_t dos_error_not_found = 0x08;
constexpr uint8_t dos_error_general = 0x0C;

// The error code of a DOS function (AX) for a drive letter DOS knows no drive for.
constexpr uint16_t dos_error_invalid_drive = 0x000F;

// The DOS error code of a failure, by the condition its INT 13h status names.
uint8_t dos_error_code(uint8_t at_status) {
    switch (pcat_condition(at_status)) {
    case Condition::not_ready:
        return dos_error_not_ready;
    case Condition::write_protected:
        return dos_error_protected;
    case Condition::data_crc_error:
        return dos_error_crc;
    case Condition::seek_failure:
        return dos_error_seek;
    case Condition::sector_not_found:
    case Condition::no_id_mark:
        return dos_error_not_found;
    default:
        return dos_error_general;
    }
}

// One sector with up to 3 attempts. The status of the last attempt.
AttemptStatus move_one_sector(int unit, int head, const uint8_t id[4], uint8_t* data, bool write) {
    AttemptStatus status;
    for (int attempt = 0; attempt < dos_attempts; ++attempt) {
        if (write) {
            status = controller_write_sector(unit, head, id, DENSITY_MFM, data, dos_sector_bytes);
        } else {
            size_t moved = 0;
            status =
                controller_read_sector(unit, head, id, DENSITY_MFM, data, dos_sector_bytes, &moved);
        }
        if (attempt_ok(status)) {
            break;
        }
    }
    return status;
}

struct Transfer {
    uint32_t start = 0;
    uint16_t count = 0;
    uint8_t* buffer = nullptr;
};

// The whole call with one host call, its sectors taken track by track as the parts of one
// transfer (controller_move_runs). True when it moved; false when it could not go so.
bool move_whole_call(int unit, const Transfer& transfer, uint32_t per_track, uint32_t heads,
                     uint64_t total, bool write) {
    constexpr int most_parts = 8;
    RunPart parts[most_parts];
    int part_count = 0;
    uint32_t i = 0;
    while (i < transfer.count) {
        uint64_t sector = static_cast<uint64_t>(transfer.start) + i;
        if (sector >= total || part_count == most_parts) {
            return false;
        }
        uint32_t on_track = per_track - static_cast<uint32_t>(sector % per_track);
        uint32_t run = std::min(on_track, static_cast<uint32_t>(transfer.count) - i);
        RunPart& part = parts[part_count++];
        part.cylinder = static_cast<int>(sector / (per_track * heads));
        part.head = static_cast<int>(sector / per_track % heads);
        part.first_id[0] = static_cast<uint8_t>(part.cylinder);
        part.first_id[1] = static_cast<uint8_t>(part.head);
        part.first_id[2] = static_cast<uint8_t>(sector % per_track + 1);
        part.first_id[3] = dos_sector_length;
        part.count = static_cast<int>(run);
        i += run;
    }
    return controller_move_runs(unit, parts, part_count, DENSITY_MFM, transfer.buffer,
                                dos_sector_bytes, write);
}

// Moves `count` sectors between the disk in the drive and buffer. 0, or the AX of the failure.
uint16_t move_sectors(int drive, const Transfer& transfer, bool write) {
    int unit = machine_drive_unit(drive);
    if (unit < 0) {
        return make_word(at_status_bad_command, dos_error_unknown_unit);
    }
    if (transfer.count == 0) {
        return 0;
    }
    const Disk* disk = unit_disk(unit);
    if (disk == nullptr) {
        return make_word(at_status_time_out, dos_error_not_ready);
    }
    if (transfer.buffer == nullptr) {
        return make_word(at_status_bad_command, dos_error_general);
    }
    uint32_t per_track = static_cast<uint32_t>(disk->sectors_per_track);
    uint32_t heads = static_cast<uint32_t>(disk->heads);
    uint64_t total = static_cast<uint64_t>(disk->cylinders) * heads * per_track;
    if (move_whole_call(unit, transfer, per_track, heads, total, write)) {
        return 0;
    }
    uint32_t i = 0;
    while (i < transfer.count) {
        uint64_t sector = static_cast<uint64_t>(transfer.start) + i;
        if (sector >= total) {
            return make_word(at_status_sector_missing, dos_error_not_found);
        }
        // The sectors of this call that lie on the same track go in one run.
        uint32_t on_track = per_track - static_cast<uint32_t>(sector % per_track);
        uint32_t run = std::min(on_track, static_cast<uint32_t>(transfer.count) - i);
        int cylinder = static_cast<int>(sector / (per_track * heads));
        int head = static_cast<int>(sector / per_track % heads);
        uint8_t id[4] = {static_cast<uint8_t>(cylinder), static_cast<uint8_t>(head),
                         static_cast<uint8_t>(sector % per_track + 1), dos_sector_length};
        uint8_t* data = transfer.buffer + static_cast<size_t>(i) * dos_sector_bytes;
        unit_seek(unit, cylinder);
        bool moved = write ? controller_write_run(unit, head, id, static_cast<int>(run),
                                                  DENSITY_MFM, data, dos_sector_bytes)
                           : controller_read_run(unit, head, id, static_cast<int>(run), DENSITY_MFM,
                                                 data, dos_sector_bytes);
        if (!moved) {
            for (uint32_t k = 0; k < run; ++k) {
                id[2] = static_cast<uint8_t>(sector % per_track + 1 + k);
                AttemptStatus status =
                    move_one_sector(unit, head, id, data + k * dos_sector_bytes, write);
                if (!attempt_ok(status)) {
                    return make_word(pcat_status(status), dos_error_code(pcat_status(status)));
                }
            }
        }
        i += run;
    }
    return 0;
}

void absolute_transfer(Registers& regs, bool write) {
    uint8_t drive = low_byte(regs.ax);
    uint16_t cx = regs.cx;
    bool packet = cx == packet_form;
    Transfer transfer;
    uint16_t failure = 0;
    if (packet && machine_dos_version() < 4) {
        failure = make_word(at_status_bad_command, dos_error_general);
    } else if (packet) {
        const uint8_t* fields = far_pointer(regs.ds, regs.bx);
        if (fields == nullptr) {
            failure = make_word(at_status_bad_command, dos_error_general);
        } else {
            transfer.start =
                static_cast<uint32_t>(le16(fields)) | static_cast<uint32_t>(le16(fields + 2)) << 16;
            transfer.count = le16(fields + 4);
            transfer.buffer = far_pointer(le16(fields + 8), le16(fields + 6));
        }
    } else {
        transfer.start = regs.dx;
        transfer.count = cx;
        transfer.buffer = far_pointer(regs.ds, regs.bx);
    }
    if (failure == 0) {
        failure = move_sectors(drive, transfer, write);
    }
    regs.carry = failure != 0;
    if (failure != 0) {
        regs.ax = failure;
    }
    if (!trace_enabled()) {
        return;
    }
    char result[24] = "cf=0";
    if (failure != 0) {
        std::snprintf(result, sizeof result, "cf=1 ax=%04x", failure);
    }
    if (packet) {
        trace_line("int %02x al=%02x cx=ffff start=%08x count=%04x -> %s", write ? 0x26 : 0x25,
                   drive, transfer.start, transfer.count, result);
    } else {
        trace_line("int %02x al=%02x cx=%04x dx=%04x -> %s", write ? 0x26 : 0x25, drive, cx,
                   regs.dx, result);
    }
}

// INT 21h AX = 4408h, BL 0 the current drive, 1 A, ...: every drive of the machine holds a
// removable medium (AX = 0000h); a letter DOS knows no drive for fails with 0Fh, invalid drive.
void removable_medium(Registers& regs) {
    uint8_t asked = low_byte(regs.bx);
    int drive = asked == 0 ? machine_current_drive() : asked - 1;
    bool known = machine_drive_unit(drive) >= 0;
    regs.carry = !known;
    regs.ax = known ? 0x0000 : dos_error_invalid_drive;
    trace_line("int 21 ax=4408 bl=%02x -> ax=%04x cf=%d", asked, regs.ax, regs.carry ? 1 : 0);
}

} // namespace

void dos_function_service(Registers& regs) {
    uint8_t function = high_byte(regs.ax);
    switch (function) {
    case 0x19: // get current drive
        set_low_byte(regs.ax, static_cast<uint8_t>(machine_current_drive()));
        trace_line("int 21 ah=19 -> al=%02x", low_byte(regs.ax));
        break;
    case 0x30: // get version: AL major, AH minor, no OEM number or serial
        regs.ax = make_word(0, static_cast<uint8_t>(machine_dos_version()));
        regs.bx = 0;
        regs.cx = 0;
        trace_line("int 21 ah=30 -> al=%02x", low_byte(regs.ax));
        break;
    case 0x32: { // get drive parameter block: DL 0 the current drive, 1 A, ...
        uint8_t asked = low_byte(regs.dx);
        int drive = asked == 0 ? machine_current_drive() : asked - 1;
        const uint8_t* block = dos_parameter_block(drive);
        if (block == nullptr) {
            set_low_byte(regs.ax, 0xFF);
        } else {
            FarAddress address = far_address(block);
            set_low_byte(regs.ax, 0x00);
            regs.ds = address.segment;
            regs.bx = address.offset;
        }
        trace_line("int 21 ah=32 dl=%02x -> al=%02x", asked, low_byte(regs.ax));
        break;
    }
    case 0x44: // IOCTL
        if (low_byte(regs.ax) == 0x08) {
            removable_medium(regs);
            break;
        }
        [[fallthrough]];
    default: // a function this DOS does not have
        set_low_byte(regs.ax, 0x00);
        trace_line("int 21 ah=%02x -> al=00", function);
        break;
    }
}

void dos_absolute_read(Registers& regs) { absolute_transfer(regs, false); }

void dos_absolute_write(Registers& regs) { absolute_transfer(regs, true); }
