// The records of the files being written over, and the writes and cuts that keep every byte
// before a file's end the program's own.

#include "host/written_over.h"

#include <atomic>
#include <cerrno>
#include <unistd.h>

#include "host/whole_io.h"

namespace {

// A file being written over. The signal handler reads handle and end, so both are lock-free
// atomics; everything else is the program's alone.
struct WrittenOver {
    std::atomic<int> handle{-1}; // -1: a free record
    std::atomic<long long> end{0};
    long long position = 0; // where the next sequential write goes
    bool cut = false;       // no old byte remains beyond the end
};

// More than a command ever writes at once (an image, its error image and their new copies).
constexpr int most_written_over = 8;
WrittenOver written[most_written_over];

WrittenOver* record_of(int handle) {
    if (handle < 0) {
        return nullptr;
    }
    for (WrittenOver& record : written) {
        if (record.handle.load(std::memory_order_relaxed) == handle) {
            return &record;
        }
    }
    return nullptr;
}

// ftruncate, made again when a signal broke it. 0, or -1 with errno.
int cut_at(int handle, long long end) {
    while (ftruncate(handle, static_cast<off_t>(end)) != 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return 0;
}

int cut_record(WrittenOver& record) {
    if (record.cut) {
        return 0;
    }
    if (cut_at(record.handle.load(), record.end.load()) != 0) {
        return -1;
    }
    record.cut = true;
    return 0;
}

} // namespace

bool written_over_take(int handle) {
    WrittenOver* record = nullptr;
    for (WrittenOver& free : written) {
        if (free.handle.load(std::memory_order_relaxed) < 0) {
            record = &free;
            break;
        }
    }
    if (record == nullptr) {
        return false;
    }
    record->end.store(0);
    record->position = 0;
    record->cut = false;
    record->handle.store(handle);
    return true;
}

bool written_over(int handle) { return record_of(handle) != nullptr; }

long written_over_write(int handle, const void* buffer, size_t bytes, long long offset) {
    WrittenOver& record = *record_of(handle);
    bool sequential = offset == at_position;
    long long at = sequential ? record.position : offset;
    if (at > record.end.load() && cut_record(record) != 0) {
        return -1;
    }
    size_t moved = 0;
    long written = write_fully(handle, buffer, bytes, at, &moved);
    long long reached = at + static_cast<long long>(moved);
    if (reached > record.end.load()) {
        record.end.store(reached);
    }
    if (sequential) {
        record.position = reached;
    }
    // What the failed write left is kept; what lies beyond it is the old file's and goes.
    if (written < 0) {
        int error = errno;
        cut_record(record);
        errno = error;
    }
    return written;
}

int written_over_cut(int handle) {
    WrittenOver* record = record_of(handle);
    return record == nullptr ? 0 : cut_record(*record);
}

int written_over_finish(int handle) {
    WrittenOver* record = record_of(handle);
    if (record == nullptr) {
        return 0;
    }
    int cut = cut_record(*record);
    record->handle.store(-1);
    return cut;
}

void written_over_cut_all() {
    for (WrittenOver& record : written) {
        int handle = record.handle.load();
        if (handle >= 0) {
            // Only ftruncate here: a signal handler may call nothing else of this file.
            ftruncate(handle, static_cast<off_t>(record.end.load()));
        }
    }
}
