// The machine description: what it sets, and the one message for each thing that cannot be used.

#include <gtest/gtest.h>
#include <ostream>
#include <sys/stat.h>

#include "machine/bios/controller.h"
#include "machine/bios/emulated_pcat_bios.h"
#include "machine/core/machine.h"
#include "machine/core/machine_state.h"
#include "machine/core/trace.h"
#include "machine/description.h"
#include "machine/disks/pc98_statuses.h"
#include "tests/machine/machine_fixture.h"
#include "tests/support/d88_writer.h"

namespace {

using DescriptionTest = MachineTest;

TEST_F(DescriptionTest, EmptyDescriptionIsTheEmptyMachine) {
    use("");
    EXPECT_EQ(machine_dos_version(), 6);
    EXPECT_EQ(machine_current_drive(), 0);
    EXPECT_FALSE(machine_pc98_extension());
    EXPECT_FALSE(trace_enabled());
    for (int drive = 0; drive < drive_letter_count; ++drive) {
        EXPECT_EQ(machine_drive_unit(drive), -1);
        EXPECT_EQ(machine_drive_daua(drive), 0);
    }
}

TEST_F(DescriptionTest, EveryKeyTakesEffect) {
    write_file(folder / "a.dsk", raw_2dd(9));
    use(R"(
trace = "calls.log"
[dos]
version = 3
current = "c"
pc98 = true
memory = 4096
[drive.C]
unit = 1
[drive.D]
unit = 1
daua = 0x71
[unit.1]
disk = "a.dsk"
)");
    EXPECT_EQ(machine_dos_version(), 3);
    EXPECT_EQ(machine_current_drive(), 2);
    EXPECT_TRUE(machine_pc98_extension());
    EXPECT_TRUE(trace_enabled());
    EXPECT_TRUE(std::filesystem::exists(folder / "calls.log"));
    // With drive tables, only the letters they name are known.
    EXPECT_EQ(machine_drive_unit(0), -1);
    EXPECT_EQ(machine_drive_unit(1), -1);
    EXPECT_EQ(machine_drive_unit(2), 1);
    EXPECT_EQ(machine_drive_daua(2), 0x91);
    EXPECT_EQ(machine_drive_unit(3), 1);
    EXPECT_EQ(machine_drive_daua(3), 0x71);
    EXPECT_TRUE(unit_ready(1));
}

// A fault's statuses: from the error name, from the statuses themselves, or both, where the
// statuses given stand for their own BIOS (as the contract's own example writes them).
struct FaultStatusCase {
    const char* keys;
    uint8_t pc98;
    uint8_t at;
};

void PrintTo(const FaultStatusCase& c, std::ostream* os) { *os << c.keys; }

class FaultStatus : public MachineTest, public testing::WithParamInterface<FaultStatusCase> {};

TEST_P(FaultStatus, IsTakenAsGiven) {
    use(std::string("[[unit.0.fault]]\ncylinder = 0\nhead = 0\n") + GetParam().keys);
    ASSERT_EQ(machine.units[0].faults.size(), 1u);
    EXPECT_EQ(pc98_status(machine.units[0].faults[0].status), GetParam().pc98);
    EXPECT_EQ(pcat_status(machine.units[0].faults[0].status), GetParam().at);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FaultStatus,
    testing::Values(FaultStatusCase{"error = \"crc\"\n", 0xB0, 0x10},
                    FaultStatusCase{"error = \"crc\"\npc98 = 0xB0\nat = 0x10\n", 0xB0, 0x10},
                    FaultStatusCase{"error = \"crc\"\npc98 = 0xA0\n", 0xA0, 0x10},
                    FaultStatusCase{"error = \"missing\"\nat = 0x20\n", 0xC0, 0x20},
                    FaultStatusCase{"pc98 = 0xE0\n", 0xE0, 0x02},
                    FaultStatusCase{"at = 0x03\n", 0x70, 0x03}));

TEST_F(DescriptionTest, WithoutDriveTablesLetterNNamesUnitN) {
    write_file(folder / "a.dsk", raw_2dd(9));
    use("[unit.0]\ndisk = \"a.dsk\"\n[unit.2]\n");
    EXPECT_EQ(machine_drive_unit(0), 0);
    EXPECT_EQ(machine_drive_daua(0), 0x90);
    EXPECT_EQ(machine_drive_unit(1), -1);
    EXPECT_EQ(machine_drive_daua(1), 0x00);
    EXPECT_EQ(machine_drive_unit(2), 2);
    EXPECT_EQ(machine_drive_daua(2), 0x92);
    EXPECT_FALSE(unit_ready(2));
}

TEST_F(DescriptionTest, PathsAreRelativeToTheDescriptionsFolder) {
    std::filesystem::create_directory(folder / "disks");
    write_file(folder / "disks" / "a.dsk", raw_2dd(9));
    write_file(folder / "disks" / "m.toml", "trace = \"t.log\"\n[unit.0]\ndisk = \"a.dsk\"\n");
    std::string error;
    ASSERT_EQ(machine_load_description((folder / "disks" / "m.toml").string(), error), 0) << error;
    EXPECT_TRUE(unit_ready(0));
    EXPECT_TRUE(std::filesystem::exists(folder / "disks" / "t.log"));
}

TEST_F(DescriptionTest, TraceIsAppended) {
    write_file(folder / "calls.log", "earlier run\n");
    use("trace = \"calls.log\"\n");
    trace_line("int 21 ah=%02x -> al=%02x", 0x19, 0);
    EXPECT_EQ(read_file(folder / "calls.log"), "earlier run\nint 21 ah=19 -> al=00\n");
}

TEST_F(DescriptionTest, FailedLoadKeepsTheMachineAndTouchesNothing) {
    write_file(folder / "a.dsk", raw_2dd(9));
    use("[unit.0]\ndisk = \"a.dsk\"\n");
    EXPECT_NE(load("trace = \"t.log\"\n[unit.1]\ndisk = \"missing.dsk\"\n"), "");
    EXPECT_TRUE(unit_ready(0));
    EXPECT_FALSE(unit_ready(1));
    EXPECT_FALSE(std::filesystem::exists(folder / "t.log"));
}

struct BadDescription {
    const char* title;
    const char* text;
    const char* message; // after "<path>:"
};

void PrintTo(const BadDescription& c, std::ostream* os) { *os << c.title; }

class DescriptionErrors : public MachineTest,
                          public ::testing::WithParamInterface<BadDescription> {};

TEST_P(DescriptionErrors, OneMessageNamingTheFileAndTheProblem) {
    write_file(folder / "good.dsk", raw_2dd(9));
    write_file(folder / "odd.dsk", std::string(1000, '\0'));
    D88Disk disk = d88_2dd(9);
    std::string d88 = d88_bytes(disk);
    write_file(folder / "good.d88", d88);
    write_file(folder / "cut.d88", d88.substr(0, d88.size() - 1));
    std::string wild = d88;
    wild[0x20 + 4 * 5 + 3] = 0x7F; // track 5's offset far beyond the file
    write_file(folder / "wild.d88", wild);
    std::string long_sector = d88;
    long_sector[d88_data_offset(disk, 159, 8) - 2] = static_cast<char>(0xFF); // last data size
    long_sector[d88_data_offset(disk, 159, 8) - 1] = static_cast<char>(0xFF);
    write_file(folder / "long.d88", long_sector);
    std::string no_size = d88;
    no_size.replace(0x1C, 4, 4, '\0'); // the disk's size in the header
    write_file(folder / "zero.d88", no_size);
    ASSERT_EQ(mkfifo((folder / "pipe.dsk").c_str(), 0600), 0);
    std::filesystem::create_directory(folder / "folder.dsk");

    const BadDescription& bad = GetParam();
    std::string path = (folder / "machine.toml").string();
    EXPECT_EQ(load(bad.text), path + ":" + bad.message);
}

// clang-format off
const BadDescription bad_descriptions[] = {
    // The parser's own words are shown as names are: the backslash it writes is doubled.
    {"not_toml", "[dos\n", "1: not TOML: Error while parsing table header: expected ']', saw '\\\\n'"},
    {"not_toml_quoting_a_newline", "[dos]\npc98 = tru\n",
     "2: not TOML: Error while parsing boolean: expected 'true', saw 'tru\\n'"},
    // Beyond ASCII outside quotes and comments: refused before the parser sees it (it cannot
    // take U+FEEF or U+00E9 there); inside them such characters are kept, as the next cases show.
    {"non_ascii_after_a_value", "[dos]\nversion = 4\xEF\xBB\xAF\n",
     "2: not TOML: a character beyond ASCII outside quotes and comments"},
    {"non_ascii_key", "[dos]\nv\xC3\xA9rsion = 4\n",
     "2: not TOML: a character beyond ASCII outside quotes and comments"},
    {"non_ascii_after_a_multiline_string", "trace = \"\"\"a\"\"\" \xC3\xA9\n",
     "1: not TOML: a character beyond ASCII outside quotes and comments"},
    {"non_ascii_quoted_and_commented", "# \xC3\xA9\ntrace = \"\"\"\xEF\xBB\xAF\\\"\"\"\"\ncolour = '\xC3\xA9'\n",
     "3: unknown key \"colour\""},
    {"unknown_top_key", "colour = 1\n", "1: unknown key \"colour\""},
    {"unknown_dos_key", "[dos]\nversoin = 6\n", "2: unknown key \"dos.versoin\""},
    {"unknown_unit_key", "[unit.0]\ndiks = \"good.dsk\"\n", "2: unknown key \"unit.0.diks\""},
    {"unknown_drive_key", "[drive.A]\nunit = 0\nletter = \"A\"\n", "3: unknown key \"drive.A.letter\""},
    {"unknown_fault_key", "[[unit.0.fault]]\ncylinder = 0\nhead = 0\nerror = \"crc\"\nretries = 1\n",
     "5: unknown key \"unit.0.fault[0].retries\""},
    {"version_not_integer", "[dos]\nversion = \"6\"\n", "2: dos.version must be an integer"},
    {"version_too_high", "[dos]\nversion = 11\n", "2: dos.version must be 2 to 10, not 11"},
    {"pc98_not_boolean", "[dos]\npc98 = 1\n", "2: dos.pc98 must be true or false"},
    {"memory_negative", "[dos]\nmemory = -1\n", "2: dos.memory must be 0 to 4294967295, not -1"},
    {"current_not_a_letter", "[dos]\ncurrent = \"AB\"\n",
     "2: dos.current must be a drive letter A to Z, not \"AB\""},
    {"dos_not_a_table", "dos = 6\n", "1: dos must be a table"},
    {"trace_empty", "trace = \"\"\n", "1: trace is empty"},
    {"trace_not_string", "trace = true\n", "1: trace must be a string"},
    {"trace_is_a_disk", "trace = \"good.dsk\"\n[unit.0]\ndisk = \"good.dsk\"\n",
     " trace \"good.dsk\" is a disk of the machine"},
    {"drive_letter_bad", "[drive.AA]\nunit = 0\n",
     "1: the drive of [drive.AA] must be a drive letter A to Z, not \"AA\""},
    {"drive_digit", "[drive.1]\nunit = 0\n",
     "1: the drive of [drive.1] must be a drive letter A to Z, not \"1\""},
    {"drive_unit_out_of_range", "[drive.A]\nunit = 4\n", "2: drive.A.unit must be 0 to 3, not 4"},
    {"drive_daua_out_of_range", "[drive.A]\ndaua = 256\n", "2: drive.A.daua must be 0 to 255, not 256"},
    {"drive_twice_in_two_cases", "[drive.a]\nunit = 0\n[drive.A]\nunit = 1\n",
     "3: [drive.A] names the drive of [drive.a] again"},
    {"drive_twice_capital_first", "[drive.B]\nunit = 1\n[dos]\n[drive.b]\nunit = 0\n",
     "4: [drive.b] names the drive of [drive.B] again"},
    {"drive_twice_on_one_line", "drive = { b = { unit = 0 }, B = { unit = 1 } }\n",
     "1: [drive.B] names the drive of [drive.b] again"},
    {"drive_needs_unit", "[drive.E]\ndaua = 0x90\n", "1: drive.E needs unit = 0 to 3"},
    {"unit_index_too_high", "[unit.4]\n", "1: [unit.4]: a unit is 0 to 3"},
    {"unit_index_not_a_number", "[unit.x]\n", "1: [unit.x]: a unit is 0 to 3"},
    {"unit_not_a_table", "[unit]\n0 = 1\n", "2: unit.0 must be a table"},
    {"disk_missing", "[unit.0]\ndisk = \"none.dsk\"\n",
     "2: unit.0.disk \"none.dsk\" cannot be opened: No such file or directory"},
    {"disk_holding_a_nul", "[unit.0]\ndisk = \"good.dsk\\u0000junk\"\n",
     "2: unit.0.disk holds a NUL character"},
    {"next_disk_holding_a_nul", "[unit.0]\nnext = [\"good.dsk\", \"good.dsk\\u0000\"]\n",
     "2: unit.0.next[1] holds a NUL character"},
    {"trace_holding_a_nul", "trace = \"t.log\\u0000x\"\n", "1: trace holds a NUL character"},
    {"disk_not_string", "[unit.0]\ndisk = 1\n", "2: unit.0.disk must be a string"},
    {"disk_of_unknown_geometry", "[unit.0]\ndisk = \"odd.dsk\"\n",
     "2: unit.0.disk \"odd.dsk\" holds 1000 bytes, a size of no known geometry (give geometry = "
     "[cylinders, heads, sectors])"},
    {"geometry_does_not_fit", "[unit.0]\ndisk = \"good.dsk\"\ngeometry = [80, 2, 8]\n",
     "2: unit.0.disk \"good.dsk\" holds 737280 bytes, but the geometry [80, 2, 8] needs 655360"},
    {"geometry_short", "[unit.0]\ngeometry = [80, 2]\n",
     "2: unit.0.geometry must be [cylinders, heads, sectors]"},
    {"geometry_three_heads", "[unit.0]\ngeometry = [80, 3, 9]\n",
     "2: unit.0.geometry[1] must be 1 to 2, not 3"},
    {"geometry_on_a_d88", "[unit.0]\ndisk = \"good.d88\"\ngeometry = [80, 2, 9]\n",
     "2: unit.0.disk \"good.d88\" is a D88 image, which records its own geometry (remove geometry)"},
    {"d88_cut_short", "[unit.0]\ndisk = \"cut.d88\"\n",
     "2: unit.0.disk \"cut.d88\" is not a usable D88 image: the header gives a disk of 761008 bytes, "
     "but the file holds 761007"},
    {"d88_track_outside", "[unit.0]\ndisk = \"wild.d88\"\n",
     "2: unit.0.disk \"wild.d88\" is not a usable D88 image: the offset of track 5 (7F005F80h) points "
     "outside the disk's tracks (2B0h to B9CB0h)"},
    {"d88_sector_data_outside", "[unit.0]\ndisk = \"long.d88\"\n",
     "2: unit.0.disk \"long.d88\" is not a usable D88 image: track 159: the data of sector 8 (65535 "
     "bytes at B9AB0h) runs past the end of the disk (B9CB0h)"},
    {"d88_of_size_zero", "[unit.0]\ndisk = \"zero.d88\"\n",
     "2: unit.0.disk \"zero.d88\" is not a usable D88 image: the header gives a disk of 0 bytes, "
     "less than its own header"},
    {"next_not_array", "[unit.0]\nnext = \"good.dsk\"\n", "2: unit.0.next must be an array of strings"},
    {"next_disk_missing", "[unit.0]\nnext = [\"good.dsk\", \"gone.dsk\"]\n",
     "2: unit.0.next[1] \"gone.dsk\" cannot be opened: No such file or directory"},
    {"next_disk_a_fifo", "[unit.0]\nnext = [\"pipe.dsk\"]\n",
     "2: unit.0.next[0] \"pipe.dsk\" is neither a disk image file nor a block device"},
    {"disk_a_fifo", "[unit.0]\ndisk = \"pipe.dsk\"\n",
     "2: unit.0.disk \"pipe.dsk\" is neither a disk image file nor a block device"},
    {"next_disk_a_folder", "[unit.0]\nnext = [\"folder.dsk\"]\n",
     "2: unit.0.next[0] \"folder.dsk\" is neither a disk image file nor a block device"},
    {"write_protected_not_boolean", "[unit.0]\nwrite_protected = \"yes\"\n",
     "2: unit.0.write_protected must be true or false"},
    {"answers_unknown_class", "[unit.0]\nanswers = [\"1x\", \"8x\"]\n",
     "2: unit.0.answers holds \"8x\": a device class is \"1x\", \"7x\" or \"9x\""},
    {"step_three", "[unit.0]\nstep = 3\n", "2: unit.0.step must be 1 to 2, not 3"},
    {"step_zero", "[unit.0]\nstep = 0\n", "2: unit.0.step must be 1 to 2, not 0"},
    {"step_not_integer", "[unit.0]\nstep = \"2\"\n", "2: unit.0.step must be an integer"},
    {"step_two_on_a_raw_image", "[unit.0]\ndisk = \"good.dsk\"\nstep = 2\n",
     "3: unit.0.step = 2 reads every other track of a flux capture or board, and \"good.dsk\" "
     "holds one track a cylinder (raw image, 2DD 9 sector)"},
    {"step_two_on_a_next_d88", "[unit.0]\nstep = 2\nnext = [\"good.d88\"]\n",
     "2: unit.0.step = 2 reads every other track of a flux capture or board, and \"good.d88\" "
     "holds one track a cylinder (D88 image, 2DD 9 sector)"},
    {"eject_head_out_of_range", "[unit.0]\neject = [40, 2]\n", "2: unit.0.eject[1] must be 0 to 1, not 2"},
    {"eject_not_a_pair", "[unit.0]\neject = 40\n", "2: unit.0.eject must be [cylinder, head]"},
    {"fault_not_array", "[unit.0.fault]\ncylinder = 0\n",
     "1: unit.0.fault must be an array of tables ([[unit.0.fault]])"},
    {"fault_needs_head", "[[unit.0.fault]]\ncylinder = 0\nerror = \"crc\"\n",
     "1: unit.0.fault[0] needs cylinder and head"},
    {"fault_unknown_error", "[[unit.0.fault]]\ncylinder = 0\nhead = 0\nerror = \"dust\"\n",
     "4: unit.0.fault[0].error must be one of crc, missing, no-mark, seek, not-ready, protected, "
     "not \"dust\""},
    {"fault_without_error", "[[unit.0.fault]]\ncylinder = 0\nhead = 0\n",
     "1: unit.0.fault[0] needs error, pc98 or at"},
    {"fault_bad_op", "[[unit.0.fault]]\ncylinder = 0\nhead = 0\nop = \"format\"\nerror = \"crc\"\n",
     "4: unit.0.fault[0].op must be \"read\", \"write\" or \"id\", not \"format\""},
    {"fault_times_zero", "[[unit.0.fault]]\ncylinder = 0\nhead = 0\nerror = \"crc\"\ntimes = 0\n",
     "5: unit.0.fault[0].times must be 1 to 2147483647, not 0"},
    {"fault_status_zero", "[[unit.0.fault]]\ncylinder = 0\nhead = 0\npc98 = 0\n",
     "4: unit.0.fault[0].pc98 must be 1 to 255, not 0"},
    {"fault_second_entry", "[[unit.1.fault]]\ncylinder = 0\nhead = 0\nerror = \"crc\"\n"
     "[[unit.1.fault]]\ncylinder = 300\nhead = 0\nerror = \"crc\"\n",
     "6: unit.1.fault[1].cylinder must be 0 to 255, not 300"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, DescriptionErrors, ::testing::ValuesIn(bad_descriptions),
                         [](const auto& info) { return std::string(info.param.title); });

TEST_F(DescriptionTest, UnreadableDescription) {
    std::string error;
    std::string path = (folder / "absent.toml").string();
    EXPECT_EQ(machine_load_description(path, error), -1);
    EXPECT_EQ(error, path + ": cannot be read: No such file or directory");
}

// A description is a regular file: a device or a pipe, which may never end, is refused at once.
class NotADescriptionFile : public MachineTest, public testing::WithParamInterface<std::string> {};

TEST_P(NotADescriptionFile, IsRefused) {
    std::string path = GetParam();
    if (path == "fifo") {
        path = (folder / "pipe.toml").string();
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    } else if (path == "folder") {
        path = folder.string();
    }
    std::string error;
    EXPECT_EQ(machine_load_description(path, error), -1);
    EXPECT_EQ(error, path + ": is not a regular file");
}

INSTANTIATE_TEST_SUITE_P(Files, NotADescriptionFile,
                         testing::Values("/dev/zero", "/dev/urandom", "fifo", "folder"),
                         [](const auto& info) {
                             return info.param.substr(info.param.rfind('/') + 1);
                         });

// A description holds at most 1 MiB.
TEST_F(DescriptionTest, SizeCap) {
    std::string comment = "# " + std::string(1021, '-') + "\n"; // 1 KiB a line
    std::string mib;
    for (int i = 0; i < 1024; ++i) {
        mib += comment;
    }
    EXPECT_EQ(load(mib), "");
    std::string path = (folder / "machine.toml").string();
    EXPECT_EQ(load(mib + "\n"),
              path + ": holds 1048577 bytes, more than the 1048576 a description may hold");
}

// The description's own name stays on the message's one line, escaped as the contents are.
TEST_F(DescriptionTest, NameWithControlCharactersIsEscaped) {
    std::string hostile = "c1\xC2\x9B\x9B rtl\xE2\x80\xAE back\\slash.toml";
    write_file(folder / hostile, "[dos]\nversion = 1\n");
    std::string shown_error;
    EXPECT_EQ(machine_load_description((folder / hostile).string(), shown_error), -1);
    EXPECT_EQ(shown_error, folder.string() +
                               "/c1\\xC2\\x9B\\x9B rtl\\xE2\\x80\\xAE back\\\\slash.toml:2: "
                               "dos.version must be 2 to 10, not 1");

    std::string name = "two\nlines\t.toml";
    write_file(folder / name, "[dos]\nversion = 1\n");
    std::string error;
    EXPECT_EQ(machine_load_description((folder / name).string(), error), -1);
    EXPECT_EQ(error,
              folder.string() + "/two\\nlines\\t.toml:2: dos.version must be 2 to 10, not 1");
    EXPECT_EQ(machine_load_description((folder / "gone\n.toml").string(), error), -1);
    EXPECT_EQ(error, folder.string() + "/gone\\n.toml: cannot be read: No such file or directory");
}

// The program refuses a bad description before anything else: status 1, the one message.
TEST_F(DescriptionTest, ProgramEndsWithTheMessage) {
    write_file(folder / "bad.toml", "[dos]\nversion = 1\n");
    RunOptions options;
    options.folder = folder;
    options.env["QUILLET_MACHINE"] = "bad.toml";
    RunResult result = run_quillet({"V", "A:", "out.dsk"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "quillet: machine description bad.toml:2: dos.version must be 2 to 10, "
                          "not 1\n");
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(std::filesystem::exists(folder / "out.dsk"));
}

} // namespace
