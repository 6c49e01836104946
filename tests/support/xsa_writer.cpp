/*
 * Encodes bytes as an LZ77 stream and puts a header before it. An item starts with a flag bit, 0
 * for a plain byte and 1 for a copy or the end mark. Flag bytes and whole bytes share one string,
 * so the order of the calls fixes the layout. The distance code adapts to the distances already
 * written and its state lives in XsaStream, so one object must serve a stream from its first item
 * to its last.
 */
#include "tests/support/xsa_writer.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int class_count = 16;
constexpr int node_count = 2 * class_count - 1;
constexpr int root = node_count - 1;
constexpr int distances_between_builds = 128;
// The extra bits after each class's code, and the first distance of each class.
constexpr int class_extra_bits[class_count] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
// A class covers 2 to the power of its extra bits: class 4 holds 5 and 6, so class 5 starts at 7.
// c may equal class_count, which gives the distance just past the last class.
constexpr unsigned first_distance(int c) {
    unsigned distance = 1;
    for (int i = 0; i < c; ++i) {
        distance += 1u << class_extra_bits[i];
    }
    return distance;
}
constexpr unsigned farthest_distance = first_distance(class_count) - 1; // 8194
constexpr unsigned longest_match = 254;

void put_bit(XsaStream& stream, int bit) {
    if (stream.flag_bits == 8) {
        // The flag byte gets its place only when a bit is needed, so plain bytes pushed before
        // that stand ahead of it. An index is kept because the string's storage may move as it
        // grows.
        stream.flag_at = stream.bytes.size();
        stream.bytes.push_back('\0');
        stream.flag_bits = 0;
    }
    if (bit != 0) {
        stream.bytes[stream.flag_at] = static_cast<char>(
            static_cast<uint8_t>(stream.bytes[stream.flag_at]) | 1u << stream.flag_bits);
    }
    ++stream.flag_bits;
}

// The low `count` bits of value, the highest first.
void put_bits(XsaStream& stream, unsigned value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        put_bit(stream, static_cast<int>(value >> i & 1));
    }
}

// The code of the classes from their uses: each use count halved, a weight of one more; then
// the two lightest free nodes, ordered by weight and then by number (leaves 0 to 15, then the
// joined nodes in the order they were made), are joined, the lightest under bit 0.
void build_code(XsaStream& stream) {
    std::vector<std::pair<unsigned, int>> free_nodes; // weight, node
    for (int c = 0; c < class_count; ++c) {
        // Halving lets old uses fade, and the added one gives an unused class a code too: 5 uses
        // become 2, weight 3. In the first build all weights are 1 and every code is 4 bits long.
        stream.class_uses[c] /= 2;
        free_nodes.push_back({1 + stream.class_uses[c], c});
    }
    for (int made = class_count; made < node_count; ++made) {
        std::sort(free_nodes.begin(), free_nodes.end());
        auto [light_weight, light] = free_nodes[0];
        auto [next_weight, next] = free_nodes[1];
        free_nodes.erase(free_nodes.begin(), free_nodes.begin() + 2);
        stream.parent[light] = made;
        stream.bit_of[light] = 0;
        stream.parent[next] = made;
        stream.bit_of[next] = 1;
        free_nodes.push_back({light_weight + next_weight, made});
    }
    stream.distances_left = distances_between_builds;
}

// The tree is linked upwards only, so the bits are gathered from leaf to root and put in reverse.
// The code must have been built: before that every parent is 0 and the walk never reaches the
// root.
void put_class(XsaStream& stream, int c) {
    std::vector<int> path;
    for (int node = c; node != root; node = stream.parent[node]) {
        path.push_back(stream.bit_of[node]);
    }
    for (auto bit = path.rbegin(); bit != path.rend(); ++bit) {
        put_bit(stream, *bit);
    }
}

void put_length(XsaStream& stream, unsigned length) {
    if (length <= 4) {
        // 2: 0; 3: 10; 4: 110.
        for (unsigned i = 2; i < length; ++i) {
            put_bit(stream, 1);
        }
        put_bit(stream, 0);
        return;
    }
    unsigned value = length - 1; // 4 to 255: its top bit is implied
    // Length 10 gives value 9 (binary 1001) and count 3, so the bits are 111, 1, 0 and then 001.
    int count = 0;
    while (value >> (count + 1) != 0) {
        ++count;
    }
    put_bits(stream, 0b111, 3);
    for (int i = 2; i < count; ++i) {
        put_bit(stream, 1);
    }
    // Seven is the largest count, so its run of ones needs no closing 0.
    if (count < 7) {
        put_bit(stream, 0);
    }
    put_bits(stream, value, count);
}

void put_distance(XsaStream& stream, unsigned distance) {
    if (stream.distances_left == 0) {
        build_code(stream);
    }
    int c = class_count - 1;
    // The distance must be at least 1, where class 0 starts, or the search would not stop there.
    while (first_distance(c) > distance) {
        --c;
    }
    put_class(stream, c);
    unsigned extra = distance - first_distance(c);
    // Distance 1000 is in class 12, which starts at 515: the extra 485 goes out as the byte 229
    // and then one bit, 1.
    if (class_extra_bits[c] >= 8) {
        stream.bytes.push_back(static_cast<char>(extra & 0xFF));
        put_bits(stream, extra >> 8, class_extra_bits[c] - 8);
    } else {
        put_bits(stream, extra, class_extra_bits[c]);
    }
    ++stream.class_uses[c];
    if (--stream.distances_left == 0) {
        build_code(stream);
    }
}

void put_le32(std::string& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
    }
}

} // namespace

void xsa_put_byte(XsaStream& stream, uint8_t byte) {
    // The bit goes first, as it may open a flag byte that has to stand before the plain byte.
    put_bit(stream, 0);
    stream.bytes.push_back(static_cast<char>(byte));
}

void xsa_put_copy(XsaStream& stream, unsigned length, unsigned distance) {
    put_bit(stream, 1);
    put_length(stream, length);
    put_distance(stream, distance);
}

void xsa_put_end(XsaStream& stream) {
    put_bit(stream, 1);
    put_length(stream, 255);
}

std::string xsa_file(uint32_t image_bytes, const XsaStream& stream, const std::string& name) {
    std::string file = "PCK\x08";
    put_le32(file, image_bytes);
    put_le32(file, static_cast<uint32_t>(stream.bytes.size()));
    file += name;
    file.push_back('\0');
    return file + stream.bytes;
}

std::string xsa_pack(const std::string& image, const std::string& name) {
    XsaStream stream;
    // The places of each pair of bytes, the latest first, as chains through `earlier`.
    std::vector<long> latest(1 << 16, -1);
    std::vector<long> earlier(image.size(), -1);
    auto pair_at = [&](size_t at) {
        return static_cast<uint8_t>(image[at]) << 8 | static_cast<uint8_t>(image[at + 1]);
    };
    auto remember = [&](size_t at) {
        if (at + 1 < image.size()) {
            earlier[at] = latest[pair_at(at)];
            latest[pair_at(at)] = static_cast<long>(at);
        }
    };
    size_t at = 0;
    while (at < image.size()) {
        size_t best_length = 0;
        size_t best_distance = 0;
        if (at + 1 < image.size()) {
            size_t most = std::min<size_t>(longest_match, image.size() - at);
            // Bounds the work on long chains: at most the 256 nearest places are compared.
            int tries = 256;
            for (long from = latest[pair_at(at)];
                 from >= 0 && at - static_cast<size_t>(from) <= farthest_distance && tries-- > 0;
                 from = earlier[static_cast<size_t>(from)]) {
                size_t length = 0;
                // A match may run past `at` into bytes the copy itself makes: "aaaaa" becomes a
                // plain byte and a copy of length 4 from distance 1.
                while (length < most &&
                       image[static_cast<size_t>(from) + length] == image[at + length]) {
                    ++length;
                }
                if (length > best_length) {
                    best_length = length;
                    best_distance = at - static_cast<size_t>(from);
                }
            }
        }
        if (best_length >= 2) {
            xsa_put_copy(stream, static_cast<unsigned>(best_length),
                         static_cast<unsigned>(best_distance));
        } else {
            xsa_put_byte(stream, static_cast<uint8_t>(image[at]));
            best_length = 1;
        }
        // Places inside a copy are remembered too, but only once it is written, so a search never
        // meets its own place.
        for (size_t i = 0; i < best_length; ++i) {
            remember(at + i);
        }
        at += best_length;
    }
    xsa_put_end(stream);
    return xsa_file(static_cast<uint32_t>(image.size()), stream, name);
}
