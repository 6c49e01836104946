// The XSA reader against files written by the tests' own encoder (tests/support/xsa_writer.h,
// from the format's public description; openMSX reads its files as the images they hold, see
// tests/blackbox/xsa_tests.cpp): whole disks unpacked bit for bit, every copy length and every
// distance class's edges, and damaged files each refused with its reason.

#include "formats/xsa.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <vector>

#include "tests/support/blackbox_machine.h"
#include "tests/support/d88_writer.h"
#include "tests/support/flux_captures.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"
#include "tests/support/xsa_writer.h"

namespace {

struct Unpacked {
    int status = -1;
    std::string image;
    std::string error;
};

Unpacked unpack(const std::string& file) {
    Unpacked result;
    XsaBytes bytes{reinterpret_cast<const uint8_t*>(file.data()), file.size()};
    XsaSource source{xsa_read_bytes, &bytes, file.size()};
    XsaHeader header;
    if (xsa_read_header(source, header, result.error) != 0) {
        return result;
    }
    // Exactly the image's size, so that a write past it is caught by the sanitizers.
    std::vector<uint8_t> into(header.image_bytes);
    result.status = xsa_unpack(source, header, into.data(), result.error);
    result.image.assign(into.begin(), into.end());
    return result;
}

std::string random_bytes(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

// An image made of pieces that repeat earlier bytes at every distance a copy may reach (1 to
// 8194) and at lengths past a copy's longest, between runs of random bytes: what an LZ77
// packer finds in it uses every length and every distance class.
std::string repeating_image(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string image = random_bytes(64, seed);
    while (image.size() < count) {
        if (random() % 4 == 0) {
            image += random_bytes(1 + random() % 40, static_cast<unsigned>(random()));
            continue;
        }
        size_t reach = std::min<size_t>(image.size(), 8194);
        size_t distance = 1 + random() % reach;
        size_t length = 2 + random() % 300;
        for (size_t i = 0; i < length; ++i) {
            image.push_back(image[image.size() - distance]);
        }
    }
    image.resize(count);
    return image;
}

std::string filled(size_t count, char byte) { return std::string(count, byte); }

TEST(XsaImage, PackedImagesUnpackBitForBit) {
    struct Case {
        const char* name;
        std::string image;
    };
    const Case cases[] = {
        {"zeros", filled(737280, '\0')},
        {"formatted E5h", filled(737280, '\xE5')},
        {"sectors that name themselves", raw_image(80, 2, 9)},
        {"an empty file system, 8 sectors", empty_file_system(8)},
        {"1D 8 sector", raw_image(40, 1, 8)},
        {"random bytes", random_bytes(737280, 1)},
        {"repeats at every distance", repeating_image(737280, 2)},
        {"one byte", "Q"},
        {"one sector", marked_boot_sector(9)},
    };
    for (const Case& c : cases) {
        std::string file = xsa_pack(c.image);
        Unpacked got = unpack(file);
        EXPECT_EQ(got.status, 0) << c.name << ": " << got.error;
        EXPECT_SAME_BYTES(got.image, c.image) << c.name;
    }
}

TEST(XsaImage, RealDisksUnpackBitForBit) {
    SKIP_WITHOUT_FLUX_CAPTURES();
    for (const char* name : {"transylvania/Transylvania.img", "kf360/ref.img"}) {
        std::string image = read_file(flux_captures_folder() / name);
        Unpacked got = unpack(xsa_pack(image, "GAME.DSK"));
        EXPECT_EQ(got.status, 0) << name << ": " << got.error;
        EXPECT_SAME_BYTES(got.image, image) << name;
    }
}

// Every copy length (2 to 254) at the first and last distance of every class, after enough
// bytes for the farthest: hundreds of distances, so the code is built anew several times.
TEST(XsaImage, EveryLengthAndEveryDistanceClass) {
    std::string image = random_bytes(8194, 3);
    XsaStream stream;
    for (char byte : image) {
        xsa_put_byte(stream, static_cast<uint8_t>(byte));
    }
    const unsigned edges[] = {1,   2,    3,    4,    5,    6,    7,    10,  11,  18,
                              19,  34,   35,   66,   67,   130,  131,  258, 259, 514,
                              515, 1026, 1027, 2050, 2051, 4098, 4099, 8194};
    size_t edge = 0;
    for (unsigned length = 2; length <= 254; ++length) {
        for (int twice = 0; twice < 2; ++twice) {
            unsigned distance = edges[edge++ % std::size(edges)];
            xsa_put_copy(stream, length, distance);
            for (unsigned i = 0; i < length; ++i) {
                image.push_back(image[image.size() - distance]);
            }
        }
    }
    xsa_put_end(stream);
    Unpacked got = unpack(xsa_file(static_cast<uint32_t>(image.size()), stream));
    EXPECT_EQ(got.status, 0) << got.error;
    EXPECT_SAME_BYTES(got.image, image);
}

// A stream of `literals` plain bytes 'A', 'B', ... with nothing after them.
XsaStream plain_bytes(int literals) {
    XsaStream stream;
    for (int i = 0; i < literals; ++i) {
        xsa_put_byte(stream, static_cast<uint8_t>('A' + i));
    }
    return stream;
}

XsaStream ended(XsaStream stream) {
    xsa_put_end(stream);
    return stream;
}

XsaStream with_copy(XsaStream stream, unsigned length, unsigned distance) {
    xsa_put_copy(stream, length, distance);
    return stream;
}

std::string with_byte(std::string file, size_t at, char byte) {
    file[at] = byte;
    return file;
}

std::string header_of(uint32_t image_bytes) {
    std::string file = xsa_file(image_bytes, XsaStream{});
    return file.substr(0, 12);
}

TEST(XsaImage, DamagedFilesAreRefusedWithTheirReason) {
    const std::string packed = xsa_pack(raw_image(80, 2, 9));
    struct Case {
        const char* name;
        std::string file;
        std::string error;
    };
    const Case cases[] = {
        {"another magic", with_byte(packed, 3, '\x09'), "it does not begin with \"PCK\" and 08h"},
        {"cut inside the header", packed.substr(0, 7),
         "the file holds 7 bytes, less than its header"},
        {"cut inside the name", packed.substr(0, 15),
         "the file ends inside the original file's name"},
        {"no name's end", header_of(10) + "DISK.DSK",
         "the file ends inside the original file's name"},
        {"an image of 0 bytes", xsa_file(0, ended(plain_bytes(0))),
         "its header gives an image of 0 bytes"},
        {"an image past the largest disk", xsa_file(737281, ended(plain_bytes(3))),
         "its header gives an image of 737281 bytes, more than the largest MSX disk holds "
         "(737280)"},
        {"cut inside the data", xsa_file(10, plain_bytes(6)),
         "the file ends inside the compressed data, with 6 of the 10 bytes of the image "
         "unpacked"},
        {"no end mark", xsa_file(10, plain_bytes(10)),
         "the file ends inside the compressed data, with 10 of the 10 bytes of the image "
         "unpacked"},
        {"an end mark before the image is whole", xsa_file(10, ended(plain_bytes(5))),
         "the compressed data end with 5 of the 10 bytes of the image"},
        {"a copy before the start", xsa_file(10, ended(with_copy(plain_bytes(3), 4, 4))),
         "the copy at byte 3 would begin at byte -1, before the image's start"},
        {"a copy at the very start", xsa_file(10, ended(with_copy(plain_bytes(0), 2, 1))),
         "the copy at byte 0 would begin at byte -1, before the image's start"},
        {"a copy past the image's end", xsa_file(10, ended(with_copy(plain_bytes(8), 3, 2))),
         "the copy of 3 bytes at byte 8 runs past the image's end (10 bytes)"},
        {"a plain byte past the image's end", xsa_file(4, ended(plain_bytes(5))),
         "a byte at 4 lies past the image's end (4 bytes)"},
        {"a copy of 256 bytes", xsa_file(300, ended(with_copy(plain_bytes(2), 256, 1))),
         "the copy at byte 2 is 256 bytes long, more than a copy may be (254)"},
    };
    for (const Case& c : cases) {
        Unpacked got = unpack(c.file);
        EXPECT_NE(got.status, 0) << c.name;
        EXPECT_EQ(got.error, c.error) << c.name;
    }
    // The largest disk itself is taken.
    Unpacked largest = unpack(xsa_pack(filled(737280, '\x5A')));
    EXPECT_EQ(largest.status, 0) << largest.error;
}

// A file cut anywhere, or with any byte of it changed, is unpacked or refused with a reason;
// the reader never reads past the source nor writes past the image (the sanitizers' build).
TEST(XsaImage, EveryCutAndEveryChangedByteEndsWithAnAnswer) {
    const std::string image = repeating_image(4096, 4);
    const std::string packed = xsa_pack(image);
    for (size_t size = 0; size < packed.size(); ++size) {
        Unpacked got = unpack(packed.substr(0, size));
        EXPECT_NE(got.status, 0) << size;
        EXPECT_FALSE(got.error.empty()) << size;
        EXPECT_EQ(got.error.find('\n'), std::string::npos) << size;
    }
    for (size_t at = 0; at < packed.size(); ++at) {
        Unpacked got = unpack(with_byte(packed, at, static_cast<char>(packed[at] ^ 0x5A)));
        EXPECT_TRUE(got.status == 0 || !got.error.empty()) << at;
    }
}

TEST(XsaImage, KnownByItsFirstBytes) {
    const std::string packed = xsa_pack("some bytes");
    auto says = [](const std::string& bytes) {
        return xsa_header_says(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    };
    EXPECT_TRUE(says(packed));
    EXPECT_TRUE(says("PCK\x08"));
    EXPECT_FALSE(says("PCK"));
    EXPECT_FALSE(says("PCK\x09...."));
    EXPECT_FALSE(says(marked_boot_sector(9)));
}

// The seeds of the fuzz target are files the reader takes, so that fuzzing starts past its
// first checks.
TEST(XsaImage, FuzzSeedsUnpack) {
    int seeds = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(QUILLET_FUZZ_SEEDS) / "xsa")) {
        Unpacked got = unpack(read_file(entry.path()));
        EXPECT_EQ(got.status, 0) << entry.path() << ": " << got.error;
        ++seeds;
    }
    EXPECT_GT(seeds, 0);
}

} // namespace
