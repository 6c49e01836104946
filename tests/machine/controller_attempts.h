#pragma once
// One attempt on unit 0 through the machine's controller, seeking first, with what each BIOS
// would report for it: the tests of disks by their format read sectors and IDs so.

#include <cstdint>
#include <string>

#include "machine/bios/controller.h"
#include "machine/bios/emulated_pcat_bios.h"
#include "machine/disks/pc98_statuses.h"

struct Attempt {
    uint8_t pc98 = 0; // the PC-98 DISK-BIOS status
    uint8_t at = 0;   // the PC/AT BIOS status
    std::string data; // what a sector read moved
};

// Reads the 512-byte sector R of a cylinder and head, its ID naming them.
inline Attempt read_sector(int cylinder, int head, int record) {
    unit_seek(0, cylinder);
    uint8_t id[4] = {static_cast<uint8_t>(cylinder), static_cast<uint8_t>(head),
                     static_cast<uint8_t>(record), 2};
    std::string buffer(512, '\0');
    size_t moved = 0;
    AttemptStatus status = controller_read_sector(
        0, head, id, DENSITY_MFM, reinterpret_cast<uint8_t*>(buffer.data()), 512, &moved);
    buffer.resize(moved);
    return {pc98_status(status), pcat_status(status), buffer};
}

// Reads the next ID of a cylinder and head into id.
inline Attempt read_id(int cylinder, int head, uint8_t id[4]) {
    unit_seek(0, cylinder);
    AttemptStatus status = controller_read_id(0, head, DENSITY_MFM, id);
    return {pc98_status(status), pcat_status(status), {}};
}
