#include "image/xsa_unpack.h"

#include "host/files.h"
#include "image/virtual_disk_file.h"
#include "services/services.h"

namespace {

int read_file_bytes(void* state, uint64_t offset, uint8_t* into, size_t bytes) {
    int file = *static_cast<const int*>(state);
    return file_read_all_at(file, into, bytes, static_cast<long>(offset)) ? 0 : -1;
}

} // namespace

XsaUnpackResult xsa_unpack_to_heap(const XsaSource& source, uint8_t** image, long* bytes,
                                   std::string& problem) {
    *image = nullptr;
    *bytes = 0;
    XsaHeader header;
    if (xsa_read_header(source, header, problem) != 0) {
        return XSA_DAMAGED;
    }
    auto* held = static_cast<uint8_t*>(heap_alloc(header.image_bytes));
    if (held == nullptr) {
        return XSA_NO_MEMORY;
    }
    if (xsa_unpack(source, header, held, problem) != 0) {
        heap_free(held);
        return XSA_DAMAGED;
    }
    *image = held;
    *bytes = static_cast<long>(header.image_bytes);
    return XSA_UNPACKED;
}

bool xsa_file_says(int file, long length) {
    uint8_t head[sizeof xsa_magic] = {};
    return length >= static_cast<long>(sizeof head) &&
           file_read_all_at(file, head, sizeof head, 0) && xsa_header_says(head, sizeof head);
}

XsaUnpackResult xsa_unpack_file_to_heap(int file, long length, uint8_t** image, long* bytes,
                                        std::string& problem) {
    XsaSource source{read_file_bytes, &file, static_cast<uint64_t>(length)};
    return xsa_unpack_to_heap(source, image, bytes, problem);
}

VirtualDiskTake virtual_disk_unpack(VirtualDiskFile& image, std::string& problem) {
    long bytes = 0;
    switch (xsa_unpack_file_to_heap(image.file, image.length, &image.unpacked, &bytes, problem)) {
    case XSA_UNPACKED:
        break;
    case XSA_DAMAGED:
        return VDISK_DAMAGED;
    case XSA_NO_MEMORY:
        return VDISK_NO_MEMORY;
    }
    image.length = bytes;
    image.position = 0;
    return VDISK_TAKEN;
}
