// The trace of service calls: one line per call, appended to the description's trace file in a
// single write, so that a line is whole even when the program ends right after it.

#include "machine/core/trace.h"

#include "host/whole_io.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <unistd.h>

#include "machine/core/machine.h"

bool trace_enabled() { return machine.trace_fd >= 0; }

void trace_line(const char* format, ...) {
    if (machine.trace_fd < 0) {
        return;
    }
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(line, sizeof line - 1, format, arguments);
    va_end(arguments);
    if (length < 0) {
        return;
    }
    size_t size = static_cast<size_t>(length) < sizeof line - 1 ? static_cast<size_t>(length)
                                                                : sizeof line - 2;
    line[size++] = '\n';
    // A trace that cannot be written is not the program's failure.
    (void)write_fully(machine.trace_fd, line, size);
}
