// A command's output file that is one of the machine's disks, under any name: the run is refused
// before anything is touched, and the disk keeps every byte. Written, the file would be cut to
// nothing while the command copies from it, or replaced by what the command makes.

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "tests/flux/fixtures/capture_files.h"
#include "tests/support/bios_copy_fixtures.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/folder_test.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"

namespace {

namespace fs = std::filesystem;

const std::string output_is_disk = "The output file is a disk of the machine.\n";
const std::string error_image_is_disk =
    "The ZARDO error image would replace a disk of the machine.\n";

// A read fault on track 40 makes a copy that did cut its own disk stop half way.
const std::string unit_0_a = "[unit.0]\ndisk = \"a.dsk\"\n"
                             "[[unit.0.fault]]\ncylinder = 40\nhead = 0\nerror = \"crc\"\n";

struct OutputCase {
    std::string title;
    std::string machine;
    std::vector<std::string> args;
    std::string link; // "hard" or "symbolic": made as out.dsk, leading to a.dsk
    std::string message;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.title; }

class MachineDiskOutput : public InFolder<testing::TestWithParam<OutputCase>> {};

TEST_P(MachineDiskOutput, IsRefusedBeforeAnythingIsTouched) {
    const OutputCase& c = GetParam();
    std::string a = patterned_disk(9, 1);
    std::string b = patterned_disk(9, 2);
    write_file(folder / "a.dsk", a);
    write_file(folder / "b.dsk", b);
    write_file(folder / "a.DDS", patterned_disk(9, 3));
    if (c.link == "hard") {
        fs::create_hard_link(folder / "a.dsk", folder / "out.dsk");
    } else if (c.link == "symbolic") {
        fs::create_symlink("a.dsk", folder / "out.dsk");
    }
    RunResult result = run_quillet(c.args, machine_in(folder, c.machine));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected_err(c.message));
    EXPECT_SAME_BYTES(read_file(folder / "a.dsk"), a);
    EXPECT_SAME_BYTES(read_file(folder / "b.dsk"), b);
    EXPECT_SAME_BYTES(read_file(folder / "a.DDS"), patterned_disk(9, 3));
}

const std::string m_media = "New virtual disk MEDIA type is 0\n\n";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, MachineDiskOutput, testing::Values(
    OutputCase{"v_through_dos", unit_0_a, {"V", "A:", "a.dsk"}, "", output_is_disk},
    OutputCase{"v_through_the_pc98_bios", unit_0_a, {"V", "A:", "a.dsk", "/98"}, "", output_is_disk},
    OutputCase{"v_through_the_pcat_bios", unit_0_a, {"V", "A:", "a.dsk", "/AT"}, "", output_is_disk},
    OutputCase{"s", unit_0_a, {"S", "A:", "a.dsk"}, "", output_is_disk},
    OutputCase{"m_through_a_hard_link", unit_0_a, {"M", "A:", "out.dsk"}, "hard",
               m_media + output_is_disk},
    OutputCase{"v_through_a_symbolic_link", unit_0_a, {"V", "A:", "out.dsk"}, "symbolic",
               output_is_disk},
    OutputCase{"disk_of_another_unit", unit_0_a + "[unit.1]\ndisk = \"b.dsk\"\n",
               {"V", "A:", "b.dsk"}, "", output_is_disk},
    OutputCase{"next_disk_of_the_unit", "[unit.0]\ndisk = \"a.dsk\"\nnext = [\"b.dsk\"]\n",
               {"S", "A:", "./b.dsk"}, "", output_is_disk},
    OutputCase{"error_image_over_a_disk", unit_0_a + "[unit.1]\ndisk = \"a.DDS\"\n",
               {"V", "A:", "a.new", "/98"}, "", error_image_is_disk},
    // The rescue pass writes its file in place and replaces its error image.
    OutputCase{"rescue_pass", unit_0_a, {"V", "A:", "a.dsk", "/98", "/U"}, "", output_is_disk},
    OutputCase{"rescue_pass_through_a_symbolic_link", unit_0_a, {"V", "A:", "out.dsk", "/AT", "/U"},
               "symbolic", output_is_disk},
    OutputCase{"rescue_pass_error_image_over_a_disk",
               unit_0_a + "[unit.1]\ndisk = \"a.DDS\"\n", {"V", "A:", "a.new", "/98", "/U"}, "",
               error_image_is_disk}),
    [](const auto& info) { return info.param.title; });
// clang-format on

using MachineDiskBeside = InFolder<>;

// The refusal leaves no file behind where there was none.
TEST_F(MachineDiskBeside, RefusedErrorImageMakesNoVirtualDiskFile) {
    write_file(folder / "a.dsk", patterned_disk(9, 1));
    write_file(folder / "b.DDS", patterned_disk(9, 2));
    RunResult result =
        run_quillet({"V", "A:", "b.dsk", "/AT"},
                    machine_in(folder, "[unit.0]\ndisk = \"a.dsk\"\nnext = [\"b.DDS\"]\n"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected_err(error_image_is_disk));
    EXPECT_FALSE(fs::exists(folder / "b.dsk"));
    EXPECT_SAME_BYTES(read_file(folder / "b.DDS"), patterned_disk(9, 2));
}

// A file beside the disks, not one of them, is written as always.
TEST_F(MachineDiskBeside, OtherFileIsWritten) {
    std::string a = patterned_disk(9, 1);
    write_file(folder / "a.dsk", a);
    RunResult result =
        run_quillet({"S", "A:", "boot.bsc"}, machine_in(folder, "[unit.0]\ndisk = \"a.dsk\"\n"));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_SAME_BYTES(read_file(folder / "boot.bsc"), image_sectors(a, 0));
}

// Disks made of more than the one file the machine names, and the other ways to reach a disk's
// file: every file a disk is made of is refused as an output.

// The first two cylinders of a 9-sector disk as a KryoFlux stream set (track00.0.raw to
// track01.1.raw) in folder/set, as a drive gives them; the disk's bytes.
std::string write_stream_set(const fs::path& folder, const std::string& set, int seed) {
    std::string disk = patterned_disk(9, seed);
    std::vector<TrackToWrite> tracks =
        tracks_of_image(std::vector<uint8_t>(disk.begin(), disk.end()), 9);
    tracks.resize(4);
    fs::create_directories(folder / set);
    write_capture(CaptureFormat::kryoflux, folder / set, tracks,
                  ordinary_drive(static_cast<uint64_t>(seed)), 2);
    return disk;
}

// Every entry under folder with what it holds: a file its bytes, a symbolic link its target, a
// folder nothing.
std::map<std::string, std::string> folder_contents(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink()) {
            contents[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            contents[name] = read_file(entry.path());
        } else {
            contents[name] = "(folder)";
        }
    }
    return contents;
}

// Fails the test unless the folder holds the same entries as before, each byte for byte.
void expect_folder_as_before(const std::map<std::string, std::string>& before,
                             const fs::path& folder) {
    std::map<std::string, std::string> after = folder_contents(folder);
    std::vector<std::string> names_before;
    std::vector<std::string> names_after;
    for (const auto& [name, bytes] : before) {
        names_before.push_back(name);
    }
    for (const auto& [name, bytes] : after) {
        names_after.push_back(name);
        if (before.count(name) != 0) {
            EXPECT_SAME_BYTES(bytes, before.at(name)) << name;
        }
    }
    EXPECT_EQ(names_after, names_before);
}

// The machine of the table: drive A a KryoFlux set with a second set waiting in its `next`
// list, drive B a raw image with another waiting.
const std::string streams_machine = "[unit.0]\ndisk = \"kf/track00.0.raw\"\n"
                                    "next = [\"nk/track00.0.raw\"]\n"
                                    "[unit.1]\ndisk = \"a.dsk\"\nnext = [\"b.dsk\"]\n";

// Makes the disks of streams_machine in folder, and every other way to name their files: the
// stream track82.0.raw, which no track read uses; kfl, a symbolic link to the set's folder;
// hard.dsk, a hard link to a stream; sym.dsk, a symbolic link to one; new.dsk, a symbolic
// link to a stream name the set does not hold yet; sub, a folder; and the files N and L read.
void make_disk_files(const fs::path& folder) {
    write_stream_set(folder, "kf", 1);
    write_stream_set(folder, "nk", 2);
    write_file(folder / "kf/track82.0.raw", read_file(folder / "kf/track01.0.raw"));
    write_file(folder / "a.dsk", patterned_disk(9, 3));
    write_file(folder / "b.dsk", patterned_disk(9, 4));
    write_file(folder / "src.dsk", patterned_disk(9, 5));
    write_file(folder / "img.dsk", patterned_disk(9, 6));
    write_file(folder / "img.DDS", error_image({{700, 0x04}}));
    fs::create_directory_symlink("kf", folder / "kfl");
    fs::create_hard_link(folder / "kf/track01.0.raw", folder / "hard.dsk");
    fs::create_symlink("kf/track01.0.raw", folder / "sym.dsk");
    fs::create_symlink("kf/track85.0.raw", folder / "new.dsk");
    fs::create_directory(folder / "sub");
}

// A file of a disk, as the command line names it.
struct DiskFile {
    std::string title;
    std::string name;
};

// How a command writes a file: its arguments, "@" standing for the output's name, and the
// standard error of the refusal (from the handler's output on).
struct Writer {
    std::string title;
    std::vector<std::string> args;
    std::string message;
    bool through_error_image = false; // the name becomes e.DDS, the error image of e.dsk
};

// The arguments of a writer for the output name.
std::vector<std::string> arguments(const Writer& writer, const std::string& output) {
    std::vector<std::string> args = writer.args;
    for (std::string& arg : args) {
        if (arg == "@") {
            arg = output;
        }
    }
    return args;
}

const std::vector<DiskFile> disk_files = {
    {"a_stream_not_named", "kf/track01.1.raw"},
    {"a_stream_no_track_read_uses", "kf/track82.0.raw"},
    {"a_stream_name_the_set_does_not_hold_yet", "kf/track85.0.raw"},
    {"a_stream_through_a_link_to_its_folder", "kfl/track01.0.raw"},
    {"a_stream_of_a_next_set", "nk/track01.0.raw"},
    {"a_next_raw_image", "b.dsk"},
    {"a_hard_link_to_a_stream", "hard.dsk"},
    {"a_symbolic_link_to_a_stream", "sym.dsk"},
    {"a_symbolic_link_to_a_stream_name_not_held_yet", "new.dsk"},
    {"a_raw_image_spelled_otherwise", "sub/../a.dsk"},
};

// clang-format off
const std::vector<Writer> writers = {
    {"s", {"S", "A:", "@"}, output_is_disk},
    {"v_through_dos", {"V", "A:", "@"}, output_is_disk},
    {"v_through_the_pcat_bios", {"V", "A:", "@", "/AT"}, output_is_disk},
    {"m", {"M", "A:", "@"}, m_media + output_is_disk},
    {"n", {"N", "src.dsk", "@"}, m_media + output_is_disk},
    {"l_picture", {"L", "img.dsk", "@"}, output_is_disk},
    {"rescue_pass", {"V", "A:", "@", "/AT", "/U"}, output_is_disk},
    {"v_error_image", {"V", "A:", "e.dsk", "/AT"}, error_image_is_disk, true},
    {"rescue_pass_error_image", {"V", "A:", "e.dsk", "/AT", "/U"}, error_image_is_disk, true},
};
// clang-format on

struct DiskFileCase {
    Writer writer;
    DiskFile file;
};

void PrintTo(const DiskFileCase& c, std::ostream* os) {
    *os << c.writer.title << "_" << c.file.title;
}

std::vector<DiskFileCase> disk_file_cases() {
    std::vector<DiskFileCase> cases;
    for (const Writer& writer : writers) {
        for (const DiskFile& file : disk_files) {
            cases.push_back({writer, file});
        }
    }
    return cases;
}

class MachineDiskFile : public InFolder<testing::TestWithParam<DiskFileCase>> {};

TEST_P(MachineDiskFile, IsRefusedBeforeAnythingIsTouched) {
    const DiskFileCase& c = GetParam();
    make_disk_files(folder);
    if (c.writer.through_error_image) {
        // Relative to the folder, where the link lies, as the name is relative to the run's.
        fs::create_symlink(c.file.name, folder / "e.DDS");
    }
    RunOptions options = machine_in(folder, streams_machine);
    std::map<std::string, std::string> before = folder_contents(folder);
    RunResult result = run_quillet(arguments(c.writer, c.file.name), options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, expected_err(c.writer.message));
    expect_folder_as_before(before, folder);
    // The next run finds every disk as it was.
    RunResult next = run_quillet({"S", "A:", "boot.bsc"}, options);
    EXPECT_EQ(next.status, 0) << next.err;
}

INSTANTIATE_TEST_SUITE_P(CommandsAndFiles, MachineDiskFile, testing::ValuesIn(disk_file_cases()),
                         [](const auto& info) {
                             return info.param.writer.title + "_" + info.param.file.title;
                         });

// The drive named by QUILLET_DRIVE_A on the host machine: every stream of its set is refused.
struct HostDriveCase {
    std::string title;
    std::vector<std::string> args;
};

void PrintTo(const HostDriveCase& c, std::ostream* os) { *os << c.title; }

class HostDriveStreams : public InFolder<testing::TestWithParam<HostDriveCase>> {};

TEST_P(HostDriveStreams, AreRefused) {
    const HostDriveCase& c = GetParam();
    write_stream_set(folder, "kf", 1);
    write_file(folder / "img.dsk", patterned_disk(9, 6));
    write_file(folder / "img.DDS", error_image({{700, 0x04}}));
    std::map<std::string, std::string> before = folder_contents(folder);
    RunOptions options;
    options.folder = folder;
    options.env["QUILLET_DRIVE_A"] = (folder / "kf/track00.0.raw").string();
    RunResult result = run_quillet(c.args, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected_err(output_is_disk));
    expect_folder_as_before(before, folder);
}

INSTANTIATE_TEST_SUITE_P(Commands, HostDriveStreams,
                         testing::Values(HostDriveCase{"s", {"S", "A:", "kf/track01.1.raw"}},
                                         HostDriveCase{"v_through_the_pcat_bios",
                                                       {"V", "A:", "kf/track01.0.raw", "/AT"}},
                                         HostDriveCase{"l_picture",
                                                       {"L", "img.dsk", "kf/track00.1.raw"}}),
                         [](const auto& info) { return info.param.title; });

// The description's trace is refused as a command's output is, before the trace is made: a
// stream name of the set, or a link to a stream.
using StreamSetTrace = InFolder<>;

TEST_F(StreamSetTrace, IsRefusedBeforeItIsMade) {
    write_stream_set(folder, "kf", 1);
    fs::create_symlink("kf/track01.0.raw", folder / "sym.log");
    for (const std::string trace : {"kf/track85.0.raw", "sym.log"}) {
        RunOptions options = machine_in(folder, "trace = \"" + trace +
                                                    "\"\n[unit.0]\ndisk = \"kf/track00.0.raw\"\n");
        std::map<std::string, std::string> before = folder_contents(folder);
        RunResult result = run_quillet({"S", "A:", "boot.bsc"}, options);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "quillet: machine description " + (folder / "machine.toml").string() +
                                  ": trace \"" + trace + "\" is a disk of the machine\n");
        expect_folder_as_before(before, folder);
    }
}

// Files beside a stream set that are not of it are written as always, and N reads a disk of
// the machine as its source.
using BesideStreams = InFolder<>;

TEST_F(BesideStreams, OtherFilesAreWritten) {
    std::string disk = write_stream_set(folder, "kf", 1);
    write_file(folder / "a.dsk", patterned_disk(9, 3));
    RunOptions options =
        machine_in(folder, "[unit.0]\ndisk = \"kf/track00.0.raw\"\n[unit.1]\ndisk = \"a.dsk\"\n");
    // Another prefix, another extension, another folder's file of the same name.
    fs::create_directory(folder / "other");
    for (const std::string name :
         {"kf/other00.0.raw", "kf/track00.0.bsc", "kf/track00.0.raw.bsc", "other/track01.0.raw"}) {
        RunResult result = run_quillet({"S", "A:", name}, options);
        EXPECT_EQ(result.status, 0) << name << ": " << result.err;
        EXPECT_SAME_BYTES(read_file(folder / name), image_sectors(disk, 0)) << name;
    }
    RunResult made = run_quillet({"N", "a.dsk", "made.dsk"}, options);
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_SAME_BYTES(read_file(folder / "made.dsk").substr(0, 512),
                      image_sectors(patterned_disk(9, 3), 0));
}

} // namespace
