#include "image/command_failure.h"

#include <cstdio>

#include "platform/process.h"
#include "platform/services.h"

void command_fail(const char* message, void* buffer) {
    std::fputs(message, stderr);
    heap_free(buffer);
    program_exit(1);
}
