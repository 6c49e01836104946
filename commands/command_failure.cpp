#include "commands/command_failure.h"

#include <cstdio>

#include "commands/messages.h"
#include "disk/verify.h"
#include "host/files.h"
#include "host/process.h"
#include "host/shown_name.h"
#include "host/status_line.h"
#include "services/services.h"

void command_fail(const char* message, void* buffer) {
    status_line_erase();
    std::fputs(message, stderr);
    heap_free(buffer);
    program_exit(1);
}

std::string open_failure_lines(const char* message, const char* name) {
    return std::string(message) + "quillet: " + shown_name(name) + ": " + file_open_failure() +
           "\n";
}

void command_fail_to_open(const char* message, const char* name, void* buffer) {
    command_fail(open_failure_lines(message, name).c_str(), buffer);
}

uint8_t* work_buffer_or_fail(size_t bytes) {
    auto* buffer = static_cast<uint8_t*>(heap_alloc(bytes));
    if (buffer == nullptr) {
        command_fail(message_no_memory, nullptr);
    }
    return buffer;
}

int read_back_or_fail(int failed, const char* message, void* buffer, int* unverified) {
    // A drive that is gone ends the run as a failed write does.
    if (failed == verify_not_ready) {
        command_fail(message, buffer);
    }
    *unverified += failed;
    return failed;
}

int output_file_or_fail(const char* name, void* buffer) {
    int file = file_create(name);
    if (file < 0) {
        command_fail_to_open(message_cant_open_output, name, buffer);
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
        command_fail_to_open(message_cant_open_input, name, buffer);
    }
    return file;
}
