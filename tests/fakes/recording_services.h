#pragma once
// A recording stand-in for the machine's services (platform/services.h): every interrupt and
// console call is logged with its registers, and DOS answers from a small in-memory setting
// (version, current drive, drive parameter blocks, one disk of 512-byte sectors).

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/registers.h"

struct ServiceCall {
    std::string what;            // "int 21", "int 25", "int 26", "discard keys", "wait key"
    Registers in;                // the registers as the caller passed them
    Registers out;               // as the service left them
    std::vector<uint8_t> packet; // INT 25h/26h with CX = FFFFh: the 10 bytes at DS:BX
};

struct FakeDos {
    uint8_t version = 6;                         // AL of INT 21h function 30h
    uint8_t current_drive = 0;                   // 0-based, INT 21h function 19h
    std::map<int, std::array<uint8_t, 32>> dpbs; // by drive number, 1 = A
    std::vector<uint8_t> disk;                   // sectors of every drive, in logical order
    bool transfers_fail = false;                 // INT 25h/26h return with carry set
};

extern FakeDos fake_dos;
extern std::vector<ServiceCall> service_calls;

// Forgets every call and puts the DOS setting back to version 6, drive A current, no drives.
void reset_fake_services();

// A drive parameter block with the two fields the medium check reads.
std::array<uint8_t, 32> make_dpb(uint16_t bytes_per_sector, uint16_t first_data_sector);
