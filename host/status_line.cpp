#include "host/status_line.h"

#include <cstdio>
#include <unistd.h>

namespace {

constexpr char erase_sequence[] = "\r\033[K"; // to the start of the row, clear to its end

int terminal = -1; // -1: not asked yet
bool shown = false;

} // namespace

bool status_line_wanted() {
    if (terminal < 0) {
        terminal = isatty(STDERR_FILENO) ? 1 : 0;
    }
    return terminal == 1;
}

void status_line_show(const char* text) {
    if (!status_line_wanted()) {
        return;
    }
    // Drawn as a whole and cleared to the end of the row, so a shorter text leaves no rest.
    std::fprintf(stderr, "\r%s\033[K", text);
    std::fflush(stderr);
    shown = true;
}

void status_line_erase() {
    if (!shown) {
        return;
    }
    std::fputs(erase_sequence, stderr);
    std::fflush(stderr);
    shown = false;
}
