// KryoFlux stream files, as the board's makers describe the stream protocol ("KryoFlux Stream
// Protocol", softpres.org/kryoflux:stream).
//
// Read: the in-stream codes (flux in one byte 0Eh-FFh, two bytes 00h-07h and three bytes 0Ch,
// the no-ops 08h-0Ah, the 16-bit overflow 0Bh) and the out-of-band blocks 0Dh: stream
// information (its stream position checked against the bytes received), index (stream
// position and sample counter, which place the index within a flux), stream end (its position
// and result), the information text (its sck= and ick= replace the default sample and index
// clocks) and end of file. Revolutions run from index to index: the partial revolution before
// the first index and the flux after the last are dropped.
// Ignored: the index counter and the transfer times, out-of-band blocks of other types.
// Refused: a stream that ends early (no stream end or end-of-file block, a code cut off, a stream
// end or stream information position other than the bytes received), a stream end that
// reports a buffering problem or a missing index, an invalid block, fewer than two index
// pulses (zero revolutions); a file of the set that is no regular file (said what it is) or is
// longer than the 32-bit stream positions can count; and, at a track's read, a revolution of
// more flux than any revolution holds or more index pulses than a track's read takes.

#include "machine/flux/kryoflux_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/files.h"
#include "host/little_endian.h"
#include "host/shown_name.h"

namespace {

// The board's clocks unless its information text says otherwise (older host software names
// none): its master clock is 18.432 MHz x 73 / 14 / 2 (48,054,857 Hz); flux is sampled at half
// of it (24,027,428.57 Hz) and the index counter counts at a sixteenth (3,003,428.57 Hz).
constexpr double master_clock_hz = 18432000.0 * 73 / 14 / 2;
constexpr double default_sample_clock_hz = master_clock_hz / 2;
constexpr double default_index_clock_hz = master_clock_hz / 16;

constexpr uint8_t code_flux2_last = 0x07;
constexpr uint8_t code_nop1 = 0x08; // 09h and 0Ah skip two and three bytes
constexpr uint8_t code_nop3 = 0x0A;
constexpr uint8_t code_overflow = 0x0B;
constexpr uint8_t code_flux3 = 0x0C;
constexpr uint8_t code_out_of_band = 0x0D;
constexpr uint8_t code_flux1_first = 0x0E;

constexpr uint8_t block_invalid = 0x00;
constexpr uint8_t block_stream_info = 0x01;
constexpr uint8_t block_index = 0x02;
constexpr uint8_t block_stream_end = 0x03;
constexpr uint8_t block_information = 0x04;
constexpr uint8_t block_end_of_file = 0x0D;

constexpr uint32_t result_buffering = 1;
constexpr uint32_t result_no_index = 2;

// A stream's positions are 32-bit counts of its bytes: a longer file is no stream the board sent.
constexpr uint64_t longest_stream_bytes = uint64_t{1} << 32;
// The most index pulses a track's read takes: one more than the revolutions a reader gives.
// Each is held until the stream has been walked.
constexpr size_t most_index_pulses = flux_most_revolutions + 1;

// The end-of-file block: its mark, its type and a size field of 0D0Dh.
constexpr uint8_t end_of_file_block[4] = {0x0D, 0x0D, 0x0D, 0x0D};
constexpr size_t name_tail = 8; // "CC.H.raw"

struct IndexPulse {
    uint32_t stream_position = 0;
    uint32_t sample_counter = 0;
};

// The cylinder and head a stream file's name gives, or false when it is not named CC.H.raw.
bool stream_name(const std::string& name, std::string& prefix, int& cylinder, int& head) {
    if (name.size() < name_tail) {
        return false;
    }
    const char* tail = name.c_str() + name.size() - name_tail;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!digit(tail[0]) || !digit(tail[1]) || tail[2] != '.' || !digit(tail[3]) ||
        std::strcmp(tail + 4, ".raw") != 0) {
        return false;
    }
    prefix = name.substr(0, name.size() - name_tail);
    cylinder = (tail[0] - '0') * 10 + (tail[1] - '0');
    head = tail[3] - '0';
    return true;
}

// A clock from the information text ("name=value, name=value"), when it names it.
void clock_from_text(const std::string& text, const char* name, double& clock_hz) {
    const std::string key = std::string(name) + "=";
    size_t at = 0;
    while ((at = text.find(key, at)) != std::string::npos) {
        if (at == 0 || text[at - 1] == ' ' || text[at - 1] == ',') {
            const double value = std::strtod(text.c_str() + at + key.size(), nullptr);
            if (value > 1e5 && value < 1e9) {
                clock_hz = value;
            }
            return;
        }
        at += key.size();
    }
}

std::string file_name(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// The words for a stream of `size` bytes too long for its positions.
std::string too_long(long size) {
    return "is " + std::to_string(size) +
           " bytes long, more than a stream's 32-bit positions count";
}

// What a file of a set is when it is no regular file, or a link that leads to none; empty for a
// regular file. Only looked at, never opened: the open of a FIFO could wait for a writer, and of
// a device could act on it.
std::string not_regular(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const bool link = fs::is_symlink(fs::symlink_status(path, error));
    const fs::file_status status = fs::status(path, error);
    if (error) {
        if (link && error == std::errc::too_many_symbolic_link_levels) {
            return "is a link that loops";
        }
        if (link && error == std::errc::no_such_file_or_directory) {
            return "is a broken link";
        }
        return "cannot be looked at";
    }
    switch (status.type()) {
    case fs::file_type::regular:
        return {};
    case fs::file_type::directory:
        return "is a folder";
    case fs::file_type::fifo:
        return "is a FIFO";
    case fs::file_type::block:
    case fs::file_type::character:
        return "is a device";
    case fs::file_type::socket:
        return "is a socket";
    default:
        return "is no regular file";
    }
}

// Why a file of a set is no stream the set can take, continuing a sentence whose subject is the
// file; empty when it is one: a regular file no longer than a stream can be that ends with the
// end-of-file block, as every stream the board sends does.
std::string stream_file_problem(const std::string& path) {
    const std::string kind = not_regular(path);
    if (!kind.empty()) {
        return kind;
    }
    const int handle = file_open_read_regular(path.c_str());
    if (handle < 0) {
        return "cannot be read";
    }
    const long size = file_size(handle);
    uint8_t tail[4] = {};
    std::string problem;
    if (size >= 0 && static_cast<uint64_t>(size) >= longest_stream_bytes) {
        problem = too_long(size);
    } else if (size < 4 || file_read_at(handle, tail, 4, size - 4) != 4 ||
               std::memcmp(tail, end_of_file_block, 4) != 0) {
        problem = "ends early (no end-of-file block)";
    }
    file_close(handle);
    return problem;
}

// The folder a stream file lies in, where its set's other files are.
std::filesystem::path folder_of(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// The file that writing `name` makes or changes: name itself, or where its symbolic links lead
// (a link to a file not there yet creates that file). A loop of links is left where it stops,
// as opening it would fail.
std::filesystem::path written_path(const std::filesystem::path& name) {
    constexpr int most_links = 40; // as many as the kernel follows
    std::filesystem::path at = name;
    for (int link = 0; link < most_links; ++link) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, error))) {
            break;
        }
        std::filesystem::path target = std::filesystem::read_symlink(at, error);
        if (error) {
            break;
        }
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    return at;
}

} // namespace

bool kryoflux_recognised(const char* path, const uint8_t* first_bytes, size_t count) {
    std::string prefix;
    int cylinder = 0;
    int head = 0;
    return stream_name(file_name(path), prefix, cylinder, head) && count >= 2 &&
           first_bytes[0] == code_out_of_band && first_bytes[1] >= block_stream_info &&
           first_bytes[1] <= block_information;
}

int kryoflux_open(const char* path, KryofluxSet& set, std::string& reason) {
    set = KryofluxSet{};
    std::string prefix;
    int cylinder = 0;
    int head = 0;
    if (!stream_name(file_name(path), prefix, cylinder, head)) {
        reason = "is not named as a stream file (<name>CC.H.raw)";
        return -1;
    }
    const std::filesystem::path folder = folder_of(path);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string other_prefix;
        KryofluxStreamFile file;
        if (stream_name(entry.path().filename().string(), other_prefix, file.cylinder, file.head) &&
            other_prefix == prefix) {
            file.path = entry.path().string();
            set.files.push_back(std::move(file));
        }
    }
    if (error) {
        reason = "is in a folder that cannot be read";
        return -1;
    }
    std::sort(set.files.begin(), set.files.end(), [](const auto& a, const auto& b) {
        return a.cylinder != b.cylinder ? a.cylinder < b.cylinder : a.head < b.head;
    });
    for (const KryofluxStreamFile& file : set.files) {
        const std::string problem = stream_file_problem(file.path);
        if (!problem.empty()) {
            reason =
                "belongs to a stream set whose " + shown_name(file_name(file.path)) + " " + problem;
            set = KryofluxSet{};
            return -1;
        }
    }
    if (set.files.empty()) {
        reason = "cannot be read";
        return -1;
    }
    return 0;
}

bool kryoflux_set_file(const char* set_path, const char* name) {
    std::string prefix;
    int cylinder = 0;
    int head = 0;
    if (!stream_name(file_name(set_path), prefix, cylinder, head)) {
        return false;
    }
    const std::filesystem::path folder = folder_of(set_path);
    const std::filesystem::path written = written_path(name);
    std::string other_prefix;
    std::error_code error;
    if (stream_name(written.filename().string(), other_prefix, cylinder, head) &&
        other_prefix == prefix && std::filesystem::equivalent(folder_of(written), folder, error)) {
        return true;
    }
    // A stream of the set reached by a name of another folder or another form: a hard link.
    if (!std::filesystem::exists(name, error)) {
        return false;
    }
    // Stepped with an error code: a folder that cannot be read to its end holds no more.
    const std::filesystem::directory_iterator end;
    for (std::filesystem::directory_iterator entry(folder, error); !error && entry != end;
         entry.increment(error)) {
        std::error_code unlike;
        if (stream_name(entry->path().filename().string(), other_prefix, cylinder, head) &&
            other_prefix == prefix && std::filesystem::equivalent(entry->path(), name, unlike)) {
            return true;
        }
    }
    return false;
}

namespace {

// What the out-of-band blocks of a stream say.
struct StreamFacts {
    std::vector<IndexPulse> indexes;
    double sample_clock_hz = default_sample_clock_hz;
};

// A stream held whole in memory, or read from its file a piece at a time, so that a track's
// stream need not be held whole, however many revolutions it has.
struct StreamWindow {
    const uint8_t* whole = nullptr; // the stream in memory, when it is
    int handle = -1;                // else the file it is read from
    size_t size = 0;                // the stream's length
    std::vector<uint8_t> piece;     // the bytes read from `start` on
    size_t start = 0;

    // The stream's bytes from `at` on, at least `count` of them where the stream has them; nullptr
    // when they cannot be read.
    const uint8_t* at_least(size_t at, size_t count) {
        if (whole != nullptr) {
            return whole + at;
        }
        const size_t wanted = std::min(count, size - at);
        if (at >= start && at + wanted <= start + piece.size()) {
            return piece.data() + (at - start);
        }
        constexpr size_t piece_bytes = 64 * 1024;
        piece.resize(std::min(std::max(wanted, piece_bytes), size - at));
        start = at;
        if (!file_read_all_at(handle, piece.data(), piece.size(), static_cast<long>(at))) {
            piece.clear();
            return nullptr;
        }
        return piece.data();
    }
};

// Walks a stream's codes: each flux value (in sample clocks, its overflows added) goes to
// on_flux with the stream position after it; the out-of-band blocks fill facts. 0, or -1 with
// reason.
template <class OnFlux>
int walk_stream(StreamWindow& window, OnFlux&& on_flux, StreamFacts& facts, std::string& reason) {
    const size_t size = window.size;
    std::vector<IndexPulse>& indexes = facts.indexes;
    double& sample_clock_hz = facts.sample_clock_hz;
    double index_clock_hz = default_index_clock_hz;
    uint64_t position = 0; // bytes of in-stream data so far
    uint64_t overflow = 0;
    bool ended = false;
    bool end_of_file = false;
    uint64_t end_position = 0;
    size_t at = 0;
    const auto push_flux = [&](uint64_t value, size_t length) __attribute__((always_inline)) {
        position += length;
        on_flux(static_cast<uint32_t>(std::min<uint64_t>(value + overflow, UINT32_MAX)), position);
        overflow = 0;
        at += length;
    };
    while (at < size && !end_of_file) {
        const uint8_t* bytes = window.at_least(at, 4);
        if (bytes == nullptr) {
            reason = "cannot be read";
            return -1;
        }
        const uint8_t code = bytes[0];
        if (code >= code_flux1_first) {
            push_flux(code, 1);
        } else if (code <= code_flux2_last) {
            if (at + 2 > size) {
                break;
            }
            push_flux(uint64_t{code} << 8 | bytes[1], 2);
        } else if (code == code_flux3) {
            if (at + 3 > size) {
                break;
            }
            push_flux(uint64_t{bytes[1]} << 8 | bytes[2], 3);
        } else if (code >= code_nop1 && code <= code_nop3) {
            const size_t length = code - code_nop1 + 1;
            if (at + length > size) {
                break;
            }
            at += length;
            position += length;
        } else if (code == code_overflow) {
            overflow += 0x10000;
            at += 1;
            position += 1;
        } else { // out-of-band block
            if (at + 2 <= size && bytes[1] == block_end_of_file) {
                end_of_file = true;
                break;
            }
            if (at + 4 > size) {
                break;
            }
            const uint8_t type = bytes[1];
            const size_t length = le16(bytes + 2);
            if (at + 4 + length > size) {
                break;
            }
            const uint8_t* block = window.at_least(at, 4 + length);
            if (block == nullptr) {
                reason = "cannot be read";
                return -1;
            }
            const uint8_t* payload = block + 4;
            if (type == block_invalid) {
                reason = "holds an invalid out-of-band block";
                return -1;
            }
            if (type == block_stream_info && length >= 8 && le32(payload) != position) {
                reason = "lost stream data before position " + std::to_string(position);
                return -1;
            }
            if (type == block_index && length >= 12) {
                if (indexes.size() == most_index_pulses) {
                    reason = "holds more than " + std::to_string(most_index_pulses) +
                             " index pulses, more revolutions than a track's read takes (" +
                             std::to_string(flux_most_revolutions) + ")";
                    return -1;
                }
                indexes.push_back(IndexPulse{le32(payload), le32(payload + 4)});
            }
            if (type == block_stream_end && length >= 8) {
                ended = true;
                end_position = le32(payload);
                const uint32_t result = le32(payload + 4);
                if (result == result_buffering) {
                    reason = "was captured with a buffering problem (stream end result 1)";
                    return -1;
                }
                if (result == result_no_index) {
                    reason = "was captured with no index signal (stream end result 2)";
                    return -1;
                }
                if (result != 0) {
                    reason = "ends with the error result " + std::to_string(result);
                    return -1;
                }
            }
            if (type == block_information) {
                const std::string text(reinterpret_cast<const char*>(payload), length);
                clock_from_text(text, "sck", sample_clock_hz);
                clock_from_text(text, "ick", index_clock_hz);
            }
            at += 4 + length;
        }
    }
    if (!end_of_file || !ended || end_position != position) {
        reason = "ends early (its stream is cut short)";
        return -1;
    }
    if (indexes.size() < 2) {
        reason = "holds zero revolutions (fewer than two index pulses)";
        return -1;
    }
    (void)index_clock_hz; // the index counter is not needed: the sample counter places the index
    return 0;
}

} // namespace

namespace {

// A flux value as the walk of a stream found it, with the stream position after it.
struct HeldFlux {
    uint32_t value = 0;
    uint32_t position = 0;
};

// The most flux a walk holds for the placing of its index pulses after it: 8 MiB, ten
// revolutions of a 2DD track and more. A stream of more (a damaged or crafted one) is walked a
// second time for its flux instead, so that what a read holds stays bounded.
constexpr size_t most_held_flux = 1'000'000;

// The revolutions of a stream, one at a time. The stream is walked once for its out-of-band
// blocks, which say where its index pulses lie (each block comes after the flux it places),
// holding its flux meanwhile; the flux is then placed from what is held. 0, or -1 with reason.
int window_revolutions(StreamWindow& window, const RevolutionTaker& take, std::string& reason) {
    StreamFacts facts;
    std::vector<HeldFlux> held;
    held.reserve(std::min(window.size, most_held_flux)); // a flux takes a byte at least
    bool held_whole = true;
    const auto hold = [&](uint32_t value, uint64_t position) {
        if (!held_whole) {
            return;
        }
        if (held.size() == most_held_flux || position > UINT32_MAX) {
            held_whole = false;
            std::vector<HeldFlux>().swap(held);
            return;
        }
        held.push_back(HeldFlux{value, static_cast<uint32_t>(position)});
    };
    if (walk_stream(window, hold, facts, reason) != 0) {
        return -1;
    }
    // Each index lies in the flux that was being timed when the stream reached its position,
    // sample_counter clocks after the transition before it; a revolution runs from the flux
    // of one index to the flux before the next. The flux before the first index and after the
    // last is dropped.
    const std::vector<IndexPulse>& indexes = facts.indexes;
    const double ns_per_sample = 1e9 / facts.sample_clock_hz;
    FluxRevolution revolution;
    size_t next = 0;          // the next index to place
    uint64_t time = 0;        // sample clocks before the flux being placed
    uint64_t flux_number = 0; // that flux's number
    uint64_t last_index_flux = UINT64_MAX;
    uint64_t last_index_time = 0;
    bool out_of_order = false;
    bool too_much_flux = false;
    // Places the indexes that lie before stream position `before` in the flux being placed.
    const auto place_indexes = [&](uint64_t before) {
        while (next < indexes.size() && indexes[next].stream_position < before) {
            const uint64_t index_time = time + indexes[next].sample_counter;
            if (next > 0) {
                if (flux_number == last_index_flux || index_time <= last_index_time) {
                    out_of_order = true;
                    return;
                }
                revolution.index_ns = static_cast<uint64_t>(
                    static_cast<double>(index_time - last_index_time) * ns_per_sample + 0.5);
                take(revolution);
                revolution.intervals_ns.clear();
            }
            last_index_flux = flux_number;
            last_index_time = index_time;
            ++next;
        }
    };
    const auto place = [&](uint32_t value, uint64_t position) {
        if (out_of_order || too_much_flux) {
            return;
        }
        place_indexes(position);
        if (next > 0 && next < indexes.size()) {
            if (revolution.intervals_ns.size() == flux_most_per_revolution) {
                too_much_flux = true;
                return;
            }
            const double ns = value * ns_per_sample + 0.5;
            revolution.intervals_ns.push_back(
                ns < static_cast<double>(UINT32_MAX) ? static_cast<uint32_t>(ns) : UINT32_MAX);
        }
        time += value;
        ++flux_number;
    };
    if (held_whole) {
        for (const HeldFlux& flux : held) {
            place(flux.value, flux.position);
        }
    } else {
        std::string unused;
        StreamFacts again;
        walk_stream(window, place, again, unused);
    }
    if (too_much_flux) {
        reason = "holds a revolution of more than " + std::to_string(flux_most_per_revolution) +
                 " flux transitions, more than any revolution holds";
        return -1;
    }
    if (!out_of_order) {
        place_indexes(UINT64_MAX); // indexes past the last flux
    }
    if (out_of_order) {
        reason = "holds index pulses out of order";
        return -1;
    }
    return 0;
}

} // namespace

int kryoflux_each_revolution(const uint8_t* bytes, size_t size, const RevolutionTaker& take,
                             std::string& reason) {
    StreamWindow window;
    window.whole = bytes;
    window.size = size;
    return window_revolutions(window, take, reason);
}

int kryoflux_parse_stream(const uint8_t* bytes, size_t size, FluxTrack& track,
                          std::string& reason) {
    track = FluxTrack{};
    return kryoflux_each_revolution(
        bytes, size,
        [&](const FluxRevolution& revolution) { track.revolutions.push_back(revolution); }, reason);
}

int kryoflux_track_revolutions(const KryofluxSet& set, int cylinder, int head,
                               const RevolutionTaker& take, std::string& reason) {
    auto file = std::find_if(set.files.begin(), set.files.end(), [&](const auto& f) {
        return f.cylinder == cylinder && f.head == head;
    });
    if (file == set.files.end()) {
        return 1;
    }
    const std::string shown = shown_name(file_name(file->path));
    // Looked at again: the file may have been changed or replaced since the set was opened.
    const std::string kind = not_regular(file->path);
    if (!kind.empty()) {
        reason = "has a stream " + shown + " that " + kind;
        return -1;
    }
    const int handle = file_open_read_regular(file->path.c_str());
    const long size = handle < 0 ? -1 : file_size(handle);
    if (size < 0) {
        if (handle >= 0) {
            file_close(handle);
        }
        reason = "cannot read " + shown;
        return -1;
    }
    if (static_cast<uint64_t>(size) >= longest_stream_bytes) {
        file_close(handle);
        reason = "has a stream " + shown + " that " + too_long(size);
        return -1;
    }
    StreamWindow window;
    window.handle = handle;
    window.size = static_cast<size_t>(size);
    std::string wrong;
    const int walked = window_revolutions(window, take, wrong);
    file_close(handle);
    if (walked != 0) {
        reason = "has a stream " + shown + " that " + wrong;
        return -1;
    }
    return 0;
}

int kryoflux_read_track(const KryofluxSet& set, int cylinder, int head, FluxTrack& track,
                        std::string& reason) {
    track = FluxTrack{};
    return kryoflux_track_revolutions(
        set, cylinder, head,
        [&](const FluxRevolution& revolution) { track.revolutions.push_back(revolution); }, reason);
}
