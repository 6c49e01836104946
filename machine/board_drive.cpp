// A flux board as a drive: a character device that answers the board's protocol
// (machine/board/), driving a PC floppy drive. A track is read live as two whole revolutions and
// decoded as a capture is (every sector of an MSX track lies between its index marks, so each is
// read twice); an attempt that failed makes the next one read the track again from the disk, as
// a drive gives every retry fresh revolutions. A write lays the whole track out again, the
// sectors it holds with the new data, and writes it from the index in one call; the track is
// read again at its next use, so a verify reads what the disk took.

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "machine/board/board_line.h"
#include "machine/board/board_protocol.h"
#include "machine/board/board_status.h"
#include "machine/board/board_stream.h"
#include "machine/decoded_track.h"
#include "machine/disk_kind.h"
#include "machine/flux/mfm_encoder.h"
#include "machine/flux/track_decoder.h"
#include "machine/status_codes.h"

namespace {

constexpr int track_slots = 2 * 84; // as far as a drive's head steps
// A read ends at its third index pulse: two whole revolutions after the first.
constexpr uint16_t read_index_pulses = 3;
// A read with no index pulse ends after this many revolutions' time at 300 rpm: no disk.
constexpr uint32_t read_limit_revolutions = 5;
constexpr double revolution_seconds = 0.2;

class BoardDrive : public Disk {
  public:
    explicit BoardDrive(const FoundDisk& found) {
        path = found.path;
        file_device = static_cast<uint64_t>(found.node.st_rdev);
        file_inode = static_cast<uint64_t>(found.node.st_ino);
        writable = true;
    }
    ~BoardDrive() override { close(); }

    // Connects to the board at the first use, and learns the disk's sectors a track from its
    // first track, which also tells whether a disk is there.
    bool ready() override {
        if (lost) {
            return false;
        }
        if (line.fd < 0 && !connect()) {
            return false;
        }
        if (sectors_per_track == 0) {
            if (!attempt_ok(find_track(0, 0, false))) {
                return false;
            }
            sectors_per_track = flux_dos_sectors_per_track(&tracks[0]);
        }
        return true;
    }

    // A write needs the track's sectors, which a track just written still has; a read reads
    // the disk again after a write, so that a verify reads what the disk took.
    AttemptStatus find_track(int cylinder, int head, bool writing) override {
        if (lost || line.fd < 0) {
            return STATUS_NOT_READY;
        }
        if (cylinder < 0 || cylinder * 2 + 1 >= track_slots || head < 0 || head > 1) {
            return STATUS_SEEK;
        }
        size_t slot = static_cast<size_t>(cylinder) * 2 + static_cast<size_t>(head);
        if (read_slot[slot] || (writing && written_slot[slot])) {
            return STATUS_GOOD;
        }
        return read_track(cylinder, head, slot);
    }

    void attempt_failed(int cylinder, int head) override {
        size_t slot = static_cast<size_t>(cylinder) * 2 + static_cast<size_t>(head);
        if (slot < read_slot.size()) {
            read_slot[slot] = false;
            written_slot[slot] = false;
        }
    }

    int read_at(uint64_t offset, uint8_t* buffer, size_t bytes) override {
        if (offset > data.size() || bytes > data.size() - offset) {
            return EIO;
        }
        std::memcpy(buffer, data.data() + offset, bytes);
        return 0;
    }

    // A sector's new data goes into its track, which is written whole at once.
    int write_at(uint64_t offset, const uint8_t* buffer, size_t bytes) override {
        if (offset > data.size() || bytes > data.size() - offset) {
            return EIO;
        }
        std::memcpy(data.data() + offset, buffer, bytes);
        int slot = slot_of(offset);
        if (slot < 0) {
            return EIO;
        }
        for (SectorRecord& record : tracks[static_cast<size_t>(slot)].sectors) {
            if (record.data_offset == offset) {
                record.status = 0; // its new data field is sound
                record.deleted = false;
            }
        }
        return write_track(static_cast<size_t>(slot));
    }

    // Each track of the run is written once, with every sector of the run it holds.
    int move_run(SectorRecord* const sectors[], int count, uint8_t* buffer, size_t bytes,
                 bool writing) override {
        std::vector<size_t> touched;
        for (int i = 0; i < count; ++i) {
            uint8_t* at = buffer + bytes * static_cast<size_t>(i);
            if (!writing) {
                if (int error = read_at(sectors[i]->data_offset, at, bytes)) {
                    return error;
                }
                continue;
            }
            if (sectors[i]->data_offset + bytes > data.size()) {
                return EIO;
            }
            std::memcpy(data.data() + sectors[i]->data_offset, at, bytes);
            sectors[i]->status = 0;
            sectors[i]->deleted = false;
            int slot = slot_of(sectors[i]->data_offset);
            if (slot < 0) {
                return EIO;
            }
            if (touched.empty() || touched.back() != static_cast<size_t>(slot)) {
                touched.push_back(static_cast<size_t>(slot));
            }
        }
        for (size_t slot : touched) {
            if (int error = write_track(slot)) {
                return error;
            }
        }
        return 0;
    }

    AttemptStatus failure_status(int error, bool) override {
        if (error == EROFS) {
            return STATUS_PROTECTED;
        }
        if (error == ENODEV) {
            return STATUS_NOT_READY;
        }
        return STATUS_HOST_FAILURE;
    }

    // Whatever disk is in the drive now is read afresh, its write protection asked again.
    void disk_changed() override {
        read_slot.assign(read_slot.size(), false);
        written_slot.assign(written_slot.size(), false);
        sectors_per_track = 0;
        problem_told = false;
        if (line.fd >= 0) {
            ask_write_protection();
        }
    }

    void put_away() override {
        close();
        reopen_when_used = true;
    }

    void close() override {
        if (line.fd >= 0 && !lost) {
            board_motor(line, drive_unit(), false);
            board_deselect(line);
        }
        board_close_line(line);
        tracks.clear();
        data.clear();
        read_slot.clear();
        written_slot.clear();
        spans.clear();
    }

    std::string describe() const override {
        if (info.major == 0 && info.minor == 0) {
            return "flux board";
        }
        return "flux board, firmware " + std::to_string(info.major) + "." +
               std::to_string(info.minor);
    }

    // Asks the board who it is and lets it go again.
    DiskLook look() override {
        BoardLine probe;
        int result = board_open_line(path, probe);
        if (result == 0) {
            result = board_get_info(probe, info);
        }
        board_close_line(probe);
        if (result != 0) {
            return {false, board_result_text(result)};
        }
        return {true, "a board answering"};
    }

  private:
    uint8_t drive_unit() const { return static_cast<uint8_t>(wiring.drive); }

    // Where a track's data lies in `data`.
    struct Span {
        uint64_t begin = 0;
        uint64_t end = 0;
        size_t slot = 0;
    };

    // Opens the line, checks the firmware, and selects the drive with its motor on. False, with
    // the line told, when the board cannot be used.
    bool connect() {
        int result = board_open_line(path, line);
        if (result == 0) {
            result = board_get_info(line, info);
        }
        if (result == 0) {
            result =
                board_set_bus_type(line, wiring.shugart ? BoardBus::shugart : BoardBus::ibm_pc);
        }
        if (result == 0) {
            result = board_select(line, drive_unit());
        }
        if (result == 0) {
            result = board_motor(line, drive_unit(), true);
        }
        if (result != 0) {
            // Not asked again in this run: a board that fails to answer once is not to be
            // trusted with the disk (a second try could find it in the middle of an answer).
            tell_problem_once(std::string(": ") + board_result_text(result));
            board_close_line(line);
            lost = true;
            return false;
        }
        tracks.assign(track_slots, TrackRecord{});
        read_slot.assign(track_slots, false);
        written_slot.assign(track_slots, false);
        cylinders = flux_dos_cylinders;
        heads = 2;
        ask_write_protection();
        return true;
    }

    void ask_write_protection() {
        bool protected_now = false;
        if (board_write_protected(line, protected_now) == 0) {
            header_protected = protected_now;
        }
    }

    // The board is gone (unplugged): every attempt from now on finds the drive not ready.
    AttemptStatus lose(int result) {
        tell_problem_once(std::string(": ") + board_result_text(result));
        lost = true;
        return STATUS_NOT_READY;
    }

    // The status of a command to the board that failed.
    AttemptStatus command_failed(int result) {
        if (result == board_line_gone || result == board_no_answer) {
            return lose(result);
        }
        if (result == board_saw_no_index) {
            tell_problem_once(": no disk in the drive (no index pulse)");
            return STATUS_NOT_READY;
        }
        if (result == board_found_no_track0 || result == board_track0_wrong) {
            return STATUS_SEEK;
        }
        return STATUS_HOST_FAILURE;
    }

    AttemptStatus read_track(int cylinder, int head, size_t slot) {
        int result = board_seek(line, cylinder);
        if (result == 0) {
            result = board_head(line, static_cast<uint8_t>(head));
        }
        std::vector<uint8_t> stream;
        if (result == 0) {
            uint32_t ticks = static_cast<uint32_t>(read_limit_revolutions * revolution_seconds *
                                                   static_cast<double>(info.sample_hz));
            result = board_read_flux(line, ticks, read_index_pulses, stream);
        }
        BoardFluxRead read;
        if (result == 0) {
            result = board_decode_read_stream(stream, info.sample_hz, read);
        }
        if (result != 0) {
            return command_failed(result);
        }
        FluxTrack flux = board_revolutions(read);
        if (flux.revolutions.empty()) {
            return command_failed(board_saw_no_index);
        }
        uint64_t begin = data.size();
        decoded_track_records(decode_flux_track(flux), tracks[slot], data);
        spans.push_back({begin, data.size(), slot});
        read_slot[slot] = true;
        written_slot[slot] = false;
        problem_told = false;
        return STATUS_GOOD;
    }

    // The track whose data holds this offset, or -1.
    int slot_of(uint64_t offset) const {
        for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
            if (offset >= span->begin && offset < span->end) {
                return static_cast<int>(span->slot);
            }
        }
        return -1;
    }

    // True when the track's read gave every sector of the disk's format and each of them sound
    // (or written anew since): the only track that may be laid out again.
    bool whole_track_known(size_t slot) const {
        const std::vector<SectorRecord>& records = tracks[slot].sectors;
        for (const SectorRecord& record : records) {
            if (record.status != 0 && record.status != pc98_status_deleted_mark) {
                return false;
            }
        }
        for (int r = 1; r <= sectors_per_track; ++r) {
            bool found = false;
            for (const SectorRecord& record : records) {
                found = found || record.id[2] == r;
            }
            if (!found) {
                return false;
            }
        }
        return true;
    }

    // Lays out the track with the sectors it holds and their data now, and writes it from the
    // index. 0, or EROFS (write protected), ENODEV (the board is gone), EIO.
    int write_track(size_t slot) {
        if (!whole_track_known(slot)) {
            // Laying the track out again would write what the read could not give as sound,
            // or leave out a sector it did not find: the write fails, and the next attempt
            // reads the track again.
            read_slot[slot] = false;
            written_slot[slot] = false;
            return EIO;
        }
        std::vector<MfmSectorWrite> sectors;
        for (const SectorRecord& record : tracks[slot].sectors) {
            MfmSectorWrite sector;
            sector.cylinder = record.id[0];
            sector.head = record.id[1];
            sector.record = record.id[2];
            sector.size_code = record.id[3];
            sector.deleted = record.deleted;
            const uint8_t* from = data.data() + record.data_offset;
            sector.data.assign(from, from + record.stored_bytes);
            sectors.push_back(std::move(sector));
        }
        std::vector<uint8_t> stream = board_encode_write_stream(
            mfm_flux_intervals(mfm_cells(mfm_track_bytes(sectors))), info.sample_hz);
        int cylinder = static_cast<int>(slot / 2);
        int result = board_seek(line, cylinder);
        if (result == 0) {
            result = board_head(line, static_cast<uint8_t>(slot % 2));
        }
        if (result == 0) {
            result = board_write_flux(line, stream, true, false);
        }
        read_slot[slot] = false; // read back from the disk at its next read
        written_slot[slot] = result == 0;
        if (result == board_disk_protected) {
            return EROFS;
        }
        if (result != 0) {
            return command_failed(result).pc98 == STATUS_NOT_READY.pc98 ? ENODEV : EIO;
        }
        return 0;
    }

    BoardLine line;
    BoardInfo info;
    bool lost = false;              // the board could not be used, or went away, during the run
    std::vector<bool> read_slot;    // per track slot: read, and no attempt on it failed since
    std::vector<bool> written_slot; // per track slot: written whole since it was read
    std::vector<uint8_t> data;      // the data of every sector read
    std::vector<Span> spans;
};

bool recognises(const FoundDisk& found) { return S_ISCHR(found.node.st_mode); }

// Nothing is opened until the drive is used: a look or a check asks the board only when the
// listing does (look).
std::unique_ptr<Disk> open(FoundDisk& found, const RawGeometry& geometry, DiskUse,
                           std::string& error) {
    if (geometry.cylinders != 0) {
        error = "is a flux board, whose disk's tracks say their geometry (remove geometry)";
        return nullptr;
    }
    return std::make_unique<BoardDrive>(found);
}

} // namespace

// Listed where disks are opened (disk_open.cpp).
extern const DiskKind board_drive_kind = {recognises, open};
