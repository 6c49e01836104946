#include "commands/command_failure.h"

#include <cstdio>

#include "commands/messages.h"
#include "host/files.h"
#include "host/process.h"
#include "host/status_line.h"
#include "services/services.h"

void command_fail(const char* message, void* buffer) {
    status_line_erase();
    std::fputs(message, stderr);
    heap_free(buffer);
    program_exit(1);
}

uint8_t* work_buffer_or_fail(size_t bytes) {
    auto* buffer = static_cast<uint8_t*>(heap_alloc(bytes));
    if (buffer == nullptr) {
        command_fail(message_no_memory, nullptr);
    }
    return buffer;
}

int output_file_or_fail(const char* name, void* buffer) {
    int file = file_create(name);
    if (file < 0) {
        command_fail(message_cant_open_output, buffer);
    }
    return file;
}

void close_output_or_fail(int file, void* buffer) {
    if (file_close_synced(file) != 0) {
        command_fail(message_cant_write_image, buffer);
    }
}

int input_file_or_fail(const char* name, void* buffer) {
    int file = file_open_input(name);
    if (file < 0) {
        command_fail(message_cant_open_input, buffer);
    }
    return file;
}
