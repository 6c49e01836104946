// The PC/AT BIOS disk services (INT 13h) for the floppy units: read sectors (AH = 02h) and
// write sectors (AH = 03h).
//
// AL is the sector count, CH the cylinder, CL the first sector (its two top bits are the top
// bits of a 10-bit cylinder, as the BIOS defines them), DH the head, DL the drive (drive n is
// unit n) and ES:BX the buffer. Only 512-byte sectors recorded in MFM (N = 2) are found. The
// BIOS seeks to the cylinder itself and makes one attempt per sector, with no retry of its own.
// The status comes back in AH with carry set on failure, and AL gives the number of sectors
// that moved in full. docs/bios.md says what the BIOS does where its callers' contract is
// silent.

#include <cstddef>
#include <cstdint>

#include "machine/emulated_pcat_bios.h"

#include "host/far_memory.h"
#include "machine/controller.h"
#include "machine/interrupt_services.h"
#include "machine/trace.h"

namespace {

struct ConditionStatus {
    Condition condition;
    uint8_t status;
};

// The INT 13h status of each condition. Several conditions share a status; a status names the
// condition of its first row (and abnormal end when it has none).
// clang-format off
constexpr ConditionStatus pcat_statuses[] = {
    {Condition::good,             0x00},
    {Condition::deleted_data,     0x00}, // read as good
    {Condition::no_id_mark,       0x02}, // address mark not found
    {Condition::no_data_mark,     0x02},
    {Condition::write_protected,  0x03},
    {Condition::sector_not_found, 0x04},
    {Condition::end_of_cylinder,  0x04},
    {Condition::overrun,          0x08}, // DMA overrun
    {Condition::dma_boundary,     0x09},
    {Condition::data_crc_error,   0x10},
    {Condition::id_crc_error,     0x10},
    {Condition::abnormal_end,     0x20}, // controller failure
    {Condition::seek_failure,     0x40},
    {Condition::bad_cylinder,     0x40},
    {Condition::other_density,    0x0C}, // media type not found
    {Condition::not_ready,        0x80}, // time out
    {Condition::time_out,         0x80},
};
// clang-format on

constexpr uint8_t function_read_sectors = 0x02;
constexpr uint8_t function_write_sectors = 0x03;

constexpr uint8_t sector_length_code = 2;
constexpr size_t sector_bytes = 512;

// Read or write sectors: CL, CL + 1, ... of the cylinder and head, AL of them. 0, or the status
// of the sector that failed; *moved gets the number of sectors moved before it.
uint8_t transfer(bool write, const Registers& regs, int* moved) {
    *moved = 0;
    int count = low_byte(regs.ax);
    int cylinder = high_byte(regs.cx) | ((low_byte(regs.cx) & 0xC0) << 2);
    int sector = low_byte(regs.cx) & 0x3F;
    int id_head = high_byte(regs.dx);
    int unit = low_byte(regs.dx);
    if (count == 0) {
        return at_status_bad_command;
    }
    uint8_t* buffer = far_pointer(regs.es, regs.bx);
    if (buffer == nullptr) {
        return at_status_dma_boundary;
    }
    if (unit >= unit_count) {
        return at_status_time_out;
    }
    unit_seek(unit, cylinder);
    if (!unit_ready(unit)) {
        return at_status_time_out;
    }
    // The whole count in one host call where it can go so; else sector by sector, which stops
    // at the first that fails.
    if (cylinder <= 0xFF) {
        uint8_t first_id[4] = {static_cast<uint8_t>(cylinder), static_cast<uint8_t>(id_head),
                               static_cast<uint8_t>(sector), sector_length_code};
        bool whole = write ? controller_write_run(unit, id_head & 1, first_id, count, DENSITY_MFM,
                                                  buffer, sector_bytes)
                           : controller_read_run(unit, id_head & 1, first_id, count, DENSITY_MFM,
                                                 buffer, sector_bytes);
        if (whole) {
            *moved = count;
            return 0;
        }
    }
    for (int i = 0; i < count; ++i, ++sector) {
        // A cylinder or sector number past what an ID field holds is on no track.
        if (cylinder > 0xFF || sector > 0xFF) {
            return at_status_sector_missing;
        }
        uint8_t id[4] = {static_cast<uint8_t>(cylinder), static_cast<uint8_t>(id_head),
                         static_cast<uint8_t>(sector), sector_length_code};
        uint8_t* slot = buffer + static_cast<size_t>(i) * sector_bytes;
        AttemptStatus status;
        if (write) {
            status =
                controller_write_sector(unit, id_head & 1, id, DENSITY_MFM, slot, sector_bytes);
        } else {
            size_t bytes_moved = 0;
            status = controller_read_sector(unit, id_head & 1, id, DENSITY_MFM, slot, sector_bytes,
                                            &bytes_moved);
        }
        if (!attempt_ok(status)) {
            return pcat_status(status) != 0 ? pcat_status(status) : at_status_sector_missing;
        }
        ++*moved;
    }
    return 0;
}

} // namespace

uint8_t pcat_status(AttemptStatus status) {
    if (status.at != 0) {
        return status.at;
    }
    for (const ConditionStatus& entry : pcat_statuses) {
        if (entry.condition == status.condition) {
            return entry.status;
        }
    }
    return 0x20;
}

Condition pcat_condition(uint8_t status) {
    for (const ConditionStatus& entry : pcat_statuses) {
        if (status != 0 && entry.status == status) {
            return entry.condition;
        }
    }
    return status == 0 ? Condition::good : Condition::abnormal_end;
}

AttemptStatus pcat_given_status(uint8_t status) { return {pcat_condition(status), 0, status}; }

void pcat_disk_service(Registers& regs) {
    const Registers in = regs;
    uint8_t status = at_status_bad_command;
    int moved = 0;
    switch (high_byte(regs.ax)) {
    case function_read_sectors: // read sectors
        status = transfer(false, regs, &moved);
        set_low_byte(regs.ax, static_cast<uint8_t>(moved));
        break;
    case function_write_sectors: // write sectors
        status = transfer(true, regs, &moved);
        set_low_byte(regs.ax, static_cast<uint8_t>(moved));
        break;
    default:
        // A function this machine does not carry.
        break;
    }
    set_high_byte(regs.ax, status);
    regs.carry = status != 0;
    if (trace_enabled()) {
        trace_line("int 13 ah=%02x al=%02x ch=%02x cl=%02x dh=%02x dl=%02x -> ah=%02x cf=%d",
                   high_byte(in.ax), low_byte(in.ax), high_byte(in.cx), low_byte(in.cx),
                   high_byte(in.dx), low_byte(in.dx), status, regs.carry ? 1 : 0);
    }
}
