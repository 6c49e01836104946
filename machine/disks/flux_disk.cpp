// A disk read as flux from a flux source: a capture (an SCP file, a KryoFlux stream set, an HFE
// bitstream) or a flux board driving a PC floppy drive. A capture's headers are checked when it
// is opened; a board is connected at the first use. A track is read from the source when an
// attempt first reaches it, and decoded from as many of its revolutions as it takes to have
// every sector of the disk's format sound (from all of them when one stays unsound). The decoded
// sectors keep what their revolutions gave (sound, a data CRC error with the majority of the
// copies, or no data mark), so the BIOSes and DOS meet them as they would on the disk itself.
//
// A source whose every read is a fresh one from a drive says so (reads_again), and the
// controller asks for a fresh read at a retry, as a drive gives every retry fresh revolutions;
// a record of a disk (a capture) gives the same flux every time, so each of its tracks is read
// once a run, and only that track's flux is held meanwhile.
//
// A source that writes is written a whole track at a time: the track laid out again with the
// sectors it holds and their data now, its last gap as long as the drive's turn leaves room
// for, and written from the index in one call; it is read again
// at its next use, so that a verify reads what the disk took. A track is laid out again only
// when every sector of the disk's format is sound in its read or given by the write (a run
// gives a worn track's unsound sectors back with the rest, as R does a whole track at a time):
// else a sector the read could not give would go down as sound with guessed data, or be left
// out. A source that does not write refuses every write as write protected.
//
// A capture's data rate is measured from the first revolution of cylinder 0 when it is opened,
// for a use or a look. One recorded at high density is a 2HD disk in the machine's 2DD drive:
// every attempt finds no address mark at the drive's rate (Condition::other_density), and the
// PC-98 units answer it as they answer a 2HD image.

#include "machine/disks/flux_disk.h"

#include <cerrno>
#include <cstring>

#include "machine/board/board_source.h"
#include "machine/disks/decoded_track.h"
#include "machine/disks/disk_kind.h"
#include "machine/flux/cell_rate.h"
#include "machine/flux/flux_capture.h"
#include "machine/flux/mfm_encoder.h"
#include "machine/flux/track_decoder.h"

namespace {

// True when a sector longer than 512 bytes (N above 2) came out without sound data.
bool holds_long_unsound_sector(const std::vector<FluxSector>& sectors) {
    for (const FluxSector& sector : sectors) {
        if (sector.size_code > 2 && sector.status != FluxSectorStatus::sound) {
            return true;
        }
    }
    return false;
}

// The most cylinders a capture of a 40-track disk holds: its 40 and the few its drive stepped on
// to (an HFE of 42 cylinders).
constexpr int forty_track_capture_cylinders = 44;

class FluxDisk : public Disk {
  public:
    FluxDisk(const std::string& name, const struct stat& node, std::unique_ptr<FluxSource> from)
        : source(std::move(from)) {
        path = name;
        // A device is known by the device it is, a file by where it lies.
        file_device = static_cast<uint64_t>(S_ISCHR(node.st_mode) ? node.st_rdev : node.st_dev);
        file_inode = static_cast<uint64_t>(node.st_ino);
        board_node = S_ISCHR(node.st_mode);
        writable = source->takes_writes();
        measure_rate();
    }
    ~FluxDisk() override { close(); }

    // The source is started at the first use; the first track then tells the sectors a track
    // DOS numbers by, and a drive's first read whether a disk is there.
    bool ready() override {
        if (lost) {
            return false;
        }
        if (!started && !start()) {
            return false;
        }
        if (sectors_per_track == 0) {
            TrackRecord* first = nullptr;
            if (reaches(0) && !rate_beyond_2dd(rate_kbps) &&
                !attempt_ok(track(0, 0, false, &first))) {
                return false;
            }
            sectors_per_track = flux_dos_sectors_per_track(first);
        }
        return true;
    }

    // The track decoded from every revolution the source gives of it. A record of a track that
    // cannot be read is a track with no sectors, told once; a drive that fails to read one
    // gives the attempt's status; a disk of a rate the drive does not read gives nothing at
    // any track it reaches.
    AttemptStatus read_track(int cylinder, int head, TrackRecord& track) override {
        track.sectors.clear();
        if (lost || !started) {
            return attempt_status(Condition::not_ready);
        }
        const int at = drive_track(cylinder);
        if (beyond_the_capture(at)) {
            return attempt_status(Condition::good); // a blank track: no sector
        }
        if (head < 0 || head > 1 || !reaches(at)) {
            return attempt_status(Condition::seek_failure);
        }
        if (rate_beyond_2dd(rate_kbps)) {
            return attempt_status(Condition::other_density);
        }
        std::vector<FluxSector> sectors;
        std::string reason;
        // Once the disk's format is known, a track's revolutions are decoded only as far as
        // it takes to have every sector sound.
        TrackDecoding decoding;
        decoding.format_sectors = sectors_per_track;
        FluxOutcome outcome = decode_source_track(*source, at, head, decoding, sectors, reason);
        // A drive's read from wherever the disk stands is long enough for a 512-byte sector; one
        // that found a longer sector unsound may have begun inside it, so it is read again from
        // the index.
        if (outcome == FluxOutcome::done && source->fresh_reads() &&
            holds_long_unsound_sector(sectors)) {
            decoding.whole_turns = true;
            outcome = decode_source_track(*source, at, head, decoding, sectors, reason);
        }
        if (outcome == FluxOutcome::damaged) {
            tell_problem_once(" " + reason);
        } else if (outcome != FluxOutcome::done && outcome != FluxOutcome::not_held) {
            return source_failed(outcome, reason);
        }
        decoded_track_records(std::move(sectors), track);
        if (source->fresh_reads()) {
            problem_told = false; // the drive reads again: a problem from now on is news
        }
        return attempt_status(Condition::good);
    }

    bool reads_again() const override { return source->fresh_reads(); }

    bool takes_step() const override { return true; }

    // The track laid out again with the sectors it holds and their data now, and written whole.
    int write_sectors(int cylinder, int head, const TrackRecord& track, const int[], int,
                      size_t) override {
        if (!source->takes_writes()) {
            return EROFS;
        }
        return write_track(cylinder, head, track);
    }

    // A board writes the track as its bytes lay it out; the track kept of it is dropped, so that
    // a read back reads what the disk took.
    int write_laid_track(int cylinder, int head, const std::vector<uint8_t>& bytes,
                         const std::vector<bool>& sync, size_t fields_bytes) override {
        if (!source->takes_writes()) {
            return ENOTSUP;
        }
        MfmTrackBytes laid;
        laid.bytes = bytes;
        laid.sync = sync;
        const size_t room = mfm_track_bytes_within(source->write_room_ns());
        if (fields_bytes > room) {
            return E2BIG;
        }
        if (laid.bytes.size() > room) {
            // Only gap runs past the turn, and a write that ran over its own start would spoil
            // the track's first fields.
            laid.bytes.resize(room);
            laid.sync.resize(room);
        }
        forget_track(cylinder, head);
        std::string reason;
        FluxOutcome outcome =
            source->write_track(cylinder, head, mfm_flux_intervals(mfm_cells(laid)), reason);
        if (outcome == FluxOutcome::done) {
            return 0;
        }
        if (outcome == FluxOutcome::write_protected) {
            return EROFS;
        }
        return source_failed(outcome, reason).condition == Condition::not_ready ? ENODEV : EIO;
    }

    // A run moves through the records; each track of a write is written once.
    bool move_run(const RunPart parts[], int count, Density density, uint8_t* buffer, size_t bytes,
                  bool writing) override {
        return move_run_by_records(parts, count, density, buffer, bytes, writing);
    }

    AttemptStatus failure_status(int error, bool) override {
        if (error == EROFS) {
            return attempt_status(Condition::write_protected);
        }
        if (error == ENODEV) {
            return attempt_status(Condition::not_ready);
        }
        return attempt_status(Condition::abnormal_end);
    }

    // Whatever disk is in a drive now is read afresh, its write protection asked again; a
    // record of a disk stays what it is.
    void disk_changed() override {
        if (!source->fresh_reads()) {
            return;
        }
        drop_tracks();
        sectors_per_track = 0;
        problem_told = false;
        if (started) {
            ask_write_protection();
        }
    }

    void put_away() override {
        close();
        reopen_when_used = true;
    }

    void close() override {
        source->close();
        started = false;
        held.clear();
        release_tracks();
        sectors_per_track = 0;
    }

    int keep_flux(const char* name) override { return source->keep_reads(name); }

    int end_keeping_flux(std::string& reason) override { return source->end_keeping(reason); }

    // A capture of another density than 2DD says its rate ("SCP flux capture, 5 revolutions a
    // track, 500 kbit/s (high density)"); one at the 2DD rate the cylinders and heads it holds
    // tracks of, and the kind of disk they make ("HFE bitstream, 42 cylinders, 2 heads (2D)").
    // A board's drive is read as it comes.
    std::string describe() const override {
        std::string words = source->describe();
        if (rate_beyond_2dd(rate_kbps)) {
            return words + ", " + std::to_string(rate_kbps) + " kbit/s (" +
                   (rate_kbps >= 1000 ? "extra" : "high") + " density)";
        }
        if (source->fresh_reads()) {
            return words;
        }
        const int count = captured_cylinders();
        const bool two_sided = holds_head_one();
        words += ", " + std::to_string(count) + (count == 1 ? " cylinder, " : " cylinders, ") +
                 (two_sided ? "2 heads" : "1 head");
        // A 40-track disk's capture holds a few tracks more where its drive went on.
        const bool forty_tracks = count <= forty_track_capture_cylinders;
        return words + " (" + (two_sided ? "2" : "1") + (forty_tracks ? "D" : "DD") + ")";
    }

    DiskLook look() override {
        DiskLook seen;
        seen.usable = source->look(seen.state);
        return seen;
    }

    // Whether a host file is one of this disk's files: its own file or device by identity (a
    // board's node by the device it is, so every node of that device is the board), and beyond
    // that the files its source reads, asked of the source, which is kept while the disk is put
    // away (every stream of a KryoFlux set).
    bool holds_file(const char* name) const override {
        if (board_node) {
            struct stat info = {};
            return stat(name, &info) == 0 && S_ISCHR(info.st_mode) &&
                   static_cast<uint64_t>(info.st_rdev) == file_device;
        }
        return Disk::holds_file(name) || source->holds_file(name);
    }

  private:
    // The drive's track where the disk's cylinder lies: 2c for a 40-track disk read in an
    // 80-track drive (step 2), else c.
    int drive_track(int cylinder) const { return cylinder * track_step; }

    // True when the source holds a track of the drive's track.
    bool reaches(int at) const {
        return at >= 0 && static_cast<size_t>(at) < held.size() && held[static_cast<size_t>(at)];
    }

    // True for a track past every track a capture holds: past the disk's last cylinder, where a
    // drive's head finds a blank track (no ID). A track missing between held ones is a hole in
    // the capture, which fails as a seek; a drive is read as it comes.
    bool beyond_the_capture(int at) const {
        return !source->fresh_reads() && at >= source->cylinder_count();
    }

    // The cylinders a capture holds tracks of, as the unit's step reads them.
    int captured_cylinders() const {
        return (source->cylinder_count() + track_step - 1) / track_step;
    }

    bool holds_head_one() const {
        for (int at = 0; at < source->cylinder_count(); ++at) {
            if (source->holds_track(at, 1)) {
                return true;
            }
        }
        return false;
    }

    // Measures a capture's data rate from the first revolution of cylinder 0 (head 0, else head
    // 1); a drive's disk may be changed, and is read as it comes. A cylinder 0 of too little
    // flux, not held or not readable leaves the rate 0: the disk is taken as 2DD.
    void measure_rate() {
        if (source->fresh_reads()) {
            return;
        }
        const int head = source->holds_track(0, 0) ? 0 : 1;
        bool first = true;
        uint32_t rate = 0;
        TrackTaker take;
        take.revolution = [&](const FluxRevolution& revolution) {
            if (first) {
                rate = flux_data_rate_kbps(revolution.intervals_ns);
                first = false;
            }
        };
        take.cells = [&](const BitcellTrack& cells) {
            rate = bitstream_data_rate_kbps(cells.bit_rate);
        };
        std::string reason;
        if (source->read_track(0, head, take, reason) == FluxOutcome::done) {
            rate_kbps = rate;
            two_hd = rate_beyond_2dd(rate);
        }
    }

    // Starts the source and sizes the tracks from what it holds. False, with the line told,
    // when it cannot be used: not asked again in this run, since a board that fails to answer
    // once is not to be trusted with the disk (a second try could find it in the middle of an
    // answer).
    bool start() {
        std::string reason;
        if (source->start(SourceWiring{wiring.shugart, wiring.drive, wiring.patience}, reason) !=
            0) {
            tell_problem_once(": " + reason);
            lost = true;
            return false;
        }
        started = true;
        for (const std::string& remark : source->remarks()) {
            tell_line(": " + remark);
        }
        int count = source->cylinder_count();
        bool two_sided = false;
        held.assign(static_cast<size_t>(count), false);
        for (int at = 0; at < count; ++at) {
            bool side1 = source->holds_track(at, 1);
            held[static_cast<size_t>(at)] = source->holds_track(at, 0) || side1;
            two_sided = two_sided || side1;
        }
        // DOS numbers the sectors of an MSX 2DD disk's cylinders, or of the fewer a capture
        // holds (a 40-track disk's).
        cylinders = flux_dos_cylinders / track_step;
        if (!source->fresh_reads() && captured_cylinders() < cylinders) {
            cylinders = captured_cylinders();
        }
        heads = two_sided ? 2 : 1;
        ask_write_protection();
        return true;
    }

    void ask_write_protection() {
        bool protected_now = false;
        if (source->ask_write_protected(protected_now)) {
            header_protected = protected_now;
        }
    }

    // The attempt's status when the source failed to read or write a track, told once where
    // there is something to tell. A source that went away is not asked again in this run.
    AttemptStatus source_failed(FluxOutcome outcome, const std::string& reason) {
        switch (outcome) {
        case FluxOutcome::gone:
            tell_problem_once(": " + reason);
            lost = true;
            return attempt_status(Condition::not_ready);
        case FluxOutcome::no_disk:
            tell_problem_once(": " + reason);
            return attempt_status(Condition::not_ready);
        case FluxOutcome::seek_failed:
            return attempt_status(Condition::seek_failure);
        default:
            return attempt_status(Condition::abnormal_end);
        }
    }

    // True when the track's record holds every sector of the disk's format and each of them
    // sound: read sound, or given by this write or an earlier one since the read (the record
    // holds a sector given as sound). The only track that may be laid out again.
    bool whole_track_known(const TrackRecord& track) const {
        for (const SectorRecord& record : track.sectors) {
            if (read_condition(record) != Condition::good) {
                return false;
            }
        }
        for (int r = 1; r <= sectors_per_track; ++r) {
            bool found = false;
            for (const SectorRecord& record : track.sectors) {
                found = found || record.id[2] == r;
            }
            if (!found) {
                return false;
            }
        }
        return true;
    }

    // Lays out the track with the sectors it holds and their data now, and writes it from the
    // index. 0, or EROFS (write protected), ENODEV (the drive has no disk, or the source is
    // gone), EIO (a track not wholly known, which the next attempt reads again).
    int write_track(int cylinder, int head, const TrackRecord& track) {
        if (!whole_track_known(track)) {
            return EIO;
        }
        std::vector<MfmSectorWrite> sectors;
        for (const SectorRecord& record : track.sectors) {
            MfmSectorWrite sector;
            sector.cylinder = record.id[0];
            sector.head = record.id[1];
            sector.record = record.id[2];
            sector.size_code = record.id[3];
            sector.deleted = record.deleted;
            sector.data = record.data;
            sectors.push_back(std::move(sector));
        }
        const size_t track_bytes = mfm_track_bytes_within(source->write_room_ns());
        std::vector<uint32_t> intervals =
            mfm_flux_intervals(mfm_cells(mfm_track_bytes(sectors, track_bytes)));
        std::string reason;
        FluxOutcome outcome = source->write_track(drive_track(cylinder), head, intervals, reason);
        if (outcome == FluxOutcome::done) {
            return 0;
        }
        if (outcome == FluxOutcome::write_protected) {
            return EROFS;
        }
        return source_failed(outcome, reason).condition == Condition::not_ready ? ENODEV : EIO;
    }

    std::unique_ptr<FluxSource> source;
    bool board_node = false; // the disk is a device node (a board), known by its device
    bool started = false;    // the source has been started and not closed since
    bool lost = false;       // the source could not be used, or went away, in the run
    std::vector<bool> held;  // per cylinder: the source holds a track of it
    uint32_t rate_kbps = 0;  // a capture's data rate; 0 where not measured
};

bool recognises(const FoundDisk& found) {
    if (S_ISCHR(found.node.st_mode)) {
        return true; // a flux board's serial line
    }
    return found.fd >= 0 &&
           flux_kind_of(found.path.c_str(), found.head, found.head_size) != FluxKind::none;
}

// A board is opened only when its drive is used: a look or a check asks the board only when the
// listing does (look). A capture is taken by its own readers, which check its headers now: a
// damaged capture is refused here, as a damaged image is.
std::unique_ptr<Disk> open(FoundDisk& found, const RawGeometry& geometry, DiskUse,
                           std::string& error) {
    const bool board = S_ISCHR(found.node.st_mode);
    if (geometry.cylinders != 0) {
        error = board ? "is a flux board, whose disk's tracks say their geometry (remove geometry)"
                      : "is a flux capture, which records its own geometry (remove geometry)";
        return nullptr;
    }
    if (board) {
        return flux_disk(found.path, found.node, board_source(found.path));
    }
    std::unique_ptr<FluxSource> source =
        flux_capture_take(found.path.c_str(), found.fd, found.head, found.head_size, error);
    found.fd = -1;
    if (source == nullptr) {
        return nullptr;
    }
    return flux_disk(found.path, found.node, std::move(source));
}

} // namespace

std::unique_ptr<Disk> flux_disk(const std::string& path, const struct stat& node,
                                std::unique_ptr<FluxSource> source) {
    return std::make_unique<FluxDisk>(path, node, std::move(source));
}

// Listed where disks are opened (disk_open.cpp).
extern const DiskKind flux_disk_kind = {recognises, open};
