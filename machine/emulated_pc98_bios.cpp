// The PC-98 DISK-BIOS (INT 1Bh) for the floppy units: READ ID, READ DATA and WRITE DATA.
//
// AH is the command: its low nibble the function, its high nibble the mode (80h multi-track,
// 40h MFM, 20h retry, 10h seek). AL is the DA/UA: the device class in the high nibble (9xh,
// 1xh, 7xh), the unit in the low nibble. The status comes back in AH with carry set on failure;
// AH = 00h with carry clear is success. Every attempt at a sector is one controller attempt, so
// the disk's state and its faults are shared with the other services. docs/bios.md says what
// the BIOS does where its callers' contract is silent.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "machine/emulated_pc98_bios.h"

#include "host/far_memory.h"
#include "machine/controller.h"
#include "machine/interrupt_services.h"
#include "machine/trace.h"

namespace {

struct ConditionStatus {
    Condition condition;
    uint8_t status;
};

// The DISK-BIOS status of each condition; a status names the condition of its high nibble.
// clang-format off
constexpr ConditionStatus pc98_statuses[] = {
    {Condition::good,             0x00},
    {Condition::deleted_data,     0x10},
    {Condition::dma_boundary,     0x20},
    {Condition::end_of_cylinder,  0x30},
    {Condition::seek_failure,     0x40}, // equipment check
    {Condition::overrun,          0x50},
    {Condition::not_ready,        0x60},
    {Condition::write_protected,  0x70}, // not writable
    {Condition::abnormal_end,     0x80},
    {Condition::time_out,         0x90},
    {Condition::id_crc_error,     0xA0},
    {Condition::data_crc_error,   0xB0},
    {Condition::sector_not_found, 0xC0}, // no data
    {Condition::bad_cylinder,     0xD0},
    {Condition::no_id_mark,       0xE0}, // missing address mark
    {Condition::no_data_mark,     0xF0}, // missing data address mark
    {Condition::other_density,    0xE0}, // no address mark at the drive's rate
};
// clang-format on

constexpr uint8_t status_of(Condition condition) {
    for (const ConditionStatus& entry : pc98_statuses) {
        if (entry.condition == condition) {
            return entry.status;
        }
    }
    return 0x80;
}

// The statuses the BIOS gives of its own, beside those of an attempt.
constexpr uint8_t pc98_status_dma_boundary = status_of(Condition::dma_boundary); // no memory there
constexpr uint8_t pc98_status_equipment_check =
    status_of(Condition::seek_failure);                                    // no such function
constexpr uint8_t pc98_status_not_ready = status_of(Condition::not_ready); // class, empty, ejected
constexpr uint8_t pc98_status_no_sector = status_of(Condition::sector_not_found);

constexpr uint8_t function_write_data = 0x05;
constexpr uint8_t function_read_data = 0x06;
constexpr uint8_t function_read_id = 0x0A;

constexpr uint8_t mode_multi_track = 0x80;
constexpr uint8_t mode_mfm = 0x40;
constexpr uint8_t mode_retry = 0x20;
constexpr uint8_t mode_seek = 0x10;

constexpr int attempts_with_retry = 3;

// The largest length code whose sector size the controller can address (128 << 7 bytes).
constexpr uint8_t largest_length_code = 7;

// The device class of a DA/UA as a mask of unit_answers; 0 for a class that is no floppy unit.
uint8_t class_mask(uint8_t daua) {
    switch (daua & 0xF0) {
    case 0x10:
        return ANSWERS_1X;
    case 0x70:
        return ANSWERS_7X;
    case 0x90:
        return ANSWERS_9X;
    default:
        return 0;
    }
}

// The unit a DA/UA names, or -1 when it names no unit that answers through its device class.
int answering_unit(uint8_t daua) {
    int unit = daua & 0x0F;
    if (unit >= unit_count || (unit_answers(unit) & class_mask(daua)) == 0) {
        return -1;
    }
    return unit;
}

struct Pc98Request {
    uint8_t mode = 0;
    int unit = -1;
    Density density = DENSITY_MFM;
    int attempts = 1;
};

// Drive selection common to every function: the unit, the seek and the ready check.
// 0, or the status that ends the call (60h for a class the unit does not answer through, an
// empty drive or an ejected disk).
uint8_t select_unit(const Registers& regs, Pc98Request& request) {
    request.mode = high_byte(regs.ax) & 0xF0;
    request.density = (request.mode & mode_mfm) ? DENSITY_MFM : DENSITY_FM;
    request.attempts = (request.mode & mode_retry) ? attempts_with_retry : 1;
    request.unit = answering_unit(low_byte(regs.ax));
    if (request.unit < 0) {
        return pc98_status_not_ready;
    }
    if (request.mode & mode_seek) {
        unit_seek(request.unit, low_byte(regs.cx));
    }
    if (!unit_ready(request.unit)) {
        return pc98_status_not_ready;
    }
    return 0;
}

// READ ID on the track under the head. 0 with the ID in CL (C), DH (H), DL (R), CH (N), or the
// status of the last attempt.
uint8_t read_id(Registers& regs) {
    Pc98Request request;
    if (uint8_t status = select_unit(regs, request)) {
        return status;
    }
    int head = high_byte(regs.dx) & 1;
    uint8_t id[4] = {};
    AttemptStatus status;
    for (int attempt = 0; attempt < request.attempts; ++attempt) {
        status = controller_read_id(request.unit, head, request.density, id);
        if (attempt_ok(status)) {
            set_low_byte(regs.cx, id[0]);
            set_high_byte(regs.dx, id[1]);
            set_low_byte(regs.dx, id[2]);
            set_high_byte(regs.cx, id[3]);
            return 0;
        }
    }
    return pc98_status(status) != 0 ? pc98_status(status) : pc98_status_not_ready;
}

// One sector of a transfer, with the retries the mode allows. 0, or the status of the last
// attempt. A read moves the sector's data (damaged data too) into buffer on every attempt.
uint8_t transfer_sector(bool write, const Pc98Request& request, int head, const uint8_t id[4],
                        uint8_t* buffer, size_t bytes) {
    AttemptStatus status;
    for (int attempt = 0; attempt < request.attempts; ++attempt) {
        if (write) {
            status =
                controller_write_sector(request.unit, head, id, request.density, buffer, bytes);
        } else {
            size_t moved = 0;
            status = controller_read_sector(request.unit, head, id, request.density, buffer, bytes,
                                            &moved);
        }
        if (attempt_ok(status)) {
            return 0;
        }
    }
    return pc98_status(status) != 0 ? pc98_status(status) : pc98_status_no_sector;
}

// READ DATA or WRITE DATA: sectors R, R + 1, ... of 128 << N bytes each, until BX bytes have
// moved; the last sector may be moved in part. Stops at the first sector that fails. With the
// multi-track bit, a transfer that starts on head 0 goes on with sector 1 of head 1 after the
// last sector recorded on head 0's track. 0, or the status of the failing sector.
uint8_t transfer(bool write, Registers& regs) {
    Pc98Request request;
    uint8_t length_code = high_byte(regs.cx);
    size_t total = regs.bx;
    uint8_t* buffer = far_pointer(regs.es, regs.bp);
    if (buffer == nullptr && total > 0) {
        return pc98_status_dma_boundary;
    }
    if (uint8_t status = select_unit(regs, request)) {
        return status;
    }
    size_t sector_bytes = size_t{128} << std::min(length_code, largest_length_code);
    uint8_t cylinder = low_byte(regs.cx);
    int id_head = high_byte(regs.dx);
    int sector = low_byte(regs.dx);
    int last_on_head0 = (request.mode & mode_multi_track) && (id_head & 1) == 0
                            ? controller_track_last_sector(request.unit, 0, request.density)
                            : -1;
    size_t done = 0;
    int one_by_one_until = 0; // after a run that failed, its sectors go one at a time
    while (done < total) {
        if (last_on_head0 > 0 && (id_head & 1) == 0 && sector > last_on_head0) {
            id_head |= 1;
            sector = 1;
            one_by_one_until = 0;
        }
        if (sector > 0xFF) {
            return pc98_status_no_sector;
        }
        uint8_t id[4] = {cylinder, static_cast<uint8_t>(id_head), static_cast<uint8_t>(sector),
                         length_code};
        if (sector >= one_by_one_until) {
            // The whole sectors left on this head, in one host call where they can go so.
            int run = static_cast<int>((total - done) / sector_bytes);
            if (last_on_head0 > 0 && (id_head & 1) == 0) {
                run = std::min(run, last_on_head0 - sector + 1);
            }
            run = std::min(run, max_run_sectors);
            if (run > 0) {
                bool whole =
                    write ? controller_write_run(request.unit, id_head & 1, id, run,
                                                 request.density, buffer + done, sector_bytes)
                          : controller_read_run(request.unit, id_head & 1, id, run, request.density,
                                                buffer + done, sector_bytes);
                if (whole) {
                    done += static_cast<size_t>(run) * sector_bytes;
                    sector += run;
                    continue;
                }
                one_by_one_until = sector + run;
            }
        }
        size_t bytes = std::min(total - done, sector_bytes);
        uint8_t status = transfer_sector(write, request, id_head & 1, id, buffer + done, bytes);
        if (status != 0) {
            return status;
        }
        done += bytes;
        ++sector;
    }
    return 0;
}

void trace_call(const Registers& in, const Registers& out) {
    uint8_t function = high_byte(in.ax) & 0x0F;
    uint8_t status = high_byte(out.ax);
    if (function == function_read_id) {
        if (out.carry) {
            trace_line("int 1b ah=%02x al=%02x cl=%02x dh=%02x -> ah=%02x cf=1", high_byte(in.ax),
                       low_byte(in.ax), low_byte(in.cx), high_byte(in.dx), status);
        } else {
            trace_line("int 1b ah=%02x al=%02x cl=%02x dh=%02x -> ah=%02x cf=0 ch=%02x cl=%02x "
                       "dh=%02x dl=%02x",
                       high_byte(in.ax), low_byte(in.ax), low_byte(in.cx), high_byte(in.dx), status,
                       high_byte(out.cx), low_byte(out.cx), high_byte(out.dx), low_byte(out.dx));
        }
    } else if (function == function_read_data || function == function_write_data) {
        trace_line("int 1b ah=%02x al=%02x bx=%04x ch=%02x cl=%02x dh=%02x dl=%02x -> ah=%02x "
                   "cf=%d",
                   high_byte(in.ax), low_byte(in.ax), in.bx, high_byte(in.cx), low_byte(in.cx),
                   high_byte(in.dx), low_byte(in.dx), status, out.carry ? 1 : 0);
    } else {
        trace_line("int 1b ah=%02x al=%02x -> ah=%02x cf=%d", high_byte(in.ax), low_byte(in.ax),
                   status, out.carry ? 1 : 0);
    }
}

} // namespace

uint8_t pc98_status(AttemptStatus status) {
    return status.pc98 != 0 ? status.pc98 : status_of(status.condition);
}

Condition pc98_condition(uint8_t status) {
    for (const ConditionStatus& entry : pc98_statuses) {
        if (entry.status == (status & 0xF0)) {
            return entry.condition;
        }
    }
    return Condition::abnormal_end;
}

AttemptStatus pc98_given_status(uint8_t status) { return {pc98_condition(status), status, 0}; }

void pc98_disk_service(Registers& regs) {
    const Registers in = regs;
    uint8_t status = pc98_status_equipment_check;
    switch (high_byte(regs.ax) & 0x0F) {
    case function_read_id: // READ ID
        status = read_id(regs);
        break;
    case function_read_data: // READ DATA
        status = transfer(false, regs);
        break;
    case function_write_data: // WRITE DATA
        status = transfer(true, regs);
        break;
    default:
        // A function this machine does not carry: the BIOS refuses it as an equipment check.
        break;
    }
    set_high_byte(regs.ax, status);
    regs.carry = status != 0;
    if (trace_enabled()) {
        trace_call(in, regs);
    }
}
