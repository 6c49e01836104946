#pragma once
// A disk that can be put into a unit, whatever holds it (a raw sector image, a D88 image, a host
// block device, a flux capture or board): each track as a read of it finds it, in one record
// for every kind, and the operations each kind of disk carries out in its own way. The
// controller and the services use a disk through this interface alone; each kind lives in its
// own file, and disk_open.cpp lists them.
//
// Every operation that can fail gives 0, or the host's error number (errno) as its value.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "machine/disks/floppy_terms.h"

// One sector as a read of its track found it, in the machine's own words: its ID, how it was
// recorded, what its fields' CRCs and marks gave, and its data. Every kind of disk gives its
// sectors so (a kind's own fields, such as a D88 image's status byte, are turned into these
// where the kind reads them).
struct SectorRecord {
    uint8_t id[4] = {};                  // C, H, R, N
    Density density = DENSITY_MFM;       // the density the sector is recorded in
    bool id_crc_error = false;           // its ID field's CRC does not check
    bool data_crc_error = false;         // its data field's CRC does not check
    bool deleted = false;                // its data mark is the deleted one (it reads as good)
    bool no_data_mark = false;           // no data field follows its ID
    Condition failure = Condition::good; // what every read of it gives beside these: a condition
                                         // an image records for it (a D88 may record any the
                                         // DISK-BIOS names), or a drive's read that failed
    int copies_agreed = 1;     // of the copies a source's revolutions gave, those whose data
                               // is its data (1 where a read gives one copy)
    std::vector<uint8_t> data; // 128 << N bytes (for N above 7, what the disk holds); none
                               // where no data came (no data mark, a read that failed)
};

// One side of one cylinder as a read found it.
struct TrackRecord {
    std::vector<SectorRecord> sectors; // in the order they pass under the head
};

// The size of a sector's data field: 128 << N, or the data held for N above 7.
size_t sector_size(const SectorRecord& sector);

// The condition a read of the sector reports (good for a sound one, a deleted one too).
Condition read_condition(const SectorRecord& sector);

// True when a write may lay down the sector's data field anew: nothing but its data field is
// unsound (a data CRC error, no data mark, a deleted mark), so its ID is found.
bool data_field_writable(const SectorRecord& sector);

// True when the sector reads as it is, whole and sound, with no deleted mark: one that may go in
// a run moved in one host call.
bool sector_sound(const SectorRecord& sector);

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
    int patience = 1;     // the board's time limits are this many times their own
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

    // Reads the track of a cylinder and head from the disk into track: its sectors in the order
    // the track holds them, each with its data; no sectors where the disk records no such
    // track. Good; or the attempt's status: a seek failure where the disk has no such cylinder
    // (a flux capture that holds no track of it), not ready where the drive finds no disk.
    virtual AttemptStatus read_track(int cylinder, int head, TrackRecord& track) = 0;

    // True for a kind whose every read is a fresh one from a disk in a drive (a block device, a
    // flux board): a read again may give what an earlier one could not, as a drive gives every
    // retry a fresh revolution.
    virtual bool reads_again() const { return false; }

    // Writes sectors of a track, whose record (as the disk gives it, with the new data in the
    // first `bytes` bytes of each sector written) is track: the sectors which[0 .. count), indices
    // into track.sectors, each with a sound data field. 0, or the errno.
    virtual int write_sectors(int cylinder, int head, const TrackRecord& track, const int which[],
                              int count, size_t bytes) = 0;

    // Writes a whole track from the index as its bytes give it (bytes[i] a sync byte written with
    // a clock left out where sync[i]), gaps and fields as they stand, for a disk that writes
    // whole tracks (a flux board); the gap after the first fields_bytes bytes may be cut to the
    // drive's turn. 0; ENOTSUP for a kind that writes sectors only; or the errno (EROFS write
    // protected, ENODEV not ready, E2BIG fields longer than the drive's turn).
    virtual int write_laid_track(int cylinder, int head, const std::vector<uint8_t>& bytes,
                                 const std::vector<bool>& sync, size_t fields_bytes) {
        (void)cylinder;
        (void)head;
        (void)bytes;
        (void)sync;
        (void)fields_bytes;
        return ENOTSUP;
    }

    // Moves a run of whole sectors between the disk and buffer with one host call, the sectors
    // one after another in buffer: each part `count` sectors from first_id on its track, every
    // sector recorded in the density with its ID, sound (sector_sound) and `bytes` long (a kind
    // that moves runs through its records takes for a write any sector whose data field a write
    // lays anew, data_field_writable, which the write makes sound). True when all of them moved;
    // false when they did not, or when the run is not one such run (nothing that counts is moved
    // then, and the caller goes sector by sector).
    virtual bool move_run(const RunPart parts[], int count, Density density, uint8_t* buffer,
                          size_t bytes, bool writing) = 0;

    // The status of an attempt whose host read or write failed with `error`: the host's own
    // failure, unless the kind gives the error a meaning for the drive.
    virtual AttemptStatus failure_status(int error, bool writing);

    // The operator may have changed the disk in the drive (a prompt has been answered): a kind
    // that reads a drive drops what it read.
    virtual void disk_changed() {}

    // Puts the disk away while it is in no drive, so that a long list of disks costs nothing:
    // its file is closed and its tracks dropped; path, geometry and identity stay.
    virtual void put_away() = 0;

    // Closes the disk's file.
    virtual void close() = 0;

    // True when writing the named file would change this disk: the name leads, through any link,
    // to the disk's own file, or to one the kind takes as part of the disk (a stream of a KryoFlux
    // set, even one not made yet). Asked before a command writes a file, while the disk may be
    // put away.
    virtual bool holds_file(const char* name) const;

    // True for a kind whose tracks are a drive's tracks, which a unit's step = 2 reads every
    // other one of (a flux capture, a flux board); false where the disk holds one track a
    // cylinder whatever drive wrote it (an image of sectors, a block device).
    virtual bool takes_step() const { return false; }

    // The kind's own words for a listing of the drives: "raw image, 9 sectors a track", "D88
    // image", "block device, 720 KiB" (what is known of the disk: a device's size after look).
    virtual std::string describe() const = 0;

    // Looks at the disk as it is now without taking its drive: nothing is held open afterwards,
    // and nothing is written. A kind that can tell whether its disk may be written sets writable.
    virtual DiskLook look() = 0;

    // The track of a cylinder and head for an attempt, read from the disk at its first use and
    // kept: again after read_again, after a write (for a read, so that it reads what the disk
    // took; a write goes on from the record it wrote), and after a disk change. Good with
    // *record set, or the status of read_track.
    AttemptStatus track(int cylinder, int head, bool writing, TrackRecord** record);

    // The track as it is known without an attempt: the record kept, else one read now where the
    // kind does not read a drive; nullptr when neither.
    const TrackRecord* known_track(int cylinder, int head);

    // A retry begins on the track: a kind that reads again reads it afresh at its next use.
    void read_again(int cylinder, int head);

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

    // Writes the first `bytes` bytes of buffer as the data of sector `index` of record (the
    // track's, from track) and records the sector sound. 0, or the errno (the record is then
    // dropped, and the next use reads the track again).
    int write_sector(int cylinder, int head, TrackRecord& record, int index, const uint8_t* buffer,
                     size_t bytes);

    // Drops every track kept: the next use of each reads it again.
    void drop_tracks();

    // Drops the track kept of a cylinder and head (one written whole): its next use reads it.
    void forget_track(int cylinder, int head);

    // The same, and lets go of the memory that kept them (a disk put away or closed).
    void release_tracks();

    // Prints "quillet: NAME" and text as the one line that says why the disk cannot be used now,
    // unless it has been printed since the disk's state last changed.
    void tell_problem_once(const std::string& text);

    // Prints "quillet: NAME" and text as a line of its own, whatever has been told before.
    void tell_line(const std::string& text);

    std::string path;         // as the description names it, resolved to the host
    uint64_t file_device = 0; // the file's identity, so that a file named twice is one disk
    uint64_t file_inode = 0;
    RawGeometry geometry;  // the geometry the description gave, for a raw image or device
    BoardWiring wiring;    // the description's bus and drive, for a flux board
    int track_step = 1;    // the drive's tracks a cylinder: 2 reads cylinder c at track 2c (a
                           // 40-track disk in an 80-track drive), for a kind that takes_step
    bool writable = false; // the file or device is open for writing
    bool header_protected = false; // the disk itself says it is write protected (D88 flag)
    bool two_hd = false;           // a 2HD disk (D88 media type 20h, or a raw 1,474,560-byte image)
    // Logical layout, for DOS: sectors are numbered (cylinder * heads + head) * sectors + R - 1.
    int cylinders = 0;
    int heads = 0;
    int sectors_per_track = 0;
    // A disk put away that opens again, as it is found then, at its next use (machine.cpp).
    bool reopen_when_used = false;
    bool problem_told = false; // the line of tell_problem_once has been printed

  protected:
    // A run moved from the tracks' records (track): the way for a kind that holds its sectors'
    // data only as records (a disk read as flux); a write writes each track of the run once,
    // given to write_sectors with every sector of the run recorded sound.
    bool move_run_by_records(const RunPart parts[], int count, Density density, uint8_t* buffer,
                             size_t bytes, bool writing);

    // A run written straight to the disk's file: the records kept of its tracks are dropped.
    void forget_run_tracks(const RunPart parts[], int count);

  private:
    // A track as read, and for what it may still be used.
    struct KeptTrack {
        TrackRecord record;
        bool for_reads = false;  // read, and not written since
        bool for_writes = false; // read or written: a next write goes on from it
    };
    KeptTrack* kept(int cylinder, int head);

    std::deque<KeptTrack> kept_tracks; // index cylinder * 2 + head, as far as used
};
