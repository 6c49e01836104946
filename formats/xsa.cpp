// The XSA image as its author's public description gives it, and as openMSX reads it. Header:
// "PCK" 08h, the image's length (32 bits, little-endian), the compressed length (32 bits), the
// original file's name ended by a NUL. Then one LZ77 stream to the end of the file, its bytes of
// two sorts taken in the order the decoder needs them: flag bytes, whose eight bits are taken
// least significant first (a new flag byte is read when a bit is wanted and none is left), and
// plain bytes. A 0 bit: one plain byte of the image. A 1 bit: a copy of earlier bytes, its
// length then its distance back.
//   length: 0 → 2; 10 → 3; 110 → 4; else 111, then up to five more 1 bits each adding one to a
//   count of 2 (a 0 bit ends them early), then `count` bits, most significant first, after a
//   leading 1; the length is that number plus 1. 5 to 254 copy; 255 ends the stream.
//   distance: a class of 16 by a Huffman code, then the class's extra bits (0, 0, 0, 0, 1, 2,
//   ..., 12) added to its base (1, 2, 3, 4, 5, 7, 11, ..., each base the one before plus 2 to
//   the extra bits before); a class of 8 or more extra bits takes its low 8 from a plain byte,
//   the rest as bits, most significant first. The code adapts: it is built from each class's
//   count of uses, halved at every build, weight 1 + count; the two lightest nodes (the lower
//   index first among equals, leaves 0 to 15 then the nodes built in order) join under a new
//   node, the lighter on bit 0. It is built at the start and again after every 128 distances.
//
// Ignored: the compressed length and the original file's name; bytes after the end mark.
// Refused: an image size of 0 or past the largest MSX disk, a copy that reaches before the
// image's first byte or past its last, a copy length of 256 (which the code can write but no
// copy may be), data that end before the end mark or before the image is whole.

#include "formats/xsa.h"

#include <cstring>

#include "host/little_endian.h"

namespace {

constexpr size_t fixed_header_bytes = 12; // magic, image length, compressed length
constexpr size_t window_bytes = 4096;     // the source is read a window at a time
constexpr unsigned longest_copy = 254;
constexpr unsigned end_mark = 255;

constexpr int classes = 16;
constexpr int nodes = 2 * classes - 1; // the leaves, then the joining nodes; the last the root
constexpr int distances_a_build = 128;
constexpr int extra_bits[classes] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// The source read in order, a window at a time, with the flag bits taken out of it.
struct Stream {
    const XsaSource* source = nullptr;
    uint64_t window_at = 0; // the source's offset of window[0]
    size_t held = 0;        // bytes of window read
    size_t next = 0;        // the next byte of window to give
    uint8_t window[window_bytes] = {};
    uint8_t flags = 0;   // the flag byte in hand, its next bit lowest
    int flags_left = 0;  // bits of it not yet taken
    bool failed = false; // a read past the end or that failed: every later read gives 0
    bool unreadable = false;
    uint64_t offset() const { return window_at + next; }
};

// The next byte of the stream; 0 with stream.failed set when the source has no more.
uint8_t next_byte(Stream& stream) {
    if (stream.failed) {
        return 0;
    }
    if (stream.next == stream.held) {
        uint64_t at = stream.window_at + stream.held;
        uint64_t left = stream.source->bytes > at ? stream.source->bytes - at : 0;
        size_t take = left < window_bytes ? static_cast<size_t>(left) : window_bytes;
        if (take == 0) {
            stream.failed = true;
            return 0;
        }
        if (stream.source->read(stream.source->state, at, stream.window, take) != 0) {
            stream.failed = stream.unreadable = true;
            return 0;
        }
        stream.window_at = at;
        stream.held = take;
        stream.next = 0;
    }
    return stream.window[stream.next++];
}

int next_bit(Stream& stream) {
    if (stream.flags_left == 0) {
        stream.flags = next_byte(stream);
        stream.flags_left = 8;
    }
    int bit = stream.flags & 1;
    stream.flags = static_cast<uint8_t>(stream.flags >> 1);
    --stream.flags_left;
    return bit;
}

// `count` bits, most significant first.
unsigned next_bits(Stream& stream, int count) {
    unsigned value = 0;
    for (int i = 0; i < count; ++i) {
        value = value << 1 | static_cast<unsigned>(next_bit(stream));
    }
    return value;
}

unsigned copy_length(Stream& stream) {
    if (next_bit(stream) == 0) {
        return 2;
    }
    if (next_bit(stream) == 0) {
        return 3;
    }
    if (next_bit(stream) == 0) {
        return 4;
    }
    int count = 2;
    while (count < 7 && next_bit(stream) == 1) {
        ++count;
    }
    return (1u << count | next_bits(stream, count)) + 1;
}

// The adaptive code of the distances' classes.
struct DistanceCode {
    unsigned uses[classes] = {};
    int child[nodes][2] = {}; // of each joining node: on bit 0, on bit 1
    int left_before_build = 0;
    unsigned base[classes] = {};
};

void build(DistanceCode& code) {
    unsigned weight[nodes] = {};
    bool free[nodes] = {};
    for (int c = 0; c < classes; ++c) {
        code.uses[c] /= 2;
        weight[c] = 1 + code.uses[c];
        free[c] = true;
    }
    for (int joined = classes; joined < nodes; ++joined) {
        int lightest = -1;
        int second = -1;
        for (int n = 0; n < joined; ++n) {
            if (!free[n]) {
                continue;
            }
            if (lightest < 0 || weight[n] < weight[lightest]) {
                second = lightest;
                lightest = n;
            } else if (second < 0 || weight[n] < weight[second]) {
                second = n;
            }
        }
        code.child[joined][0] = lightest;
        code.child[joined][1] = second;
        weight[joined] = weight[lightest] + weight[second];
        free[lightest] = free[second] = false;
        free[joined] = true;
    }
    code.left_before_build = distances_a_build;
}

void start(DistanceCode& code) {
    unsigned base = 1;
    for (int c = 0; c < classes; ++c) {
        code.base[c] = base;
        base += 1u << extra_bits[c];
    }
    build(code);
}

unsigned copy_distance(Stream& stream, DistanceCode& code) {
    int node = nodes - 1;
    while (node >= classes && !stream.failed) {
        node = code.child[node][next_bit(stream)];
    }
    if (stream.failed) {
        return 0;
    }
    ++code.uses[node];
    int extra = extra_bits[node];
    unsigned value = 0;
    if (extra >= 8) {
        unsigned low = next_byte(stream);
        value = next_bits(stream, extra - 8) << 8 | low;
    } else {
        value = next_bits(stream, extra);
    }
    if (--code.left_before_build == 0) {
        build(code);
    }
    return code.base[node] + value;
}

std::string cut_short(const Stream& stream, uint32_t done, uint32_t total) {
    if (stream.unreadable) {
        return "the file cannot be read past byte " + std::to_string(stream.offset());
    }
    return "the file ends inside the compressed data, with " + std::to_string(done) + " of the " +
           std::to_string(total) + " bytes of the image unpacked";
}

} // namespace

int xsa_read_bytes(void* state, uint64_t offset, uint8_t* into, size_t bytes) {
    const auto& held = *static_cast<const XsaBytes*>(state);
    if (offset > held.size || bytes > held.size - offset) {
        return -1;
    }
    if (bytes > 0) {
        std::memcpy(into, held.bytes + offset, bytes);
    }
    return 0;
}

bool xsa_header_says(const uint8_t* bytes, size_t size) {
    return size >= sizeof xsa_magic && std::memcmp(bytes, xsa_magic, sizeof xsa_magic) == 0;
}

int xsa_read_header(const XsaSource& source, XsaHeader& header, std::string& error) {
    header = XsaHeader{};
    uint8_t fixed[fixed_header_bytes] = {};
    size_t have =
        source.bytes < fixed_header_bytes ? static_cast<size_t>(source.bytes) : fixed_header_bytes;
    if (source.read(source.state, 0, fixed, have) != 0) {
        error = "its header cannot be read";
        return -1;
    }
    if (!xsa_header_says(fixed, have)) {
        error = "it does not begin with \"PCK\" and 08h";
        return -1;
    }
    if (have < fixed_header_bytes) {
        error = "the file holds " + std::to_string(source.bytes) + " bytes, less than its header";
        return -1;
    }
    uint32_t image_bytes = le32(fixed + 4);
    if (image_bytes == 0) {
        error = "its header gives an image of 0 bytes";
        return -1;
    }
    if (image_bytes > xsa_largest_image_bytes) {
        error = "its header gives an image of " + std::to_string(image_bytes) +
                " bytes, more than the largest MSX disk holds (" +
                std::to_string(xsa_largest_image_bytes) + ")";
        return -1;
    }
    Stream stream;
    stream.source = &source;
    stream.window_at = fixed_header_bytes;
    for (;;) {
        uint8_t byte = next_byte(stream);
        if (stream.failed) {
            error = stream.unreadable ? "its header cannot be read"
                                      : "the file ends inside the original file's name";
            return -1;
        }
        if (byte == 0) {
            break;
        }
    }
    header.image_bytes = image_bytes;
    header.data_offset = stream.offset();
    return 0;
}

int xsa_unpack(const XsaSource& source, const XsaHeader& header, uint8_t* into,
               std::string& error) {
    Stream stream;
    stream.source = &source;
    stream.window_at = header.data_offset;
    DistanceCode code;
    start(code);
    uint32_t total = header.image_bytes;
    uint32_t done = 0;
    for (;;) {
        if (next_bit(stream) == 0) {
            uint8_t byte = next_byte(stream);
            if (stream.failed) {
                break;
            }
            if (done == total) {
                error = "a byte at " + std::to_string(done) + " lies past the image's end (" +
                        std::to_string(total) + " bytes)";
                return -1;
            }
            into[done++] = byte;
            continue;
        }
        unsigned length = copy_length(stream);
        if (stream.failed) {
            break;
        }
        if (length == end_mark) {
            if (done < total) {
                error = "the compressed data end with " + std::to_string(done) + " of the " +
                        std::to_string(total) + " bytes of the image";
                return -1;
            }
            return 0;
        }
        if (length > longest_copy) {
            error = "the copy at byte " + std::to_string(done) + " is " + std::to_string(length) +
                    " bytes long, more than a copy may be (" + std::to_string(longest_copy) + ")";
            return -1;
        }
        unsigned distance = copy_distance(stream, code);
        if (stream.failed) {
            break;
        }
        if (distance > done) {
            error = "the copy at byte " + std::to_string(done) + " would begin at byte " +
                    std::to_string(static_cast<long>(done) - static_cast<long>(distance)) +
                    ", before the image's start";
            return -1;
        }
        if (length > total - done) {
            error = "the copy of " + std::to_string(length) + " bytes at byte " +
                    std::to_string(done) + " runs past the image's end (" + std::to_string(total) +
                    " bytes)";
            return -1;
        }
        // Byte by byte: a copy may overlap the bytes it makes (a distance below its length).
        for (unsigned i = 0; i < length; ++i, ++done) {
            into[done] = into[done - distance];
        }
    }
    error = cut_short(stream, done, total);
    return -1;
}
