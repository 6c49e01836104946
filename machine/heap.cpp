// The program's heap. Each block carries its size in front of it, so that with `[dos] memory`
// the bytes held at once can be counted exactly and an allocation that does not fit fails, as
// a DOS memory allocation would.

#include <cstdlib>
#include <cstring>

#include "host/far_memory.h"
#include "machine/core/machine.h"
#include "services/services.h"

namespace {

// Keeps the block itself aligned for any type.
constexpr size_t block_header = alignof(std::max_align_t) > sizeof(size_t)
                                    ? alignof(std::max_align_t)
                                    : sizeof(size_t);

size_t bytes_held = 0;

} // namespace

void* heap_alloc(size_t bytes) {
    if (bytes > static_cast<size_t>(-1) - block_header) {
        return nullptr;
    }
    if (machine.memory_limit >= 0 &&
        (bytes > static_cast<unsigned long long>(machine.memory_limit) ||
         bytes_held > static_cast<unsigned long long>(machine.memory_limit) - bytes)) {
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(std::calloc(1, block_header + bytes));
    if (block == nullptr) {
        return nullptr;
    }
    std::memcpy(block, &bytes, sizeof bytes);
    bytes_held += bytes;
    far_register(block + block_header, bytes);
    return block + block_header;
}

void heap_free(void* memory) {
    if (memory == nullptr) {
        return;
    }
    far_release(memory);
    unsigned char* block = static_cast<unsigned char*>(memory) - block_header;
    size_t bytes = 0;
    std::memcpy(&bytes, block, sizeof bytes);
    bytes_held -= bytes;
    std::free(block);
}
