// Placeholder until the machine description, console and heap are built.

#include <cstdlib>

#include "platform/services.h"

void machine_start() {}
void console_discard_keys() {}
int console_wait_key() { return 0; }
void* heap_alloc(size_t bytes) { return std::calloc(1, bytes); }
void heap_free(void* block) { std::free(block); }
