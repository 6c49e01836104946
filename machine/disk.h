#pragma once
// A disk that can be put into a unit, whatever holds it (a raw sector image, a D88 image, a host
// block device): the sectors its tracks record, and the operations each kind of disk carries out
// in its own way. The controller and the services use a disk through this interface alone; each
// kind lives in its own file, and disk_kinds.h lists them.
//
// Every operation that can fail gives 0, or the host's error number (errno) as its value.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/floppy_terms.h"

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

// What a disk is opened for: a drive of the run; a check of a disk that waits in a `next` list
// (put away afterwards); or only a look, which opens no block device.
enum DiskUse : unsigned char { DISK_USE, DISK_CHECK, DISK_LOOK };

// What a look at a disk sees, without taking its drive (disk_look).
struct DiskLook {
    bool usable = true; // a disk is there and can be used, as far as can be seen
    std::string state;  // that state in words ("a disk in the drive", "no disk in the drive",
                        // "in use (...)"); empty when there is nothing to tell (an image file)
};

// Number of track slots of a disk: cylinder * 2 + head, up to 82 cylinders of a D88 and the
// 255 cylinders a raw geometry may give.
constexpr int max_cylinders = 255;

// A geometry given by the description for a raw image or device; all 0 when not given.
struct RawGeometry {
    int cylinders = 0;
    int heads = 0;
    int sectors = 0;
};

// How a flux board's drive hangs on the board's cable, as the description gives it.
struct BoardWiring {
    bool shugart = false; // the Shugart bus, else the IBM PC bus
    int drive = 0;        // the drive on the bus: 0 or 1 on the IBM PC bus, 0 to 2 on Shugart
};

// The size of a sector's data field: 128 << N, or what the file stores for N above 7.
size_t sector_size(const SectorRecord& sector);

class Disk {
  public:
    virtual ~Disk() = default;

    // True when the drive holds this disk now and an attempt can be made on it: a kind opens or
    // lays out what it needs first. When it cannot be used, the one line that says why has been
    // printed on the standard error stream (once until its state changes).
    virtual bool ready() = 0;

    // Moves `bytes` bytes between the disk file at `offset` and buffer. 0, or the errno.
    virtual int read_at(uint64_t offset, uint8_t* buffer, size_t bytes) = 0;
    virtual int write_at(uint64_t offset, const uint8_t* buffer, size_t bytes) = 0;

    // Moves the data of a run of sectors (run_is_contiguous) between the disk and buffer, the
    // sectors one after another in buffer, with one host call. 0, or the errno.
    virtual int move_run(SectorRecord* const sectors[], int count, uint8_t* buffer, size_t bytes,
                         bool writing) = 0;

    // Records a sound data field for a sector just written: a data CRC error, a missing data mark
    // or a deleted mark is gone, in the record and wherever the kind keeps it. 0, or the errno.
    virtual int mark_sound(SectorRecord& sector);

    // The status of an attempt whose host read or write failed with `error`: the host's own
    // failure, unless the kind gives the error a meaning for the drive.
    virtual AttemptStatus failure_status(int error, bool writing);

    // The operator may have changed the disk in the drive (a prompt has been answered).
    virtual void disk_changed() {}

    // Puts the disk away while it is in no drive, so that a long list of disks costs nothing:
    // its file is closed and its layout dropped; path, geometry and identity stay.
    virtual void put_away() = 0;

    // Closes the disk's file.
    virtual void close() = 0;

    // True when writing the named file would change this disk: the name leads, through any link,
    // to the disk's own file, or to one the kind takes as part of the disk (a stream of a KryoFlux
    // set, even one not made yet). Asked before a command writes a file, while the disk may be
    // put away.
    virtual bool holds_file(const char* name) const;

    // The kind's own words for a listing of the drives: "raw image, 9 sectors a track", "D88
    // image", "block device, 720 KiB" (what is known of the disk: a device's size after look).
    virtual std::string describe() const = 0;

    // Looks at the disk as it is now without taking its drive: nothing is held open afterwards,
    // and nothing is written. A kind that can tell whether its disk may be written sets writable.
    virtual DiskLook look() = 0;

    // The track of a cylinder and head as the disk records it, or nullptr where it has none. A
    // kind that learns its tracks as they are used (a flux capture decodes each at its first
    // read) overrides it; the others hold every track in `tracks`.
    virtual TrackRecord* track(int cylinder, int head);

    // An attempt begins on a track, to read it or to write it: the head finds the cylinder and
    // the track is there. Good, or the attempt's status: a seek failure where the disk has no
    // such cylinder (a flux capture that holds no track of it), not ready where the drive finds
    // no disk (a flux board that sees no index). A kind that reads its tracks live reads the
    // track here.
    virtual AttemptStatus find_track(int cylinder, int head, bool writing);

    // The attempt on this track failed: a kind that reads its tracks live reads it again at the
    // next attempt, as a drive gives each retry a fresh revolution.
    virtual void attempt_failed(int cylinder, int head) {
        (void)cylinder;
        (void)head;
    }

    // Keeps the flux of every track read from now on in an SCP file made at `name`, for a disk
    // read live from a flux board. 0; 1 when the disk is no such disk; -1 when the file cannot
    // be made (file_open_failure says why).
    virtual int keep_flux(const char* name) {
        (void)name;
        return 1;
    }

    // Ends keep_flux: the file written whole and on the storage device. 0 (also when nothing is
    // kept), or -1 with reason, the system's words.
    virtual int end_keeping_flux(std::string& reason) {
        (void)reason;
        return 0;
    }

    // The bytes a disk file holds between the data of two sectors that follow one another.
    virtual uint64_t bytes_between_sectors() const { return 0; }

    // Copies the first `bytes` bytes of a sector's data (at most its size; beyond what the file
    // stores it reads as zero) into buffer; *moved gets the count. 0, or the errno.
    int read_sector(const SectorRecord& sector, uint8_t* buffer, size_t bytes, size_t* moved);

    // Writes the first `bytes` bytes of a sector's data into the disk file at once (what lies
    // beyond what the file stores for the sector is dropped). 0, or the errno.
    int write_sector(const SectorRecord& sector, const uint8_t* buffer, size_t bytes);

    // True when one host call can move these sectors whole: each holds exactly `bytes` bytes, and
    // they follow one another in the disk file.
    bool run_is_contiguous(SectorRecord* const sectors[], int count, size_t bytes) const;

    // Prints "quillet: NAME" and text as the one line that says why the disk cannot be used now,
    // unless it has been printed since the disk's state last changed.
    void tell_problem_once(const std::string& text);

    // Prints "quillet: NAME" and text as a line of its own, whatever has been told before.
    void tell_line(const std::string& text);

    std::string path;         // as the description names it, resolved to the host
    uint64_t file_device = 0; // the file's identity, so that a file named twice is one disk
    uint64_t file_inode = 0;
    RawGeometry geometry;          // the geometry the description gave, for a raw image or device
    BoardWiring wiring;            // the description's bus and drive, for a flux board
    bool writable = false;         // the file or device is open for writing
    bool header_protected = false; // the disk itself says it is write protected (D88 flag)
    bool two_hd = false;           // a 2HD disk (D88 media type 20h, or a raw 1,474,560-byte image)
    // Logical layout, for DOS: sectors are numbered (cylinder * heads + head) * sectors + R - 1.
    int cylinders = 0;
    int heads = 0;
    int sectors_per_track = 0;
    std::vector<TrackRecord> tracks; // index cylinder * 2 + head
    // A disk put away that opens again, as it is found then, at its next use (machine.cpp).
    bool reopen_when_used = false;
    bool problem_told = false; // the line of tell_problem_once has been printed
};
