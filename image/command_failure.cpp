#include "image/command_failure.h"

#include <cstdio>

#include "host/process.h"
#include "host/status_line.h"
#include "services/services.h"

void command_fail(const char* message, void* buffer) {
    status_line_erase();
    std::fputs(message, stderr);
    heap_free(buffer);
    program_exit(1);
}
