#include "commands/disk_prompt.h"

#include <cstdio>

#include "commands/command_failure.h"
#include "commands/progress.h"
#include "host/process.h"
#include "services/services.h"

void prompt_next_disk() {
    progress_pause();
    // Keys typed before the question are dropped before it is shown: dropped after, a key pressed
    // as soon as it shows could go with them and the run would wait for another.
    console_discard_keys();
    std::fputs("Insert next disk and hit a key when ready.", stderr);
    console_wait_key();
    std::fputs("\n", stderr);
    progress_resume();
}

namespace {

// "disk 2", "disks 1 and 2", "disks 1 to 3": the first `done` disks.
std::string first_disks(int done) {
    if (done == 1) {
        return "disk 1";
    }
    return "disks 1 " + std::string(done == 2 ? "and " : "to ") + std::to_string(done);
}

// Says, on an interrupt, how far the run came.
void set_progress_line(DiskRunKind kind, int done, int count, bool in_part) {
    if (count < 2) {
        return;
    }
    set_interrupt_line(interrupted_run_line(kind, done, count, in_part).c_str());
}

} // namespace

std::string interrupted_run_line(DiskRunKind kind, int done, int count, bool in_part) {
    std::string of_count = " of " + std::to_string(count);
    std::string next = std::to_string(done + 1);
    if (kind == DISKRUN_TO_FILE) {
        if (done == 0) {
            return "quillet: the file holds part of disk 1" + of_count + ".\n";
        }
        return "quillet: the file holds " + first_disks(done) + of_count +
               (in_part ? " and part of disk " + next : "") + ".\n";
    }
    const char* moved = kind == DISKRUN_TO_DISK ? "written" : "read again";
    if (done == 0) {
        return "quillet: disk 1" + of_count + " was " + moved + " only in part.\n";
    }
    return "quillet: " + first_disks(done) + of_count + (done == 1 ? " was " : " were ") + moved +
           (in_part ? ", disk " + next + " only in part" : "") + ".\n";
}

void for_each_disk(int count, DiskRunKind kind, void (*move_one)(int disk, void* state),
                   void (*check_next)(void* state), void* state) {
    for (int disk = 0; disk < count; ++disk) {
        if (disk > 0) {
            set_progress_line(kind, disk, count, false);
            prompt_next_disk();
            check_next(state);
        }
        set_progress_line(kind, disk, count, true);
        move_one(disk, state);
    }
    // Past its disks the run is whole; what follows ends with the command's own lines.
    set_interrupt_line(nullptr);
}

void refuse_next_disk_of_other_format(const MsxFormat& next, const MsxFormat& first) {
    if (next.media == first.media) {
        return;
    }
    char line[96];
    std::snprintf(line, sizeof line, "Next disk is %s format, not %s as the first.\n", next.name,
                  first.name);
    command_fail(line, nullptr);
}
