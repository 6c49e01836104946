// Fuzz target: any bytes as an XSA image. The header is read and the image unpacked into a
// block of exactly the size the header gives, so that no stream can make the reader read past
// the file or write past the image, or run on without end; one that is refused always says why.
// Seeds (seeds/xsa): small images the tests' encoder packed, a boot sector and empty sectors
// (long copies at distance 1) and BASIC text that repeats at many distances.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/xsa.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    XsaBytes bytes{data, size};
    XsaSource source{xsa_read_bytes, &bytes, size};
    XsaHeader header;
    std::string error;
    if (xsa_read_header(source, header, error) != 0) {
        if (error.empty()) {
            std::abort();
        }
        return 0;
    }
    if (header.image_bytes == 0 || header.image_bytes > xsa_largest_image_bytes ||
        header.data_offset > size) {
        std::abort();
    }
    std::vector<uint8_t> image(header.image_bytes);
    if (xsa_unpack(source, header, image.data(), error) != 0 && error.empty()) {
        std::abort();
    }
    return 0;
}
