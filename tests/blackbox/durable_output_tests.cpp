// What V, S, M and N write is on the storage device before they report success: each run is
// traced (syscall_trace.h) and the order of its calls checked: the file's data synced after its
// last write and before its close and the end with status 0, its folder synced when the run made
// the file, V's error image written under a name of its own, synced, renamed over its name and
// the folder synced. A sync that fails (an I/O error put in its place) fails the command; a pipe
// or a character device, which keep nothing to sync, does not.

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "tests/support/bios_copy_fixtures.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/folder_test.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"
#include "tests/support/syscall_trace.h"

namespace {

namespace fs = std::filesystem;

const std::string cant_write_file = "Can't write Virtual disk file.\n";
const std::string cant_write_errors = "Can't write ZARDO error image.\n";
const std::string copying_bios = "Copying Virtual disk from real disk...\n";

struct CommandCase {
    std::string title;
    std::vector<std::string> args;
    std::string output;  // the file the command writes
    std::string err;     // its standard error when it succeeds
    bool error_image;    // V through a disk BIOS: output's error image is out.DDS
    std::string written; // what the output holds afterwards (empty: not checked)
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.title; }

const std::string disk = patterned_disk(9, 1);
const std::string source = patterned_disk(9, 2);

// clang-format off
const std::vector<CommandCase> commands = {
    {"V_dos", {"V", "A:", "out.dsk"}, "out.dsk",
     expected_err("Copying Virturl disk file from real disk...\n"), false, disk},
    {"V_98", {"V", "A:", "out.dsk", "/98"}, "out.dsk",
     expected_err(bios_preamble("/98", 9) + copying_bios), true, disk},
    {"V_at", {"V", "A:", "out.dsk", "/AT"}, "out.dsk",
     expected_err(bios_preamble("/AT", 9) + copying_bios), true, disk},
    {"S", {"S", "A:", "boot.bsc"}, "boot.bsc",
     expected_err("Save real disk's boot sector to virturl disk file.\n"), false,
     disk.substr(0, 512)},
    {"M", {"M", "A:", "blank.dsk"}, "blank.dsk",
     expected_media_err(0, "Making new virturl disk file from real disk.\n"), false, ""},
    {"N", {"N", "source.dsk", "blank.dsk"}, "blank.dsk",
     expected_media_err(0, "Making New virtual disk file from virturl disk file.\n"), false, ""},
};
// clang-format on

// A folder with drive A's disk and N's source, and the command run there traced.
class Traced : public InFolder<> {
  protected:
    void SetUp() override {
        InFolder<>::SetUp();
        write_file(folder / "disk.dsk", disk);
        write_file(folder / "source.dsk", source);
        machine = "[unit.0]\ndisk = \"disk.dsk\"\n";
    }

    TracedRun traced(const std::vector<std::string>& args, const TraceRequest& request = {}) {
        return run_quillet_traced(args, machine_in(folder, machine), request);
    }

    // The absolute path the kernel gives for a file of the folder, or the folder itself.
    std::string path_of(const std::string& name = "") {
        fs::path base = fs::canonical(folder);
        return name.empty() ? base.string() : (base / name).string();
    }

    std::string machine;
};

// The first sync (fdatasync or fsync) of file from `from` on that succeeded, or -1.
long first_sync(const std::vector<TracedCall>& calls, const std::string& file, long from) {
    for (size_t i = static_cast<size_t>(std::max(from, 0L)); i < calls.size(); ++i) {
        bool sync = calls[i].name == "fdatasync" || calls[i].name == "fsync";
        if (sync && calls[i].file == file && calls[i].result == 0) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

// The index of the program's end with status 0, which must be its last call; -1 otherwise.
long success_at(const std::vector<TracedCall>& calls) {
    if (calls.empty() || calls.back().name != "exit_group" || calls.back().result != 0) {
        return -1;
    }
    return static_cast<long>(calls.size()) - 1;
}

#define SKIP_UNLESS_TRACED(run)                                                                    \
    if ((run).refused) {                                                                           \
        GTEST_SKIP() << "this system lets no process trace its child";                             \
    }

class DurableOutput : public Traced, public testing::WithParamInterface<CommandCase> {};

// A file the command makes: synced after its last write, before its close and the end, and the
// folder's new entry synced too, before the end.
TEST_P(DurableOutput, NewFileAndItsFolderAreSyncedBeforeSuccess) {
    const CommandCase& c = GetParam();
    TracedRun run = traced(c.args);
    SKIP_UNLESS_TRACED(run);
    const std::vector<TracedCall>& calls = run.calls;
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(run.result.err, c.err);
    if (!c.written.empty()) {
        EXPECT_SAME_BYTES(read_file(folder / c.output), c.written);
    }
    std::string file = path_of(c.output);
    long changed = last_change(calls, file);
    ASSERT_GE(changed, 0) << shown_calls(calls);
    long synced = first_sync(calls, file, changed);
    long closed = find_call(calls, "close", file, static_cast<size_t>(changed));
    long folder_synced = first_sync(calls, path_of(), changed);
    long ended = success_at(calls);
    EXPECT_GT(synced, changed) << shown_calls(calls);
    EXPECT_GT(closed, synced) << shown_calls(calls);
    EXPECT_GT(folder_synced, changed) << shown_calls(calls);
    EXPECT_GT(ended, std::max(closed, folder_synced)) << shown_calls(calls);
}

// A file that was there: its new bytes are synced before its close and the end.
TEST_P(DurableOutput, ExistingFileIsSyncedBeforeSuccess) {
    const CommandCase& c = GetParam();
    write_file(folder / c.output, std::string(800000, 'x'));
    TracedRun run = traced(c.args);
    SKIP_UNLESS_TRACED(run);
    const std::vector<TracedCall>& calls = run.calls;
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    if (!c.written.empty()) {
        EXPECT_SAME_BYTES(read_file(folder / c.output), c.written);
    }
    std::string file = path_of(c.output);
    long changed = last_change(calls, file);
    ASSERT_GE(changed, 0) << shown_calls(calls);
    long synced = first_sync(calls, file, changed);
    long closed = find_call(calls, "close", file, static_cast<size_t>(changed));
    EXPECT_GT(synced, changed) << shown_calls(calls);
    EXPECT_GT(closed, synced) << shown_calls(calls);
    EXPECT_GT(success_at(calls), closed) << shown_calls(calls);
}

// A sync of the file that fails (the disk lost the write) fails the command with the message of
// a failed close, status 1; V writes no error image for a file that may not hold the copy.
TEST_P(DurableOutput, FailedSyncOfTheFileFailsTheCommand) {
    const CommandCase& c = GetParam();
    TraceRequest request;
    request.fail_sync_of = path_of(c.output);
    TracedRun run = traced(c.args, request);
    SKIP_UNLESS_TRACED(run);
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.result.err, c.err + cant_write_file);
    EXPECT_FALSE(fs::exists(folder / "out.DDS"));
}

// A sync of the folder that fails, once the command has made the file: the same.
TEST_P(DurableOutput, FailedSyncOfTheFolderFailsTheCommand) {
    const CommandCase& c = GetParam();
    TraceRequest request;
    request.fail_sync_of = path_of();
    TracedRun run = traced(c.args, request);
    SKIP_UNLESS_TRACED(run);
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.result.err, c.err + cant_write_file);
    EXPECT_FALSE(fs::exists(folder / "out.DDS"));
}

INSTANTIATE_TEST_SUITE_P(Commands, DurableOutput, testing::ValuesIn(commands),
                         [](const testing::TestParamInfo<CommandCase>& info) {
                             return info.param.title;
                         });

// On a terminal, V's closing line comes once the file is synced.
TEST_F(Traced, ClosingLineComesAfterTheSync) {
    TraceRequest request;
    request.error_on_terminal = true;
    TracedRun run = traced({"V", "A:", "out.dsk"}, request);
    SKIP_UNLESS_TRACED(run);
    const std::vector<TracedCall>& calls = run.calls;
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    long closing = -1;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].name == "write" && calls[i].fd == 2 && calls[i].text.starts_with("Copied ")) {
            closing = static_cast<long>(i);
        }
    }
    ASSERT_GE(closing, 0) << run.result.err;
    std::string file = path_of("out.dsk");
    long synced = first_sync(calls, file, last_change(calls, file));
    long folder_synced = first_sync(calls, path_of(), last_change(calls, file));
    EXPECT_GE(synced, 0) << shown_calls(calls);
    EXPECT_GE(folder_synced, 0) << shown_calls(calls);
    EXPECT_GT(closing, std::max(synced, folder_synced)) << shown_calls(calls);
}

// A pipe or a character device keeps nothing to sync and refuses the call (EINVAL): the copy it
// took is no less complete, and the run ends as before, with status 0.
TEST_F(Traced, DeviceOutputKeepsNothingToSync) {
    fs::create_symlink("/dev/null", folder / "null.dsk");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"V", "A:", "null.dsk"},
                                                 {"V", "A:", "null.dsk", "/98"},
                                                 {"S", "A:", "null.dsk"},
                                                 {"N", "source.dsk", "null.dsk"}}) {
        TracedRun run = traced(args);
        SKIP_UNLESS_TRACED(run);
        EXPECT_EQ(run.result.status, 0) << args[0] << " " << args.back() << ": " << run.result.err;
        // The sync was asked for, and the device said no.
        long sync = find_call(run.calls, "fdatasync", "/dev/null");
        ASSERT_GE(sync, 0) << shown_calls(run.calls);
        EXPECT_LT(run.calls[static_cast<size_t>(sync)].result, 0);
    }
}

TEST_F(Traced, PipeOutputKeepsNothingToSync) {
    ASSERT_EQ(mkfifo((folder / "out.pipe").c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = read_file(folder / "out.pipe"); });
    TracedRun run = traced({"V", "A:", "out.pipe"});
    reader.join();
    SKIP_UNLESS_TRACED(run);
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_SAME_BYTES(received, disk);
}

// V's error image: written to a new file of the folder, synced, renamed over out.DDS and the
// folder synced, all before the end; a crash leaves the old error image or the new one.
class DurableErrorImage : public Traced, public testing::WithParamInterface<std::string> {
  protected:
    // The rename of a new file over out.DDS, or -1.
    long rename_over(const std::vector<TracedCall>& calls) {
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].name == "rename" && calls[i].file == "out.DDS") {
                return static_cast<long>(i);
            }
        }
        return -1;
    }
};

TEST_P(DurableErrorImage, IsReplacedWholeBeforeSuccess) {
    write_file(folder / "out.DDS", std::string(5000, 'x'));
    TracedRun run = traced({"V", "A:", "out.dsk", GetParam()});
    SKIP_UNLESS_TRACED(run);
    const std::vector<TracedCall>& calls = run.calls;
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_SAME_BYTES(read_file(folder / "out.DDS"), error_image());
    long renamed = rename_over(calls);
    ASSERT_GE(renamed, 0) << shown_calls(calls);
    const std::string& made = calls[static_cast<size_t>(renamed)].from;
    EXPECT_TRUE(made.starts_with("out.DDS~")) << made;
    std::string beside = path_of(made);
    long written = last_change(calls, beside);
    long synced = first_sync(calls, beside, written);
    ASSERT_GE(written, 0) << shown_calls(calls);
    EXPECT_GT(synced, written) << shown_calls(calls);
    EXPECT_GT(renamed, synced) << shown_calls(calls);
    // Nothing wrote into a file of the error image's own name.
    EXPECT_EQ(last_change(calls, path_of("out.DDS")), -1) << shown_calls(calls);
    long folder_synced = first_sync(calls, path_of(), renamed);
    EXPECT_GT(folder_synced, renamed) << shown_calls(calls);
    EXPECT_GT(success_at(calls), folder_synced) << shown_calls(calls);
}

// Its sync fails: the copy stands (status 0), the line says the error image is missing, and
// neither it nor the new file is left.
TEST_P(DurableErrorImage, FailedSyncLeavesNoErrorImage) {
    TraceRequest request;
    request.fail_syncs_beginning = path_of("out.DDS~");
    TracedRun run = traced({"V", "A:", "out.dsk", GetParam()}, request);
    SKIP_UNLESS_TRACED(run);
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.result.err,
              expected_err(bios_preamble(GetParam(), 9) + copying_bios + cant_write_errors));
    EXPECT_SAME_BYTES(read_file(folder / "out.dsk"), disk);
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("out.DDS"))
            << entry.path().filename();
    }
}

// The folder's sync after the rename fails: said as for any failed write of the error image,
// status 0. The file was there before, so the folder is synced for the error image alone.
TEST_P(DurableErrorImage, FailedSyncOfTheFolderIsSaid) {
    write_file(folder / "out.dsk", "an older copy");
    TraceRequest request;
    request.fail_sync_of = path_of();
    TracedRun run = traced({"V", "A:", "out.dsk", GetParam()}, request);
    SKIP_UNLESS_TRACED(run);
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.result.err,
              expected_err(bios_preamble(GetParam(), 9) + copying_bios + cant_write_errors));
    EXPECT_SAME_BYTES(read_file(folder / "out.dsk"), disk);
}

// Where the syncs of a file or folder that succeeded are, in order.
std::vector<long> syncs_of(const std::vector<TracedCall>& calls, const std::string& file) {
    std::vector<long> found;
    for (long at = first_sync(calls, file, 0); at >= 0; at = first_sync(calls, file, at + 1)) {
        found.push_back(at);
    }
    return found;
}

// A file made anew beside its error image: the folder keeps both new entries with one sync, made
// after the error image's rename and after the file's own sync.
TEST_P(DurableErrorImage, NewFileAndErrorImageShareOneFolderSync) {
    TracedRun run = traced({"V", "A:", "out.dsk", GetParam()});
    SKIP_UNLESS_TRACED(run);
    const std::vector<TracedCall>& calls = run.calls;
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    std::vector<long> folder_syncs = syncs_of(calls, path_of());
    ASSERT_EQ(folder_syncs.size(), 1u) << shown_calls(calls);
    long renamed = rename_over(calls);
    std::string file = path_of("out.dsk");
    long file_synced = first_sync(calls, file, last_change(calls, file));
    EXPECT_GT(renamed, file_synced) << shown_calls(calls);
    EXPECT_GT(folder_syncs[0], renamed) << shown_calls(calls);
    EXPECT_GT(success_at(calls), folder_syncs[0]) << shown_calls(calls);
}

// A file made anew in another folder (through a link that led nowhere yet): each folder is
// synced, the error image's after its rename.
TEST_P(DurableErrorImage, NewFileInAnotherFolderHasItsOwnFolderSync) {
    fs::create_directory(folder / "elsewhere");
    fs::create_symlink(folder / "elsewhere" / "copy.dsk", folder / "out.dsk");
    TracedRun run = traced({"V", "A:", "out.dsk", GetParam()});
    SKIP_UNLESS_TRACED(run);
    const std::vector<TracedCall>& calls = run.calls;
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_SAME_BYTES(read_file(folder / "elsewhere" / "copy.dsk"), disk);
    long renamed = rename_over(calls);
    ASSERT_GE(renamed, 0) << shown_calls(calls);
    long here = first_sync(calls, path_of(), renamed);
    long there = first_sync(calls, path_of("elsewhere"), 0);
    EXPECT_GT(here, renamed) << shown_calls(calls);
    EXPECT_GE(there, 0) << shown_calls(calls);
    EXPECT_GT(success_at(calls), std::max(here, there)) << shown_calls(calls);
}

INSTANTIATE_TEST_SUITE_P(Paths, DurableErrorImage, testing::Values("/98", "/AT"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return info.param.substr(1);
                         });

// The rescue pass syncs the folder after each rename of a new error image over the old one.
TEST_F(Traced, RescuePassSyncsTheFolderAfterEachReplace) {
    std::string faulty = machine + "[[unit.0.fault]]\ncylinder = 2\nhead = 1\nsector = 5\n"
                                   "error = \"crc\"\n"
                                   "[[unit.0.fault]]\ncylinder = 40\nhead = 0\nsector = 1\n"
                                   "error = \"missing\"\n";
    RunResult copied = run_quillet({"V", "A:", "out.dsk", "/AT"}, machine_in(folder, faulty));
    ASSERT_EQ(copied.status, 0) << copied.err;
    TracedRun run = traced({"V", "A:", "out.dsk", "/AT", "/U"});
    SKIP_UNLESS_TRACED(run);
    const std::vector<TracedCall>& calls = run.calls;
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_SAME_BYTES(read_file(folder / "out.DDS"), error_image());
    int renames = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].name != "rename" || calls[i].file != "out.DDS") {
            continue;
        }
        ++renames;
        long folder_synced = first_sync(calls, path_of(), static_cast<long>(i));
        long next = find_call(calls, "rename", "out.DDS", i + 1);
        EXPECT_GT(folder_synced, static_cast<long>(i)) << shown_calls(calls);
        if (next >= 0) {
            EXPECT_LT(folder_synced, next) << shown_calls(calls);
        }
    }
    // One replace for each track that gave a sector back.
    EXPECT_EQ(renames, 2) << shown_calls(calls);
}

} // namespace
