#pragma once
// The machine in force: its DOS settings, drive letters, floppy units and the disks in them.
// One process-wide record, filled by the description loader (or as the host machine) and read
// by the controller, the DOS services and the machine state queries.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "machine/controller.h"
#include "machine/machine_state.h"

// One sector as recorded on a track: its own ID field, how it was recorded, and where its data
// lives in the disk file.
struct SectorRecord {
    uint8_t id[4] = {};            // C, H, R, N
    Density density = DENSITY_MFM; // the density the sector is recorded in
    bool deleted = false;          // deleted data mark
    uint8_t status = 0;            // DISK-BIOS status that every read reports (D88); 0 good
    uint64_t data_offset = 0;      // offset of its data in the disk file
    uint32_t stored_bytes = 0;     // bytes of data the file holds for it
    uint64_t header_offset = 0;    // offset of its D88 sector header (D88 only)
    uint8_t d88_header[16] = {};   // that header as the file holds it (D88 only)
};

// One side of one cylinder.
struct TrackRecord {
    std::vector<SectorRecord> sectors; // in the order they pass under the head
};

// Number of track slots of a disk: cylinder * 2 + head, up to 82 cylinders of a D88 and the
// 255 cylinders a raw geometry may give.
constexpr int max_cylinders = 255;

enum DiskKind : uint8_t { DISK_RAW = 0, DISK_D88 = 1, DISK_DEVICE = 2 };

// A geometry given by the description for a raw image or device; all 0 when not given.
struct RawGeometry {
    int cylinders = 0;
    int heads = 0;
    int sectors = 0;
};

// A disk that can be put into a unit: a raw sector image, a D88 image or a host block device.
struct DiskImage {
    std::string path;         // as the description names it, resolved to the host
    uint64_t file_device = 0; // the file's identity, so that a file named twice is one disk
    uint64_t file_inode = 0;
    DiskKind kind = DISK_RAW;
    int fd = -1;                   // open on the file; -1 after disk_close
    bool writable = false;         // fd is open for writing
    bool header_protected = false; // D88 write-protect flag
    bool two_hd = false;           // a 2HD disk (D88 media type 20h, or a raw 1,474,560-byte image)
    // Logical layout, for DOS: sectors are numbered (cylinder * heads + head) * sectors + R - 1.
    int cylinders = 0;
    int heads = 0;
    int sectors_per_track = 0;
    std::vector<TrackRecord> tracks; // index cylinder * 2 + head
    // A disk of a `next` list is checked when the description loads, then put away (closed,
    // its layout dropped) until it is swapped in; loaded is false while it is put away.
    bool loaded = false;
    // A block device is laid out anew each time it is opened (after a disk change, the disk in
    // the drive may be another): the geometry the description gave, the device's size and
    // logical block, whether it is read and written directly, and why it could not be opened.
    RawGeometry geometry;
    uint64_t device_bytes = 0;
    uint32_t block_bytes = 512;
    bool direct = false;
    int open_error = 0;             // errno of the last failed open; 0 when open or not yet tried
    std::string open_problem;       // that failure in words, for the one line that tells it
    bool open_problem_told = false; // the line has been printed since the last change of state
};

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
    int head_cylinder = 0;
    std::vector<FaultRule> faults;
    std::map<uint32_t, int> attempts; // attempts per (cylinder, head, sector, op)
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
    std::vector<DiskImage> disks;
};

extern Machine machine;

// Closes every file a machine record holds open (its disks and its trace).
void machine_close_files(Machine& record);

// Makes `record` the machine in force, closing the files of the one it replaces.
void machine_install(Machine&& record);

// Makes the empty machine the one in force: no units, no drive letters, DOS 6, current drive
// A, no PC-98 extension, no memory limit, no trace.
void machine_reset();

// The disk in a unit's drive that has not been ejected, or nullptr.
DiskImage* unit_disk(int unit);

// True when the disk (an index into record.disks) is in the drive of some unit of the record.
bool disk_in_a_drive(const Machine& record, int disk);
