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
#include <iterator>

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

// Where a walk of a stream stands between two flux: the offset in the file of the code after
// the last flux, the in-stream bytes up to it, and the flux before it, counted and their sample
// clocks summed.
struct FluxPoint {
    size_t at = 0;
    uint64_t position = 0;
    uint64_t flux_number = 0;
    uint64_t time = 0;
};

// What the walk of a stream found: its out-of-band blocks' facts, points along its flux from
// which a revolution's flux is found again without walking from the start, and its end.
struct StreamFacts {
    std::vector<IndexPulse> indexes;
    double sample_clock_hz = default_sample_clock_hz;
    std::vector<FluxPoint> marks; // in the stream's order, the first at its start
    FluxPoint end;                // after its last flux
};

// A mark every this many bytes of a stream at least, and no more than most_marks of them, so
// that placing an index walks a short way from the mark before it, and a long stream's marks
// stay a few hundred KiB.
constexpr size_t mark_bytes = 4096;
constexpr size_t most_marks = 16384;

// Streams up to this long are read whole in one read; longer ones a piece this long at a time.
constexpr size_t piece_bytes = 8 * 1024 * 1024;

// A stream held whole in memory, or read from its file a piece at a time, so that a track's
// stream need not be held whole, however long it is.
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
        piece.resize(std::min(std::max(wanted, piece_bytes), size - at));
        start = at;
        if (!file_read_all_at(handle, piece.data(), piece.size(), static_cast<long>(at))) {
            piece.clear();
            return nullptr;
        }
        return piece.data();
    }

    // How many bytes from `at` on the last at_least for `at` or before gave at once.
    size_t held_from(size_t at) const {
        return whole != nullptr ? size - at : start + piece.size() - at;
    }
};

// The length of the run of one-byte flux codes (0Eh-FFh) that `bytes` begins with, at most
// `most` bytes, their values added to `sum`. Eight bytes at a time: a stream of a 2DD or HD
// disk is nearly all one-byte codes, and most of its flux are never converted.
size_t one_byte_run(const uint8_t* bytes, size_t most, uint64_t& sum) {
    constexpr uint64_t ones = 0x0101010101010101;
    constexpr uint64_t highs = 0x8080808080808080;
    constexpr uint64_t low_bytes = 0x00FF00FF00FF00FF;
    size_t run = 0;
    while (run + 8 <= most) {
        // Up to 128 words summed in 16-bit lanes (at most 510 each a word) before they carry.
        uint64_t lanes = 0;
        int words = 0;
        while (words < 128 && run + 8 <= most) {
            uint64_t word;
            std::memcpy(&word, bytes + run, 8);
            // A byte below 0Eh sets its high bit here (exact for a bound up to 80h).
            if (((word - ones * code_flux1_first) & ~word & highs) != 0) {
                break;
            }
            lanes += (word & low_bytes) + ((word >> 8) & low_bytes);
            run += 8;
            ++words;
        }
        for (int lane = 0; lane < 4; ++lane) {
            sum += (lanes >> (16 * lane)) & 0xFFFF;
        }
        if (words < 128) {
            break;
        }
    }
    while (run < most && bytes[run] >= code_flux1_first) {
        sum += bytes[run];
        ++run;
    }
    return run;
}

// Walks a stream's codes once, checking it: its out-of-band blocks fill facts, its flux are
// counted and summed, and a mark is left every mark_bytes or so. 0, or -1 with reason.
int walk_stream(StreamWindow& window, StreamFacts& facts, std::string& reason) {
    const size_t size = window.size;
    std::vector<IndexPulse>& indexes = facts.indexes;
    double& sample_clock_hz = facts.sample_clock_hz;
    double index_clock_hz = default_index_clock_hz;
    const size_t mark_every = std::max(mark_bytes, size / most_marks + 1);
    FluxPoint point;
    uint64_t& position = point.position; // bytes of in-stream data so far
    uint64_t overflow = 0;
    bool ended = false;
    bool end_of_file = false;
    uint64_t end_position = 0;
    size_t& at = point.at;
    size_t next_mark = 0;
    const auto push_flux = [&](uint64_t value, size_t length) {
        position += length;
        point.time += std::min<uint64_t>(value + overflow, UINT32_MAX);
        ++point.flux_number;
        overflow = 0;
        at += length;
    };
    while (at < size && !end_of_file) {
        if (overflow == 0 && at >= next_mark) {
            facts.marks.push_back(point);
            next_mark = at + mark_every;
        }
        const uint8_t* bytes = window.at_least(at, 4);
        if (bytes == nullptr) {
            reason = "cannot be read";
            return -1;
        }
        const uint8_t code = bytes[0];
        if (code >= code_flux1_first) {
            if (overflow != 0) {
                push_flux(code, 1);
                continue;
            }
            const size_t most = std::min(window.held_from(at), next_mark - at);
            const size_t run = one_byte_run(bytes, most, point.time);
            position += run;
            point.flux_number += run;
            at += run;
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
    facts.end = point;
    (void)index_clock_hz; // the index counter is not needed: the sample counter places the index
    return 0;
}

// Where stepping a walked stream's flux stopped.
enum class Step { flux, end, unreadable };

// The flux after `point` in a stream walk_stream has checked, in sample clocks with its
// overflows added; `point` moved past it. end at the end-of-file block.
Step next_flux(StreamWindow& window, FluxPoint& point, uint32_t& value) {
    uint64_t overflow = 0;
    while (point.at < window.size) {
        const uint8_t* bytes = window.at_least(point.at, 4);
        if (bytes == nullptr) {
            return Step::unreadable;
        }
        const uint8_t code = bytes[0];
        uint64_t flux = 0;
        size_t length = 0;
        if (code >= code_flux1_first) {
            flux = code;
            length = 1;
        } else if (code <= code_flux2_last) {
            flux = uint64_t{code} << 8 | bytes[1];
            length = 2;
        } else if (code == code_flux3) {
            flux = uint64_t{bytes[1]} << 8 | bytes[2];
            length = 3;
        } else if (code >= code_nop1 && code <= code_nop3) {
            point.at += code - code_nop1 + 1;
            point.position += code - code_nop1 + 1;
            continue;
        } else if (code == code_overflow) {
            overflow += 0x10000;
            point.at += 1;
            point.position += 1;
            continue;
        } else if (bytes[1] == block_end_of_file) {
            return Step::end;
        } else {
            point.at += 4 + le16(bytes + 2);
            continue;
        }
        value = static_cast<uint32_t>(std::min<uint64_t>(flux + overflow, UINT32_MAX));
        point.at += length;
        point.position += length;
        point.time += value;
        ++point.flux_number;
        return Step::flux;
    }
    return Step::end;
}

// The point before the flux that an index at stream position `stream_position` lies in: the
// first flux, `from` or after it, whose codes end past that position (the end of the stream when
// none does). From the last mark at or before the position. False when it cannot be read.
bool index_point(StreamWindow& window, const StreamFacts& facts, const FluxPoint& from,
                 uint64_t stream_position, FluxPoint& found) {
    auto mark = std::upper_bound(
        facts.marks.begin(), facts.marks.end(), stream_position,
        [](uint64_t position, const FluxPoint& point) { return position < point.position; });
    FluxPoint point = from;
    if (mark != facts.marks.begin() && std::prev(mark)->flux_number > from.flux_number) {
        point = *std::prev(mark);
    }
    for (;;) {
        // A run of one-byte codes that all end at or before the position is passed at once.
        const uint8_t* bytes = window.at_least(point.at, 4);
        if (bytes != nullptr && bytes[0] >= code_flux1_first && point.position < stream_position) {
            const size_t most = static_cast<size_t>(
                std::min<uint64_t>(window.held_from(point.at), stream_position - point.position));
            const size_t run = one_byte_run(bytes, most, point.time);
            point.at += run;
            point.position += run;
            point.flux_number += run;
            continue;
        }
        FluxPoint before = point;
        uint32_t value = 0;
        const Step step = next_flux(window, point, value);
        if (step == Step::unreadable) {
            return false;
        }
        if (step == Step::end) {
            found = facts.end;
            return true;
        }
        if (point.position > stream_position) {
            found = before;
            return true;
        }
    }
}

// A revolution found in a walked stream: the point before its first flux, how many it holds,
// and its index time.
struct RevolutionPlace {
    FluxPoint first;
    uint64_t flux_count = 0;
    uint64_t index_ns = 0;
};

// The revolutions of a stream, one at a time. The stream is walked once, checking it, for its
// out-of-band blocks, which say where its index pulses lie (an index block may come before or
// after the flux it places); each index is then found from the mark before it, and a
// revolution's flux converted only when `wanted` says it is still wanted (empty: every one is).
// 0, or -1 with reason (before any revolution is taken).
int window_revolutions(StreamWindow& window, const RevolutionTaker& take,
                       const std::function<bool()>& wanted, std::string& reason) {
    StreamFacts facts;
    if (walk_stream(window, facts, reason) != 0) {
        return -1;
    }
    // Each index lies in the flux that was being timed when the stream reached its position,
    // sample_counter clocks after the transition before it; a revolution runs from the flux
    // of one index to the flux before the next. The flux before the first index and after the
    // last is dropped. Two indexes in one flux, or an index not later than the one before it,
    // are out of order.
    const std::vector<IndexPulse>& indexes = facts.indexes;
    const double ns_per_sample = 1e9 / facts.sample_clock_hz;
    std::vector<RevolutionPlace> places;
    FluxPoint last;
    uint64_t last_index_time = 0;
    for (size_t next = 0; next < indexes.size(); ++next) {
        FluxPoint point;
        if (!index_point(window, facts, last, indexes[next].stream_position, point)) {
            reason = "cannot be read";
            return -1;
        }
        const uint64_t index_time = point.time + indexes[next].sample_counter;
        if (next > 0) {
            if (point.flux_number - last.flux_number > flux_most_per_revolution) {
                reason = "holds a revolution of more than " +
                         std::to_string(flux_most_per_revolution) +
                         " flux transitions, more than any revolution holds";
                return -1;
            }
            if (point.flux_number == last.flux_number || index_time <= last_index_time) {
                reason = "holds index pulses out of order";
                return -1;
            }
            places.push_back(RevolutionPlace{
                last, point.flux_number - last.flux_number,
                static_cast<uint64_t>(
                    static_cast<double>(index_time - last_index_time) * ns_per_sample + 0.5)});
        }
        last = point;
        last_index_time = index_time;
    }
    const auto to_ns = [ns_per_sample](uint32_t value) {
        const double ns = value * ns_per_sample + 0.5;
        return ns < static_cast<double>(UINT32_MAX) ? static_cast<uint32_t>(ns) : UINT32_MAX;
    };
    uint32_t one_byte_ns[256] = {}; // a one-byte code's flux in ns, the most of a stream's flux
    for (uint32_t value = code_flux1_first; value < 256; ++value) {
        one_byte_ns[value] = to_ns(value);
    }
    FluxRevolution revolution;
    for (const RevolutionPlace& place : places) {
        if (wanted && !wanted()) {
            break;
        }
        std::vector<uint32_t>& intervals = revolution.intervals_ns;
        intervals.resize(place.flux_count);
        revolution.index_ns = place.index_ns;
        FluxPoint point = place.first;
        size_t flux = 0;
        while (flux < intervals.size()) {
            const uint8_t* bytes = window.at_least(point.at, 4);
            if (bytes != nullptr && bytes[0] >= code_flux1_first) {
                const size_t most = std::min(window.held_from(point.at), intervals.size() - flux);
                size_t run = 0;
                while (run < most && bytes[run] >= code_flux1_first) {
                    intervals[flux + run] = one_byte_ns[bytes[run]];
                    ++run;
                }
                point.at += run;
                flux += run;
                continue;
            }
            uint32_t value = 0;
            if (next_flux(window, point, value) != Step::flux) {
                reason = "cannot be read";
                return -1;
            }
            intervals[flux++] = to_ns(value);
        }
        take(revolution);
    }
    return 0;
}

} // namespace

int kryoflux_each_revolution(const uint8_t* bytes, size_t size, const RevolutionTaker& take,
                             std::string& reason, const std::function<bool()>& wanted) {
    StreamWindow window;
    window.whole = bytes;
    window.size = size;
    return window_revolutions(window, take, wanted, reason);
}

int kryoflux_parse_stream(const uint8_t* bytes, size_t size, FluxTrack& track,
                          std::string& reason) {
    track = FluxTrack{};
    return kryoflux_each_revolution(
        bytes, size,
        [&](const FluxRevolution& revolution) { track.revolutions.push_back(revolution); }, reason);
}

int kryoflux_track_revolutions(const KryofluxSet& set, int cylinder, int head,
                               const RevolutionTaker& take, std::string& reason,
                               const std::function<bool()>& wanted) {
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
    const int walked = window_revolutions(window, take, wanted, wrong);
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
