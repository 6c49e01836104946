#pragma once
// An XSA encoder of the tests' own, written from the format's public description (the author's
// own, as openMSX reads it), not from the product's decoder: a header ("PCK" 08h, the image's
// length, the compressed length, a NUL-ended name), then the LZ77 stream, its flag bits packed
// least significant first into flag bytes placed where a reader first needs a bit of them,
// copy lengths in their variable code, and copy distances in the adaptive Huffman code of 16
// classes, built anew after every 128 distances. Besides whole images packed with the longest
// matches found, the pieces of a stream can be put one by one, so that a test writes the
// damaged streams no packer would.

#include <cstdint>
#include <string>

// A stream being written: its bytes, the flag byte its next bit goes into, and the distance
// code's state.
struct XsaStream {
    std::string bytes;
    size_t flag_at = 0; // the flag byte being filled
    int flag_bits = 8;  // bits of it used: 8 when a next bit needs a new flag byte
    unsigned class_uses[16] = {};
    int parent[31] = {};    // of every node but the root
    int bit_of[31] = {};    // the bit that leads from its parent to it
    int distances_left = 0; // before the code is built again; 0 before the first build
};

// A plain byte of the image.
void xsa_put_byte(XsaStream& stream, uint8_t byte);

// A copy of `length` bytes (2 to 254; 256 too, which no packer writes) from `distance` bytes
// back (1 to 8194), whatever the bytes before hold.
void xsa_put_copy(XsaStream& stream, unsigned length, unsigned distance);

// The end mark (a copy length of 255).
void xsa_put_end(XsaStream& stream);

// An XSA file: the header for an image of image_bytes bytes and the name given, then the
// stream as it stands.
std::string xsa_file(uint32_t image_bytes, const XsaStream& stream,
                     const std::string& name = "DISK.DSK");

// The whole image packed: at each byte the longest earlier match of 2 to 254 bytes within the
// reach of the distances, else a plain byte, then the end mark.
std::string xsa_pack(const std::string& image, const std::string& name = "DISK.DSK");
