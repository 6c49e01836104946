#include "commands/progress.h"

#include <chrono>
#include <cstdio>

#include "disk/disk_format.h"
#include "host/shown_name.h"
#include "host/status_line.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Progress {
    int disk_count = 1;
    int tracks_per_disk = largest_disk_tracks;
    int failed = 0;
    int tracks_done = 0;      // tracks of the run before the one shown
    double busy_seconds = 0;  // time spent on those tracks
    Clock::time_point mark{}; // when the time counted last
    Clock::time_point began{};
};

Progress progress;

void count_time() {
    Clock::time_point now = Clock::now();
    progress.busy_seconds += std::chrono::duration<double>(now - progress.mark).count();
    progress.mark = now;
}

} // namespace

void progress_start(int disk_count, int tracks_per_disk) {
    progress = Progress{};
    progress.disk_count = disk_count;
    progress.tracks_per_disk = tracks_per_disk;
    progress.mark = Clock::now();
    progress.began = progress.mark;
}

void progress_track(int disk, int track) {
    if (!status_line_wanted()) {
        return; // nothing to draw on a file or a pipe
    }
    count_time();
    progress.tracks_done = disk * progress.tracks_per_disk + track;
    char left[48] = "--:--";
    if (progress.tracks_done > 0) {
        int tracks_left = progress.disk_count * progress.tracks_per_disk - progress.tracks_done;
        long seconds =
            static_cast<long>(progress.busy_seconds / progress.tracks_done * tracks_left + 0.5);
        std::snprintf(left, sizeof left, "%ld:%02ld", seconds / 60, seconds % 60);
    }
    char line[160];
    std::snprintf(line, sizeof line,
                  "Disk %d of %d, track %d of %d, sectors not moved: %d, time left: %s", disk + 1,
                  progress.disk_count, track + 1, progress.tracks_per_disk, progress.failed, left);
    status_line_show(line);
}

void progress_count_failed(int sectors) { progress.failed += sectors; }

void progress_pause() {
    count_time();
    status_line_erase();
}

void progress_resume() { progress.mark = Clock::now(); }

void progress_end() { status_line_erase(); }

void progress_report_copy(const char* from, const char* to, int sectors_per_disk,
                          const char* failed_as, bool verified, const char* error_image) {
    if (!status_line_wanted()) {
        return; // a pipe or a file gets what it always got
    }
    long seconds = static_cast<long>(
        std::chrono::duration<double>(Clock::now() - progress.began).count() + 0.5);
    std::fprintf(stderr, "Copied %d disk%s of %d sectors from ", progress.disk_count,
                 progress.disk_count == 1 ? "" : "s", sectors_per_disk);
    put_shown_name(stderr, from);
    std::fputs(" to ", stderr);
    put_shown_name(stderr, to);
    std::fprintf(stderr, " in %ld:%02ld%s; ", seconds / 60, seconds % 60,
                 verified ? ", verified" : "");
    if (progress.failed == 0) {
        std::fputs("every sector moved.\n", stderr);
        return;
    }
    std::fprintf(stderr, "%d sector%s %s", progress.failed, progress.failed == 1 ? "" : "s",
                 failed_as);
    if (error_image != nullptr) {
        std::fputs(", marked in ", stderr);
        put_shown_name(stderr, error_image);
    }
    std::fputs(".\n", stderr);
}
