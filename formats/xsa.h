#pragma once
// The XSA image: the compressed form in which MSX collections keep a disk image. Telling one by
// its first bytes, reading its header, and unpacking the raw image it holds, bounded on any
// input: the unpacked bytes never pass the length the header gives, which is at most the largest
// MSX disk; every copy reaches only bytes already unpacked; every read stays inside the source;
// the memory used is the caller's block for the image and a small window of the source. The one
// home of the format's facts: the program's virtual disk file, L and the machine's XSA disk all
// read XSA images through it. What the format is and what the reader ignores is said in xsa.cpp.

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/msx_formats.h"

// Where an XSA image's bytes come from: `read` copies `bytes` bytes at `offset` (from the file's
// first byte) into `into`, giving 0, or -1 when the source cannot give them all; `bytes` is
// what the source holds.
struct XsaSource {
    int (*read)(void* state, uint64_t offset, uint8_t* into, size_t bytes) = nullptr;
    void* state = nullptr;
    uint64_t bytes = 0;
};

// Bytes in memory as a source: the state for xsa_read_bytes.
struct XsaBytes {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};

// The source's read over an XsaBytes (state): 0, or -1 for bytes past its end.
int xsa_read_bytes(void* state, uint64_t offset, uint8_t* into, size_t bytes);

// The four bytes every XSA image begins with: "PCK" and 08h.
constexpr uint8_t xsa_magic[4] = {'P', 'C', 'K', 0x08};

// The largest image an XSA may hold here: the largest MSX disk (2DD, 9 sectors a track,
// 737,280 bytes). An XSA holds one disk; a header that gives more is damaged or no disk's.
constexpr uint32_t xsa_largest_image_bytes = [] {
    long largest = 0;
    for (const MsxFormat& format : msx_formats) {
        largest = msx_format_bytes(format) > largest ? msx_format_bytes(format) : largest;
    }
    return static_cast<uint32_t>(largest);
}();

// What the header says: the size of the image it holds, and where its compressed data begin.
struct XsaHeader {
    uint32_t image_bytes = 0;
    uint64_t data_offset = 0;
};

// True when a file's first bytes (size of them) are those of an XSA image.
bool xsa_header_says(const uint8_t* bytes, size_t size);

// Reads the header at the start of source. 0, or -1 with `error` saying what is wrong (another
// magic, a file that ends inside the header or the original file's name, an image size of 0 or
// past xsa_largest_image_bytes, a source that cannot be read).
int xsa_read_header(const XsaSource& source, XsaHeader& header, std::string& error);

// Unpacks the image whose header xsa_read_header gave into `into`, which holds
// header.image_bytes bytes. 0 once every byte of the image is unpacked; -1 with `error` saying
// what is wrong (a copy that reaches before the image's start or past its end, a copy longer
// than a copy may be, compressed data that end before the end mark or with the image short,
// a source that cannot be read).
int xsa_unpack(const XsaSource& source, const XsaHeader& header, uint8_t* into, std::string& error);

// The words of an XSA image's refusal between its name and the reason the reader gives.
constexpr char xsa_unusable_words[] = "is not a usable XSA image: ";
