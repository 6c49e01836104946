// Every file a command writes is held with an exclusive lock while it is written, and every file
// R, B, N and L read with a shared one: a second writer of the same file, or a reader of a file
// another program writes, is refused with one line and status 1 before anything is changed, so
// two runs can never mix their disks in one file nor a half-written file be copied. Locks of
// other programs are seen whether they take them with flock or with fcntl (lockf).

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

#include "tests/support/bios_copy_fixtures.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/folder_test.h"
#include "tests/support/interactive_run.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"
#include "tests/support/stream_wait.h"

namespace {

namespace fs = std::filesystem;

const std::string machine = "[unit.0]\ndisk = \"a.dsk\"\n";
const std::string m_media = "New virtual disk MEDIA type is 0\n\n";

struct LockCase {
    std::string title;
    std::vector<std::string> args;
    std::string locked;         // the file another program holds
    std::string printed_before; // what the command prints before it opens that file
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.title; }

class LockedOutput : public InFolder<testing::TestWithParam<LockCase>> {};

TEST_P(LockedOutput, IsRefusedBeforeItIsCut) {
    const LockCase& c = GetParam();
    write_file(folder / "a.dsk", patterned_disk(9, 1));
    write_file(folder / "source.dsk", patterned_disk(9, 2));
    write_file(folder / c.locked, "another program's work");
    int holder = open((folder / c.locked).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    RunResult result = run_quillet(c.args, machine_in(folder, machine));
    close(holder);
    EXPECT_EQ(result.status, 1);
    // flock does not tell a writer from a reader: the holder may only be reading the file.
    EXPECT_EQ(result.err, expected_err(c.printed_before + "quillet: " + c.locked +
                                       " is in use by another program.\n"));
    EXPECT_EQ(read_file(folder / c.locked), "another program's work");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, LockedOutput, testing::Values(
    LockCase{"v_through_dos", {"V", "A:", "out.dsk"}, "out.dsk", ""},
    LockCase{"v_through_the_pc98_bios", {"V", "A:", "out.dsk", "/98"}, "out.dsk",
             bios_preamble("/98", 9)},
    LockCase{"v_error_image", {"V", "A:", "out.dsk", "/AT"}, "out.DDS",
             bios_preamble("/AT", 9) + "Copying Virtual disk from real disk...\n"},
    LockCase{"m", {"M", "A:", "out.dsk"}, "out.dsk", m_media},
    LockCase{"n", {"N", "source.dsk", "out.dsk"}, "out.dsk", m_media},
    LockCase{"s", {"S", "A:", "out.bsc"}, "out.bsc", ""}),
    [](const auto& info) { return info.param.title; });
// clang-format on

// How another program holds a file: the two kinds of lock Linux programs take, each of a
// writer and of a reader.
enum class Holder { flock_exclusive, flock_shared, fcntl_write, fcntl_read };

// Takes the holder's lock on an open file. True once it is held.
bool take_lock(int file, Holder holder) {
    struct flock request = {};
    request.l_whence = SEEK_SET;
    switch (holder) {
    case Holder::flock_exclusive:
        return flock(file, LOCK_EX | LOCK_NB) == 0;
    case Holder::flock_shared:
        return flock(file, LOCK_SH | LOCK_NB) == 0;
    case Holder::fcntl_write:
        return lockf(file, F_TLOCK, 0) == 0;
    case Holder::fcntl_read:
        request.l_type = F_RDLCK;
        return fcntl(file, F_SETLK, &request) == 0;
    }
    return false;
}

// Another process that holds a lock on a file until it is let go. fcntl locks belong to a
// process, so the holder must be one of its own; it says through a pipe when the lock is held.
class LockHolder {
  public:
    LockHolder(const fs::path& file, Holder holder) {
        int ready[2] = {-1, -1};
        int release[2] = {-1, -1};
        if (pipe(ready) != 0 || pipe(release) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release[1]);
            int handle = open(file.c_str(), O_RDWR);
            char answer = handle >= 0 && take_lock(handle, holder) ? 'y' : 'n';
            if (write(ready[1], &answer, 1) != 1) {
                _exit(1);
            }
            // Holds the lock until the test closes its end of the pipe.
            char none = 0;
            while (read(release[0], &none, 1) > 0) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        char answer = 'n';
        held_ = pid_ > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
    }
    ~LockHolder() {
        if (release_ >= 0) {
            close(release_);
        }
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool held() const { return held_; }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

struct HolderCase {
    std::string title;
    Holder holder;
    std::string to_writer; // the line's ending for a writer; "" when it is not refused
    std::string to_reader; // the same for a reader
};

void PrintTo(const HolderCase& c, std::ostream* os) { *os << c.title; }

const std::string in_use = " is in use by another program.\n";
const std::string being_written = " is being written by another program.\n";

struct CommandCase {
    std::string title;
    std::vector<std::string> args;
    std::map<std::string, std::string> files; // the folder's files before the run, a.dsk besides
    std::string locked;                       // the file another program holds
    bool writes_it;                           // the command writes that file, else reads it
    std::string printed_before;               // what the command prints before it opens it
    std::vector<std::string> made_new;        // files a refusal leaves new and empty
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.title; }

std::map<std::string, std::string> folder_files(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files[entry.path().filename().string()] = read_file(entry.path());
    }
    return files;
}

class HeldFile : public InFolder<testing::TestWithParam<std::tuple<HolderCase, CommandCase>>> {
  protected:
    void fill(const fs::path& where, const CommandCase& c) {
        fs::create_directories(where);
        write_file(where / "a.dsk", patterned_disk(9, 1));
        for (const auto& [name, bytes] : c.files) {
            write_file(where / name, bytes);
        }
        machine_in(where, machine);
    }
};

TEST_P(HeldFile, IsRefusedOnlyWhereTheLocksConflict) {
    const auto& [h, c] = GetParam();
    fs::path held = folder / "held";
    fs::path free = folder / "free";
    fill(held, c);
    fill(free, c);
    std::map<std::string, std::string> before = folder_files(held);

    RunResult result;
    {
        LockHolder holder(held / c.locked, h.holder);
        ASSERT_TRUE(holder.held());
        result = run_quillet(c.args, machine_in(held, machine));
    }
    const std::string& ending = c.writes_it ? h.to_writer : h.to_reader;
    if (ending.empty()) {
        // A lock that does not conflict changes nothing: the run is the one with no holder.
        RunResult alone = run_quillet(c.args, machine_in(free, machine));
        EXPECT_EQ(alone.status, 0) << alone.err;
        EXPECT_EQ(result.status, alone.status);
        EXPECT_EQ(result.err, alone.err);
        EXPECT_TRUE(folder_files(held) == folder_files(free));
        return;
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected_err(c.printed_before + "quillet: " + c.locked + ending));
    std::map<std::string, std::string> expected = before;
    for (const std::string& name : c.made_new) {
        expected[name] = "";
    }
    std::map<std::string, std::string> after = folder_files(held);
    EXPECT_EQ(after.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
        EXPECT_TRUE(after[name] == bytes) << name << " changed";
    }
}

const std::string boot_sector = image_sectors(patterned_disk(9, 3), 0);

// clang-format off
INSTANTIATE_TEST_SUITE_P(Locks, HeldFile, testing::Combine(
    testing::Values(
        HolderCase{"flock_exclusive", Holder::flock_exclusive, in_use, being_written},
        HolderCase{"flock_shared", Holder::flock_shared, in_use, ""},
        HolderCase{"fcntl_write", Holder::fcntl_write, being_written, being_written},
        HolderCase{"fcntl_read", Holder::fcntl_read, in_use, ""}),
    testing::Values(
        CommandCase{"v_writer", {"V", "A:", "out.dsk"}, {{"out.dsk", "another program's work"}},
                    "out.dsk", true, "", {}},
        CommandCase{"rescue_pass_image", {"V", "A:", "game.dsk", "/98", "/U"},
                    {{"game.dsk", patterned_disk(9, 2)}, {"game.DDS", error_image()}},
                    "game.dsk", true, "", {}},
        CommandCase{"rescue_pass_error_image", {"V", "A:", "game.dsk", "/98", "/U"},
                    {{"game.dsk", patterned_disk(9, 2)}, {"game.DDS", error_image({{7, 4}})}},
                    "game.DDS", false, "", {}},
        CommandCase{"r_reader", {"R", "in.dsk", "A:"}, {{"in.dsk", patterned_disk(9, 2)}},
                    "in.dsk", false, "", {}},
        CommandCase{"b_reader", {"B", "boot.bsc", "A:"}, {{"boot.bsc", boot_sector}},
                    "boot.bsc", false, "", {}},
        CommandCase{"n_reader", {"N", "source.dsk", "new.dsk"},
                    {{"source.dsk", patterned_disk(9, 2)}}, "source.dsk", false, m_media,
                    {"new.dsk"}},
        CommandCase{"l_reader", {"L", "game.dsk"},
                    {{"game.dsk", patterned_disk(9, 2)}, {"game.DDS", error_image({{7, 4}})}},
                    "game.dsk", false, "", {}},
        CommandCase{"l_error_image", {"L", "game.dsk"},
                    {{"game.dsk", patterned_disk(9, 2)}, {"game.DDS", error_image({{7, 4}})}},
                    "game.DDS", false, "", {}})),
    [](const auto& info) {
        return std::get<0>(info.param).title + "_" + std::get<1>(info.param).title;
    });
// clang-format on

using OutputLock = InFolder<>;

// A pipe or a device has no length to cut, and several programs may write one at once: only
// regular files are locked, so a lock another program holds on a pipe does not refuse it.
TEST_F(OutputLock, PipeIsNotLocked) {
    std::string a = patterned_disk(9, 1);
    write_file(folder / "a.dsk", a);
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    int holder = open((folder / "pipe").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    RunResult result = run_quillet({"S", "A:", "pipe"}, machine_in(folder, machine));
    EXPECT_EQ(result.status, 0) << result.err;
    std::string sector(disk_sector_bytes, '\0');
    EXPECT_EQ(read(holder, sector.data(), sector.size()), static_cast<ssize_t>(sector.size()));
    EXPECT_SAME_BYTES(sector, image_sectors(a, 0));
    close(holder);
}

// Two runs copying into one file: the first holds it while it waits for the next disk, the
// second is refused without touching it, and the first ends with both of its disks.
TEST_F(OutputLock, SecondRunIntoTheSameFileIsRefused) {
    std::string a = patterned_disk(9, 1);
    write_file(folder / "a.dsk", a);
    write_file(folder / "b.dsk", patterned_disk(9, 2));
    RunOptions options = machine_in(folder, "[unit.0]\ndisk = \"a.dsk\"\n"
                                            "[unit.1]\ndisk = \"b.dsk\"\n");
    RunningQuillet first = start_quillet({"V", "A:", "same.dsk", "/D2"}, options);
    std::string first_err;
    ASSERT_TRUE(read_until(first.errors, "Insert next disk", first_err)) << first_err;

    RunResult second = run_quillet({"V", "B:", "same.dsk"}, options);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, expected_err("quillet: same.dsk is being written by another program.\n"));

    ASSERT_EQ(write(first.input, "y", 1), 1);
    close(first.input);
    read_to_end(first.errors, first_err);
    close(first.output);
    close(first.errors);
    EXPECT_EQ(wait_for_quillet(first.pid), 0) << first_err;
    EXPECT_SAME_BYTES(read_file(folder / "same.dsk"), a + a);
}

} // namespace
