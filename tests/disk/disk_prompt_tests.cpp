// The prompt between the disks of a multi-disk run against the recording stand-in: the keys
// waiting are dropped before the question is shown, so a key pressed as soon as it shows is the
// one that answers it; and the run of disks around it, each checked after its prompt and before
// it is moved.

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "commands/disk_prompt.h"
#include "tests/fakes/recording_services.h"
#include "tests/support/run_program.h"

namespace {

const std::string question = "Insert next disk and hit a key when ready.";

TEST(DiskPrompt, DropsTheKeysWaitingBeforeItAsks) {
    reset_fake_services();
    // Standard error goes to a file for the prompt, so that each console call sees how much of
    // it had been written.
    std::FILE* errors = std::tmpfile();
    ASSERT_NE(errors, nullptr);
    std::fflush(stderr);
    int saved = dup(2);
    dup2(fileno(errors), 2);
    prompt_next_disk();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);

    ASSERT_EQ(service_calls.size(), 2u);
    EXPECT_EQ(service_calls[0].what, "discard keys");
    EXPECT_EQ(service_calls[0].errors_written, 0);
    EXPECT_EQ(service_calls[1].what, "wait key");
    EXPECT_EQ(service_calls[1].errors_written, static_cast<long>(question.size()));

    std::string shown(question.size() + 1, '\0');
    std::rewind(errors);
    EXPECT_EQ(std::fread(shown.data(), 1, shown.size(), errors), shown.size());
    EXPECT_EQ(shown, question + "\n");
    std::fclose(errors);
}

// ---- The run of disks ----

// What the run did, in order: "move N" for a disk moved, "check after K" for a disk checked once
// K prompts had been answered.
struct RunLog {
    std::vector<std::string> events;
};

void log_move(int disk, void* state) {
    static_cast<RunLog*>(state)->events.push_back("move " + std::to_string(disk));
}

void log_check(void* state) {
    size_t prompts = calls_named("wait key").size();
    static_cast<RunLog*>(state)->events.push_back("check after " + std::to_string(prompts));
}

TEST(ForEachDisk, PromptsAndChecksBetweenTwoDisksOnly) {
    struct Case {
        int count;
        std::vector<std::string> events;
    };
    for (const Case& c : {
             Case{0, {}},
             Case{1, {"move 0"}},
             Case{3, {"move 0", "check after 1", "move 1", "check after 2", "move 2"}},
         }) {
        reset_fake_services();
        RunLog log;
        testing::internal::CaptureStderr();
        for_each_disk(c.count, DISKRUN_TO_FILE, log_move, log_check, &log);
        std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.events, c.events) << c.count << " disks";
        std::string prompts;
        for (int disk = 1; disk < c.count; ++disk) {
            prompts += question + "\n";
        }
        EXPECT_EQ(shown, prompts) << c.count << " disks";
    }
}

// The line an interrupt ends a multi-disk run with, in the words of each kind of run: how many
// disks were moved whole, and the one moved in part.
TEST(InterruptedRun, SaysHowFarTheRunCame) {
    struct Case {
        DiskRunKind kind;
        int done;
        int count;
        bool in_part;
        std::string line;
    };
    for (const Case& c : {
             Case{DISKRUN_TO_FILE, 1, 3, false, "quillet: the file holds disk 1 of 3.\n"},
             Case{DISKRUN_TO_FILE, 2, 3, false, "quillet: the file holds disks 1 and 2 of 3.\n"},
             Case{DISKRUN_TO_FILE, 3, 5, true,
                  "quillet: the file holds disks 1 to 3 of 5 and part of disk 4.\n"},
             Case{DISKRUN_TO_FILE, 0, 2, true, "quillet: the file holds part of disk 1 of 2.\n"},
             Case{DISKRUN_TO_DISK, 1, 3, false, "quillet: disk 1 of 3 was written.\n"},
             Case{DISKRUN_TO_DISK, 2, 3, true,
                  "quillet: disks 1 and 2 of 3 were written, disk 3 only in part.\n"},
             Case{DISKRUN_TO_DISK, 0, 3, true, "quillet: disk 1 of 3 was written only in part.\n"},
             Case{DISKRUN_RESCUE, 1, 2, false, "quillet: disk 1 of 2 was read again.\n"},
             Case{DISKRUN_RESCUE, 1, 2, true,
                  "quillet: disk 1 of 2 was read again, disk 2 only in part.\n"},
         }) {
        EXPECT_EQ(interrupted_run_line(c.kind, c.done, c.count, c.in_part), c.line);
    }
}

} // namespace
