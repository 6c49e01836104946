#include "tests/support/stream_wait.h"

#include <chrono>
#include <poll.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Reads what fd holds now into seen, waiting up to 100 ms for it. False at the end of the stream.
bool read_some(int fd, std::string& seen) {
    pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) {
        return true;
    }
    char chunk[512];
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got <= 0) {
        return false;
    }
    seen.append(chunk, static_cast<size_t>(got));
    return true;
}

} // namespace

bool read_until(int fd, const std::string& text, std::string& seen) {
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (seen.find(text) == std::string::npos) {
        if (Clock::now() > deadline || !read_some(fd, seen)) {
            return false;
        }
    }
    return true;
}

void read_to_end(int fd, std::string& seen) {
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline && read_some(fd, seen)) {
    }
}
