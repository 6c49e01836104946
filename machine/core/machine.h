#pragma once
// The machine in force: its DOS settings, drive letters, floppy units and the disks in them.
// One process-wide record, filled by the description loader (or as the host machine) and read
// by the controller, the DOS services and the machine state queries.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "machine/core/machine_state.h"
#include "machine/disks/disk.h"
#include "machine/disks/floppy_terms.h"

enum FaultOp : uint8_t { FAULT_READ = 0, FAULT_WRITE = 1, FAULT_ID = 2 };

struct FaultRule {
    int cylinder = 0;
    int head = 0;
    int sector = -1; // R; -1 for every sector of the track
    FaultOp op = FAULT_READ;
    AttemptStatus status;
    int times = -1; // attempts that fail; -1 for every attempt
};

struct UnitState {
    bool described = false;
    std::vector<int> disks;      // the disk first (when there is one), then the next ones, as
                                 // indices into the machine's disks
    int disk_index = -1;         // the disk in the drive, index into disks; -1 for none
    bool has_first_disk = false; // disks[0] is the `disk` key's (else all are `next` disks)
    int write_protected = -1;    // the description's write_protected: -1 unset, 0 or 1
    uint8_t answers = 0;         // ANSWERS_* mask from the description; 0 when unset
    bool answers_given = false;
    bool eject_given = false;
    int eject_cylinder = 0;
    int eject_head = 0;
    bool ejected = false; // the eject point has been reached
    int swaps = 0;        // prompts at which the operator has changed disks
    int step = 1;         // the drive's tracks a cylinder (the description's step, 1 or 2)
    int head_cylinder = 0;
    std::vector<FaultRule> faults;
    std::map<uint32_t, int> attempts; // attempts per (cylinder, head, sector, op)
    // Per track (cylinder * 2 + head): its last attempt failed, so the next is a retry, for
    // which a disk that reads again reads the track afresh.
    std::vector<bool> retry_tracks;
};

// What the drive table holds for a unit unless the description says otherwise: device class
// 9xh with the unit number.
constexpr uint8_t default_daua(int unit) { return static_cast<uint8_t>(0x90 + unit); }

struct DriveLetter {
    int unit = -1;    // -1: DOS knows no such drive
    uint8_t daua = 0; // what the drive table holds for it
};

struct Machine {
    std::string trace_path; // empty: no trace
    int trace_fd = -1;
    int dos_version = 6;
    int current_drive = 0;
    bool pc98 = false;
    long long memory_limit = -1; // -1: no limit
    DriveLetter drives[drive_letter_count];
    UnitState units[unit_count];
    // Every disk file named, once: a file named by two units, or twice in one unit's list, is
    // one disk, so a write through one name is read back through the other.
    std::vector<std::unique_ptr<Disk>> disks;
};

extern Machine machine;

// Closes every file a machine record holds open (its disks and its trace).
void machine_close_files(Machine& record);

// Makes `record` the machine in force, closing the files of the one it replaces.
void machine_install(Machine&& record);

// Makes the empty machine the one in force: no units, no drive letters, DOS 6, current drive
// A, no PC-98 extension, no memory limit, no trace.
void machine_reset();

// The disk in a unit's drive that has not been ejected, ready for an attempt (a disk put away is
// opened again first, as it is found now); nullptr when the drive is empty or its disk cannot be
// used now (the line that says why has been printed).
Disk* unit_disk(int unit);

// True when the disk (an index into record.disks) is in the drive of some unit of the record.
bool disk_in_a_drive(const Machine& record, int disk);
