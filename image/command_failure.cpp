#include "image/command_failure.h"

#include <cstdio>

#include "platform/process.h"
#include "platform/services.h"
#include "platform/status_line.h"

void command_fail(const char* message, void* buffer) {
    status_line_erase();
    std::fputs(message, stderr);
    heap_free(buffer);
    program_exit(1);
}
