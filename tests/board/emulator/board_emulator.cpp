// A flux board on a pseudo-terminal, for the tests.

#include "tests/board/emulator/board_emulator.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "machine/flux/mfm_encoder.h"
#include "tests/board/emulator/line_speed.h"

namespace {

// The protocol's numbers, written out here again so that the emulator checks the product's
// own tables rather than sharing them.
constexpr uint8_t get_info = 0;
constexpr uint8_t seek = 2;
constexpr uint8_t head = 3;
constexpr uint8_t motor = 6;
constexpr uint8_t read_flux = 7;
constexpr uint8_t write_flux = 8;
constexpr uint8_t get_flux_status = 9;
constexpr uint8_t select_unit = 12;
constexpr uint8_t deselect_unit = 13;
constexpr uint8_t set_bus_type = 14;
constexpr uint8_t get_pin = 20;
constexpr uint8_t okay = 0;
constexpr uint8_t bad_command = 1;
constexpr uint8_t no_index = 2;
constexpr uint8_t no_track0 = 3;
constexpr uint8_t flux_overflow = 4;
constexpr uint8_t flux_underflow = 5;
constexpr uint8_t write_protect = 6;
constexpr uint8_t no_unit = 7;
constexpr uint8_t no_bus = 8;
constexpr uint8_t bad_unit = 9;
constexpr uint8_t bad_pin = 10;
constexpr uint8_t bad_cylinder = 11;

constexpr size_t spoiled_data_byte = 7;

// A stream as the board sends it: times in ticks from the start of the read.
struct StreamWriter {
    std::vector<uint8_t> bytes;
    uint64_t cursor = 0; // the last transition (or space)

    void value28(uint32_t value) {
        bytes.push_back(static_cast<uint8_t>(value << 1 | 1));
        bytes.push_back(static_cast<uint8_t>(value >> 6 | 1));
        bytes.push_back(static_cast<uint8_t>(value >> 13 | 1));
        bytes.push_back(static_cast<uint8_t>(value >> 20 | 1));
    }
    void flux(uint64_t at) {
        const uint64_t value = at - cursor;
        cursor = at;
        if (value < 250) {
            bytes.push_back(static_cast<uint8_t>(value));
        } else if (value < 1525) {
            bytes.push_back(static_cast<uint8_t>(250 + (value - 250) / 255));
            bytes.push_back(static_cast<uint8_t>(1 + (value - 250) % 255));
        } else {
            bytes.push_back(255);
            bytes.push_back(2);
            value28(static_cast<uint32_t>(value - 249));
            bytes.push_back(249);
        }
    }
    void index(uint64_t at) {
        bytes.push_back(255);
        bytes.push_back(1);
        value28(static_cast<uint32_t>(at - cursor));
    }
    void space(uint32_t ticks) {
        bytes.push_back(255);
        bytes.push_back(2);
        value28(ticks);
        cursor += ticks;
    }
};

// The intervals of a write stream, in ticks. false: bytes the board does not take.
bool parse_write_stream(const std::vector<uint8_t>& stream, std::vector<uint32_t>& intervals) {
    uint64_t space = 0;
    for (size_t i = 0; i + 1 < stream.size(); ++i) {
        const uint8_t byte = stream[i];
        if (byte == 255) {
            if (i + 6 >= stream.size() || stream[i + 1] != 2) {
                return false;
            }
            uint32_t value = 0;
            for (int k = 0; k < 4; ++k) {
                value |= uint32_t{static_cast<uint8_t>(stream[i + 2 + k] >> 1)} << (7 * k);
            }
            space += value;
            i += 5;
            continue;
        }
        uint64_t value = byte;
        if (byte >= 250) {
            value = 250 + uint64_t(byte - 250) * 255 + stream[++i] - 1;
        }
        intervals.push_back(static_cast<uint32_t>(space + value));
        space = 0;
    }
    return stream.back() == 0;
}

// The next of a fixed sequence of bytes that look random (xorshift32), so that a test of
// garbage gets the same garbage every run.
uint8_t garbage_byte(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<uint8_t>(state >> 24);
}

uint64_t ticks_at(uint64_t ns, uint32_t sample_hz) {
    return (ns * sample_hz + 500'000'000u) / 1'000'000'000u;
}

int cell(const BitcellTrack& track, size_t at) { return track.cells[at / 8] >> (7 - at % 8) & 1; }

} // namespace

BoardEmulator::BoardEmulator(BoardEmulatorSetup setup) : setup_(std::move(setup)) {
    // Non-blocking, so that a long answer to a program that stopped reading (killed at its
    // deadline) never blocks the emulator past the end of its test: every wait is a poll that
    // also watches for the end.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        std::abort();
    }
    path_ = ptsname(master_);
    // The emulator keeps the line open itself, so that the product's closing it is no hangup,
    // and sets it raw, so that nothing it sends comes back as an echo before the product has
    // set the line up.
    slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    if (slave_ < 0 || tcgetattr(slave_, &settings) != 0) {
        std::abort();
    }
    cfmakeraw(&settings);
    tcsetattr(slave_, TCSANOW, &settings);
    if (pipe2(stop_pipe_, O_CLOEXEC) != 0) {
        std::abort();
    }
    if (!setup_.stale_bytes.empty() &&
        write(master_, setup_.stale_bytes.data(), setup_.stale_bytes.size()) < 0) {
        std::abort();
    }
    thread_ = std::thread([this] { serve(); });
}

BoardEmulator::~BoardEmulator() {
    if (write(stop_pipe_[1], "x", 1) < 0) {
        std::abort();
    }
    thread_.join();
    for (int fd : {master_, slave_, stop_pipe_[0], stop_pipe_[1]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

std::vector<ReceivedCommand> BoardEmulator::commands() {
    std::lock_guard lock(mutex_);
    return commands_;
}

std::vector<WrittenTrack> BoardEmulator::written() {
    std::lock_guard lock(mutex_);
    return written_;
}

int BoardEmulator::reads_of(int cylinder, int head) {
    std::lock_guard lock(mutex_);
    return reads_[{cylinder, head}];
}

double BoardEmulator::turns_read() {
    std::lock_guard lock(mutex_);
    return static_cast<double>(read_ns_) / static_cast<double>(turn_ns());
}

bool BoardEmulator::gone() {
    std::lock_guard lock(mutex_);
    return gone_;
}

void BoardEmulator::change_disk(std::vector<uint8_t> image) {
    std::lock_guard lock(mutex_);
    setup_.image = std::move(image);
    rewritten_.clear();
    setup_.disk_changed = true;
}

uint64_t BoardEmulator::turn_ns() const {
    return static_cast<uint64_t>(std::llround(200e6 / (1 + setup_.speed_percent / 100)));
}

std::vector<uint64_t> BoardEmulator::track_flux(int cylinder, int head, int read) {
    std::unique_lock lock(mutex_);
    if (auto found = rewritten_.find({cylinder, head}); found != rewritten_.end()) {
        return found->second;
    }
    std::vector<MfmSectorWrite> sectors;
    const size_t track_size = size_t(setup_.sectors_per_track) * 512;
    const size_t offset = (size_t(cylinder) * 2 + size_t(head)) * track_size;
    for (int r = 1; r <= setup_.sectors_per_track; ++r) {
        if (r == setup_.missing_record) {
            continue;
        }
        MfmSectorWrite sector;
        sector.cylinder = static_cast<uint8_t>(cylinder);
        sector.head = static_cast<uint8_t>(head);
        sector.record = static_cast<uint8_t>(r);
        const size_t at = offset + size_t(r - 1) * 512;
        if (at + 512 <= setup_.image.size()) {
            sector.data.assign(setup_.image.begin() + at, setup_.image.begin() + at + 512);
        } else {
            sector.data.assign(512, 0xE5);
        }
        sectors.push_back(std::move(sector));
    }
    MfmTrackBytes bytes = mfm_track_bytes(sectors);
    for (const EmulatedSpoil& spoil : setup_.spoils) {
        if (spoil.cylinder == cylinder && spoil.head == head && read <= spoil.unsound_reads &&
            spoil.record != setup_.missing_record) {
            // The data changes under its CRC: the sector reads unsound.
            const int place =
                spoil.record - (setup_.missing_record && spoil.record > setup_.missing_record);
            bytes.bytes[bytes.data_fields[size_t(place - 1)] + 4 + spoiled_data_byte] ^= 0xFF;
        }
    }
    // Formatted at 300 rpm and read at this drive's speed: the track's cells fill its turn.
    const BitcellTrack cells = mfm_cells(bytes);
    const uint64_t turn = turn_ns();
    // A track turned so that its index comes in the middle of a sector's data.
    size_t turned_cells = 0;
    if (setup_.record_at_index > 0 && setup_.record_at_index != setup_.missing_record) {
        const int place = setup_.record_at_index -
                          (setup_.missing_record && setup_.record_at_index > setup_.missing_record);
        turned_cells = (bytes.data_fields[size_t(place - 1)] + 4 + 256) * 16;
    }
    std::vector<uint64_t> flux;
    for (size_t i = 0; i < cells.cell_count; ++i) {
        if (cell(cells, i)) {
            const size_t at = (i + cells.cell_count - turned_cells) % cells.cell_count;
            flux.push_back((uint64_t(at) + 1) * turn / cells.cell_count % turn);
        }
    }
    std::sort(flux.begin(), flux.end());
    return flux;
}

FluxRevolution BoardEmulator::turn_of(int cylinder, int head) {
    int read = 0;
    {
        std::lock_guard lock(mutex_);
        read = reads_[{cylinder, head}] + 1;
    }
    FluxRevolution turn;
    turn.index_ns = turn_ns();
    uint64_t last = 0;
    for (uint64_t at : track_flux(cylinder, head, read)) {
        turn.intervals_ns.push_back(static_cast<uint32_t>(at - last));
        last = at;
    }
    return turn;
}

bool BoardEmulator::receive(uint8_t* bytes, size_t count) {
    size_t got = 0;
    while (got < count) {
        pollfd entries[2] = {{master_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        if (poll(entries, 2, -1) < 0 || entries[1].revents) {
            return false;
        }
        const ssize_t n = read(master_, bytes + got, count - got);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        got += size_t(n);
    }
    return true;
}

bool BoardEmulator::send(const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        pollfd entries[2] = {{master_, POLLOUT, 0}, {stop_pipe_[0], POLLIN, 0}};
        if (poll(entries, 2, -1) < 0 || entries[1].revents) {
            return false;
        }
        const ssize_t n = write(master_, bytes.data() + sent, bytes.size() - sent);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += size_t(n);
    }
    return true;
}

void BoardEmulator::vanish() {
    std::lock_guard lock(mutex_);
    close(master_);
    close(slave_);
    master_ = -1;
    slave_ = -1;
    gone_ = true;
}

void BoardEmulator::serve() {
    for (int number = 1;; ++number) {
        uint8_t header[2] = {};
        if (!receive(header, 2)) {
            return;
        }
        std::vector<uint8_t> command(header, header + 2);
        if (header[1] > 2) {
            command.resize(header[1]);
            if (!receive(command.data() + 2, header[1] - 2u)) {
                return;
            }
        }
        {
            std::lock_guard lock(mutex_);
            commands_.push_back({command, line_speed(slave_) == 9600});
        }
        if (number == setup_.vanish_command && command[0] != read_flux) {
            vanish();
            return;
        }
        if (number == setup_.silent_command) {
            continue;
        }
        if (!handle(command, number)) {
            return;
        }
    }
}

std::vector<uint8_t> BoardEmulator::read_stream(uint32_t ticks, uint16_t max_index, bool cut) {
    StreamWriter stream;
    const uint32_t hz = setup_.sample_hz;
    if (setup_.no_disk) {
        // Nothing turns: the read runs to its tick limit (or a second) with no transition.
        stream.space(ticks ? ticks : hz);
        stream.bytes.push_back(0);
        flux_status_ = no_index;
        return stream.bytes;
    }
    int read = 0;
    {
        std::lock_guard lock(mutex_);
        read = ++reads_[{cylinder_, head_}];
    }
    const std::vector<uint64_t> flux = track_flux(cylinder_, head_, read);
    const uint64_t turn = turn_ns();
    // The read starts wherever the disk stands after the host's work since the last: the first
    // a quarter turn before the index, each later one the golden ratio of a turn on, so that the
    // places spread evenly over the turn, the same in every run.
    const double moved =
        std::fmod(0.75 + static_cast<double>(flux_reads_ - 1) * 0.6180339887498949, 1.0);
    const uint64_t lead = turn - static_cast<uint64_t>(moved * static_cast<double>(turn));
    const uint64_t end_ns = cut ? lead + turn / 2 : UINT64_MAX;
    // Whether the read goes on at this time from its start.
    auto within = [&](uint64_t ns) {
        return ns < end_ns && (ticks == 0 || ticks_at(ns, hz) <= ticks);
    };
    auto put_flux = [&](uint64_t ns) {
        if (!within(ns)) {
            return false;
        }
        if (ticks_at(ns, hz) > stream.cursor) {
            stream.flux(ticks_at(ns, hz));
        }
        return true;
    };
    bool going = true;
    for (auto at = std::lower_bound(flux.begin(), flux.end(), turn - lead);
         going && at != flux.end(); ++at) {
        going = put_flux(*at - (turn - lead));
    }
    int indexes = 0;
    // Where the read ended: at its last index pulse, its tick limit or where the line lost it.
    uint64_t ended_ns =
        std::min(end_ns, ticks == 0 ? UINT64_MAX : uint64_t{ticks} * 1'000'000'000u / hz);
    for (uint64_t index_at = lead; going && within(index_at); index_at += turn) {
        stream.index(ticks_at(index_at, hz));
        if (max_index != 0 && ++indexes >= max_index) {
            ended_ns = index_at;
            break;
        }
        for (auto at = flux.begin(); going && at != flux.end(); ++at) {
            going = put_flux(index_at + *at);
        }
    }
    stream.bytes.push_back(0);
    {
        std::lock_guard lock(mutex_);
        read_ns_ += ended_ns;
    }
    flux_status_ = cut ? flux_overflow : okay;
    return stream.bytes;
}

bool BoardEmulator::send_without_end(bool trickle) {
    // Intervals of 2 us at 72 MHz, and never the end byte.
    const std::vector<uint8_t> flux(trickle ? 64 : 65536, 144);
    const size_t most_bytes = size_t{256} << 20;
    for (size_t sent = 0; sent < most_bytes; sent += flux.size()) {
        if (!send(flux)) {
            return false;
        }
        if (trickle) {
            pollfd stop = {stop_pipe_[0], POLLIN, 0};
            if (poll(&stop, 1, 50) != 0) {
                return false;
            }
        }
    }
    return true;
}

void BoardEmulator::lay_down(WrittenTrack track) {
    const uint64_t turn = turn_ns();
    std::vector<uint64_t> written;
    uint64_t ticks = 0;
    for (uint32_t interval : track.intervals_ticks) {
        ticks += interval;
        written.push_back((ticks * 1'000'000'000u + setup_.sample_hz / 2) / setup_.sample_hz);
    }
    track.turn_ns = turn;
    track.stream_ns = written.empty() ? 0 : written.back();
    uint64_t end = track.stream_ns;
    if (track.terminate_at_index && end > turn) {
        track.cut_ns = end - turn; // the board stops writing at the index
        end = turn;
    }
    // A stream longer than the turn runs on over the track's own start.
    const uint64_t wrapped = end > turn ? end - turn : 0;
    std::vector<uint64_t> flux;
    int read = 0;
    {
        std::lock_guard lock(mutex_);
        read = reads_[{cylinder_, head_}] + 1;
    }
    for (uint64_t at : track_flux(cylinder_, head_, read)) {
        if (at >= end && at >= wrapped) {
            flux.push_back(at); // what the write did not reach before the index
        }
    }
    for (uint64_t at : written) {
        if (at < turn) {
            if (at >= wrapped) {
                flux.push_back(at);
            }
        } else if (!track.terminate_at_index) {
            flux.push_back(at - turn);
        }
    }
    std::sort(flux.begin(), flux.end());
    std::lock_guard lock(mutex_);
    rewritten_[{cylinder_, head_}] = std::move(flux);
    written_.push_back(std::move(track));
}

bool BoardEmulator::handle(const std::vector<uint8_t>& command, int number) {
    const uint8_t code = command[0];
    const size_t length = command.size();
    auto ack = [&](uint8_t result) { return send({code, result}); };
    switch (code) {
    case get_info: {
        if (length != 3) {
            return ack(bad_command);
        }
        std::vector<uint8_t> answer = {code,
                                       okay,
                                       setup_.major,
                                       setup_.minor,
                                       static_cast<uint8_t>(setup_.main_firmware),
                                       setup_.last_command};
        for (int shift = 0; shift < 32; shift += 8) {
            answer.push_back(static_cast<uint8_t>(setup_.sample_hz >> shift));
        }
        answer.resize(2 + 32, 0);
        answer[2 + 8] = 4; // model
        if (setup_.garbage_identity) {
            for (size_t i = 2; i < answer.size(); ++i) {
                answer[i] = garbage_byte(garbage_seed_);
            }
        }
        return send(answer);
    }
    case set_bus_type:
        if (length != 3 || command[2] < 1 || command[2] > 2) {
            return ack(bad_command);
        }
        bus_set_ = true;
        return ack(okay);
    case select_unit:
        if (length != 3) {
            return ack(bad_command);
        }
        if (!bus_set_) {
            return ack(no_bus);
        }
        if (command[2] > 2) {
            return ack(bad_unit);
        }
        selected_ = command[2];
        return ack(okay);
    case deselect_unit:
        selected_ = -1;
        return ack(length == 2 ? okay : bad_command);
    case motor:
        if (length != 4) {
            return ack(bad_command);
        }
        if (!bus_set_) {
            return ack(no_bus);
        }
        return ack(command[2] > 2 ? bad_unit : okay);
    case seek: {
        if (length != 3 && length != 4) {
            return ack(bad_command);
        }
        if (selected_ < 0) {
            return ack(no_unit);
        }
        const int cylinder = length == 3 ? static_cast<int8_t>(command[2])
                                         : static_cast<int16_t>(command[2] | command[3] << 8);
        if (cylinder < 0 || cylinder > 85) {
            return ack(bad_cylinder);
        }
        if (cylinder == 0 && setup_.track0_not_found) {
            return ack(no_track0);
        }
        cylinder_ = cylinder;
        return ack(okay);
    }
    case head:
        if (length != 3 || command[2] > 1) {
            return ack(bad_command);
        }
        head_ = command[2];
        return ack(okay);
    case get_pin: {
        if (length != 3) {
            return ack(bad_command);
        }
        int level = -1;
        if (command[2] == 26) {
            level = (cylinder_ == 0 && !setup_.track0_missing) || setup_.track0_stuck ? 0 : 1;
        } else if (command[2] == 28) {
            level = setup_.write_protected ? 0 : 1;
        } else if (command[2] == 34 && setup_.has_disk_change) {
            level = setup_.disk_changed ? 0 : 1;
        }
        if (level < 0) {
            return ack(bad_pin);
        }
        return send({code, okay, static_cast<uint8_t>(level)});
    }
    case read_flux: {
        if (length != 8 && length != 12) {
            return ack(bad_command);
        }
        if (selected_ < 0) {
            return ack(no_unit);
        }
        const uint32_t ticks = uint32_t{command[2]} | uint32_t{command[3]} << 8 |
                               uint32_t{command[4]} << 16 | uint32_t{command[5]} << 24;
        const uint16_t max_index = static_cast<uint16_t>(command[6] | command[7] << 8);
        const int read_number = ++flux_reads_;
        const bool overflow =
            setup_.every_read_overruns ||
            std::find(setup_.overflowing_reads.begin(), setup_.overflowing_reads.end(),
                      read_number) != setup_.overflowing_reads.end();
        std::vector<uint8_t> stream = read_stream(ticks, max_index, overflow);
        if (read_number == setup_.stalled_read) {
            pollfd stop = {stop_pipe_[0], POLLIN, 0};
            if (poll(&stop, 1, setup_.stall_ms) != 0) {
                return false;
            }
        }
        if (!ack(okay)) {
            return false;
        }
        switch (setup_.stream) {
        case EmulatedStream::track:
            break;
        case EmulatedStream::endless:
        case EmulatedStream::trickle:
            return send_without_end(setup_.stream == EmulatedStream::trickle);
        case EmulatedStream::garbage:
            stream.assign(8192, 0);
            for (uint8_t& byte : stream) {
                byte = static_cast<uint8_t>(garbage_byte(garbage_seed_) % 255);
            }
            stream.push_back(0);
            break;
        case EmulatedStream::unknown_opcode:
            stream.insert(stream.begin(), {255, 7, 3, 1, 1, 1});
            break;
        }
        if (number == setup_.vanish_command) {
            stream.resize(stream.size() / 2);
            send(stream);
            vanish();
            return false;
        }
        return send(stream);
    }
    case get_flux_status:
        return ack(length == 2 ? static_cast<uint8_t>(flux_status_) : bad_command);
    case write_flux: {
        if (length != 4) {
            return ack(bad_command);
        }
        if (selected_ < 0) {
            return ack(no_unit);
        }
        if (setup_.write_protected) {
            return ack(write_protect);
        }
        if (setup_.garbage_write_answer) {
            return send({garbage_byte(garbage_seed_), garbage_byte(garbage_seed_)});
        }
        if (!ack(okay)) {
            return false;
        }
        // Taken as it comes, in pieces: the host sends nothing after the stream's end byte
        // until the board answers, so no piece runs past it.
        std::vector<uint8_t> stream;
        while (stream.empty() || stream.back() != 0) {
            uint8_t piece[65536];
            pollfd entries[2] = {{master_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
            if (poll(entries, 2, -1) < 0 || entries[1].revents) {
                return false;
            }
            const ssize_t n = read(master_, piece, sizeof piece);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            stream.insert(stream.end(), piece, piece + n);
        }
        WrittenTrack track{cylinder_, head_, command[2] != 0, command[3] != 0, {}};
        flux_status_ = parse_write_stream(stream, track.intervals_ticks) ? okay : bad_command;
        const int write_number = ++flux_writes_;
        if (std::find(setup_.underflowing_writes.begin(), setup_.underflowing_writes.end(),
                      write_number) != setup_.underflowing_writes.end()) {
            flux_status_ = flux_underflow; // the write stopped short: nothing is kept of it
            return send({0});
        }
        // What was written is what the track reads from now on.
        lay_down(std::move(track));
        return send({0});
    }
    default:
        return ack(bad_command);
    }
}
