// V /U on the machine: a copy through the disk BIOS with bad sectors, then rescue passes on a
// drive that reads better. Each case compares the status, the whole standard error, the file and
// the error image byte for byte; passes that are stopped half-way (a removed disk, a full file
// system, the end of the input at the prompt) are followed by another pass, which must end where
// one uninterrupted pass does.

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/support/bios_copy_fixtures.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/d88_writer.h"
#include "tests/support/folder_test.h"
#include "tests/support/interactive_run.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

const std::string copying = "Copying Virtual disk from real disk...\n";
const std::string rescuing = "Rescuing Virtual disk from real disk...\n";
const std::string next_disk = "Insert next disk and hit a key when ready.";
const std::string drive_a = "[unit.0]\ndisk = \"disk.d88\"\n";

std::string fault(int cylinder, int head, int sector, const std::string& what) {
    return "[[unit.0.fault]]\ncylinder = " + std::to_string(cylinder) +
           "\nhead = " + std::to_string(head) + "\nsector = " + std::to_string(sector) + "\n" +
           what + "\n";
}

std::string recovered_lines(const std::vector<int>& numbers) {
    std::string lines;
    for (int n : numbers) {
        lines += "Recovered sector " + std::to_string(n) + ".\n";
    }
    return lines;
}

std::string remaining_line(int count) {
    return count == 1 ? "1 sector is still unreadable.\n"
                      : std::to_string(count) + " sectors are still unreadable.\n";
}

// Three bad sectors of a 9-sector disk: a CRC error that delivers damaged data (cylinder 2,
// head 1, sector 5: 49), a missing sector (cylinder 40, head 0, sector 1: 720) and a sector on
// the last track (cylinder 79, head 1, sector 9: 1439).
const std::string crc_49 = fault(2, 1, 5, "error = \"crc\"");
const std::string missing_720 = fault(40, 0, 1, "error = \"missing\"");
const std::string missing_1439 = fault(79, 1, 9, "error = \"missing\"");
const std::string three_faults = crc_49 + missing_720 + missing_1439;

class Rescue : public InFolder<> {
  protected:
    void SetUp() override {
        InFolder<>::SetUp();
        write_file(folder / "disk.d88", d88_bytes(d88_2dd(9)));
        disk = raw_2dd(9);
    }
    RunResult run_on(const std::string& description, const std::vector<std::string>& args) {
        return run_quillet(args, machine_in(folder, drive_a + description));
    }
    // V through the BIOS on a drive with the given faults; the file and error image it makes.
    void copy_with(const std::string& faults, const std::string& option = "/98") {
        RunResult copied = run_on(faults, {"V", "A:", "game.dsk", option});
        ASSERT_EQ(copied.status, 0) << copied.err;
        after_copy = read_file(folder / "game.dsk");
        errors_after_copy = read_file(folder / "game.DDS");
    }
    std::string image() { return read_file(folder / "game.dsk"); }
    std::string errors() { return read_file(folder / "game.DDS"); }
    // The files a replacement of the error image was written to first that are still there.
    std::vector<std::string> replacements_left() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::string name = entry.path().filename().string();
            if (name.starts_with("game.DDS~")) {
                names.push_back(name);
            }
        }
        return names;
    }

    std::string disk;
    std::string after_copy;
    std::string errors_after_copy;
};

// The file after V with three_faults: each bad sector marked, the CRC error's damaged data (the
// sector itself, here) kept, the missing ones holding the no-data pattern.
std::string marked_three(const std::string& disk) {
    std::string image = with_unreadable_mark(disk, 49, 4, image_sectors(disk, 49));
    image = with_unreadable_mark(image, 720, 8, no_data_pattern());
    return with_unreadable_mark(image, 1439, 8, no_data_pattern());
}

struct PassCase {
    std::string title;
    std::string option;
    std::string rescue_faults; // the drive of the rescue pass
    std::vector<int> recovered;
    std::map<int, uint8_t> still_marked; // the error image after the pass
};

void PrintTo(const PassCase& c, std::ostream* os) { *os << c.title; }

class RescuePass : public Rescue, public testing::WithParamInterface<PassCase> {};

// After V, one pass reads the marked sectors again: those that read go into the file, the
// others keep V's slot, and the error image says what is still missing.
TEST_P(RescuePass, RecoversWhatReadsAndKeepsTheRest) {
    const PassCase& c = GetParam();
    copy_with(three_faults, c.option);
    ASSERT_TRUE(after_copy == marked_three(disk));
    ASSERT_EQ(errors_after_copy, error_image({{49, 0x04}, {720, 0x08}, {1439, 0x08}}));

    RunResult result = run_on(c.rescue_faults, {"V", "A:", "game.dsk", c.option, "/U"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              expected_err(bios_preamble(c.option, 9) + rescuing + recovered_lines(c.recovered) +
                           remaining_line(static_cast<int>(c.still_marked.size()))));
    EXPECT_EQ(result.out, "");
    std::string expected = disk;
    for (const auto& [sector, code] : c.still_marked) {
        expected.replace(static_cast<size_t>(sector) * 512, 512,
                         image_sectors(after_copy, static_cast<size_t>(sector)));
    }
    EXPECT_TRUE(image() == expected);
    EXPECT_EQ(errors(), error_image(c.still_marked));
    EXPECT_TRUE(replacements_left().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Drives, RescuePass,
    testing::Values(
        PassCase{"pc98_all_read", "/98", "", {49, 720, 1439}, {}},
        PassCase{"pcat_all_read", "/AT", "", {49, 720, 1439}, {}},
        PassCase{"pc98_one_never_reads", "/98", missing_720, {49, 1439}, {{720, 0x08}}},
        PassCase{
            "pcat_two_never_read", "/AT", crc_49 + missing_1439, {720}, {{49, 0x04}, {1439, 0x08}}},
        // The usual attempts: three INT 13h calls, or one READ DATA with the BIOS's retries.
        PassCase{"pcat_third_attempt",
                 "/AT",
                 fault(2, 1, 5, "error = \"crc\"\ntimes = 2"),
                 {49, 720, 1439},
                 {}},
        PassCase{"pcat_three_attempts_fail",
                 "/AT",
                 fault(2, 1, 5, "error = \"crc\"\ntimes = 3"),
                 {720, 1439},
                 {{49, 0x04}}},
        PassCase{"pc98_bios_retries",
                 "/98",
                 fault(2, 1, 5, "error = \"crc\"\ntimes = 2"),
                 {49, 720, 1439},
                 {}}));

// Sectors that read before are never read or written again: only the marked sectors are asked
// for, one sector a call, and a sound sector changed in the file after the copy stays changed.
TEST_F(Rescue, ReadsOnlyTheMarkedSectors) {
    copy_with(three_faults, "/AT");
    std::string changed = after_copy;
    changed.replace(5 * 512, 512, std::string(512, 'X'));
    write_file(folder / "game.dsk", changed);

    RunOptions traced = machine_in(folder, "trace = \"calls.log\"\n" + drive_a);
    RunResult result = run_quillet({"V", "A:", "game.dsk", "/AT", "/U"}, traced);
    EXPECT_EQ(result.status, 0) << result.err;
    std::string expected = disk;
    expected.replace(5 * 512, 512, std::string(512, 'X'));
    EXPECT_TRUE(image() == expected);
    // The disk is sensed first, as for every copy through the PC/AT BIOS: its sectors a track,
    // then its format (it names none in its boot sector: its tracks are looked at).
    std::vector<std::string> calls = at_sensing_lines_9(0, false);
    for (const char* read : {"int 13 ah=02 al=01 ch=02 cl=05 dh=01 dl=00 -> ah=00 cf=0",
                             "int 13 ah=02 al=01 ch=28 cl=01 dh=00 dl=00 -> ah=00 cf=0",
                             "int 13 ah=02 al=01 ch=4f cl=09 dh=01 dl=00 -> ah=00 cf=0"}) {
        calls.push_back(read);
    }
    EXPECT_EQ(trace_lines_starting(folder / "calls.log", "int 13"), calls);

    // Nothing is left to read: a second pass reads nothing and changes nothing.
    fs::remove(folder / "calls.log");
    RunResult again = run_quillet({"V", "A:", "game.dsk", "/AT", "/U"}, traced);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, expected_err(bios_preamble("/AT", 9) + rescuing + remaining_line(0)));
    EXPECT_EQ(trace_lines_starting(folder / "calls.log", "int 13"), at_sensing_lines_9(0, false));
    EXPECT_TRUE(image() == expected);
}

// An 8-sector disk through the PC-98 BIOS: its numbering and its smaller file.
TEST_F(Rescue, EightSectorDisk) {
    write_file(folder / "disk.d88", d88_bytes(d88_2dd(8)));
    disk = raw_2dd(8);
    // Cylinder 79, head 1, sector 8 of an 8-sector disk is 1279.
    copy_with(fault(79, 1, 8, "error = \"missing\"") + fault(0, 1, 2, "error = \"crc\""));
    RunResult result = run_on("", {"V", "A:", "game.dsk", "/98", "/U"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, expected_err(bios_preamble("/98", 8) + rescuing +
                                       recovered_lines({9, 1279}) + remaining_line(0)));
    EXPECT_TRUE(image() == disk);
    EXPECT_EQ(errors(), error_image());
}

// A pass that ends half-way leaves the file and the error image agreeing: every sector the
// error image no longer marks is in the file. Another pass then ends where one uninterrupted
// pass ends.
struct StopCase {
    std::string title;
    std::string stopping_drive; // the description of the pass that stops
    size_t file_limit;          // 0: none
    std::string message;
    std::vector<int> recovered_before_stop;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.title; }

class StoppedPass : public Rescue, public testing::WithParamInterface<StopCase> {};

TEST_P(StoppedPass, AnotherPassEndsWhereOnePassEnds) {
    const StopCase& c = GetParam();
    copy_with(three_faults);
    std::vector<std::string> args = {"V", "A:", "game.dsk", "/98", "/U"};
    RunOptions stopping = machine_in(folder, drive_a + c.stopping_drive);
    RunResult stopped = c.file_limit > 0 ? run_quillet_with_file_limit(args, stopping, c.file_limit)
                                         : run_quillet(args, stopping);
    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(stopped.err, expected_err(bios_preamble("/98", 9) + rescuing +
                                        recovered_lines(c.recovered_before_stop) + c.message));

    // What the stopped pass leaves is consistent: the sectors it recovered are sound in both.
    std::string partial = marked_three(disk);
    std::map<int, uint8_t> partial_errors = {{49, 0x04}, {720, 0x08}, {1439, 0x08}};
    for (int n : c.recovered_before_stop) {
        partial.replace(static_cast<size_t>(n) * 512, 512, image_sectors(disk, n));
        partial_errors.erase(n);
    }
    EXPECT_TRUE(image() == partial);
    EXPECT_EQ(errors(), error_image(partial_errors));

    RunResult resumed = run_on("", args);
    std::vector<int> rest;
    for (int n : {49, 720, 1439}) {
        if (partial_errors.count(n) != 0) {
            rest.push_back(n);
        }
    }
    EXPECT_EQ(resumed.status, 0);
    EXPECT_EQ(resumed.err, expected_err(bios_preamble("/98", 9) + rescuing + recovered_lines(rest) +
                                        remaining_line(0)));
    EXPECT_TRUE(image() == disk);
    EXPECT_EQ(errors(), error_image());
}

INSTANTIATE_TEST_SUITE_P(
    Stops, StoppedPass,
    testing::Values(
        // The disk is taken out on the track of sector 720.
        StopCase{"disk_removed", "eject = [79, 1]\n", 0, "Can't read real disk.\n", {49, 720}},
        StopCase{
            "disk_removed_before_the_first", "eject = [2, 1]\n", 0, "Can't read real disk.\n", {}},
        // Writes past byte 300 x 512 fail as on a full file system: sector 720 cannot be put
        // into the file, so it stays marked.
        StopCase{"file_system_full", "", 300 * 512, "Can't write Virtual disk file.\n", {49}}));

// A sector whose bytes reached the file while the error image was not replaced (a pass stopped
// between the two) is counted as recovered and never read again.
TEST_F(Rescue, SectorInTheFileButStillMarkedIsNotReadAgain) {
    copy_with(three_faults);
    std::string half = after_copy;
    half.replace(720 * 512, 512, image_sectors(disk, 720));
    write_file(folder / "game.dsk", half);
    // The drive could no longer read sector 720: it is not asked for.
    RunResult result = run_on(missing_720, {"V", "A:", "game.dsk", "/98", "/U"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, expected_err(bios_preamble("/98", 9) + rescuing +
                                       recovered_lines({49, 1439}) + remaining_line(0)));
    EXPECT_TRUE(image() == disk);
    EXPECT_EQ(errors(), error_image());
}

// Two disks in one file: the error image covers both, so a sector stays marked while either
// disk still lacks it. Disk 1 has CRC errors at 92 and 197, disk 2 at 197.
TEST_F(Rescue, MultiDiskFile) {
    D88Disk first = d88_2dd(9);
    first.tracks[10][2].status = 0xB0; // cylinder 5, head 0, sector 3: 92
    first.tracks[21][8].status = 0xB0; // cylinder 10, head 1, sector 9: 197
    D88Disk second = d88_2dd(9);
    second.tracks[21][8].status = 0xB0;
    second.tracks[0][0].data = std::string(512, 'T');
    write_file(folder / "disk1.d88", d88_bytes(first));
    write_file(folder / "disk2.d88", d88_bytes(second));
    RunResult copied = run_quillet_answering(
        {"V", "A:", "multi.dsk", "/D2", "/98"},
        machine_in(folder, "[unit.0]\ndisk = \"disk1.d88\"\nnext = [\"disk2.d88\"]\n"),
        {next_disk, 1, "", 30});
    ASSERT_EQ(copied.status, 0) << copied.err;
    ASSERT_EQ(read_file(folder / "multi.DDS"), error_image({{92, 0x04}, {197, 0x04}}));

    // Disk 1 now reads whole; disk 2's sector 197 still fails. A pass stopped at the prompt
    // (the end of the input, as a Ctrl-C there) has recorded disk 1's sectors: 92 is sound,
    // 197 stays marked for disk 2.
    std::string clean = raw_2dd(9);
    std::string disk2 = clean;
    disk2.replace(0, 512, std::string(512, 'T'));
    disk2 = with_unreadable_mark(disk2, 197, 4, image_sectors(clean, 197));
    write_file(folder / "good1.d88", d88_bytes(d88_2dd(9)));
    RunOptions drives =
        machine_in(folder, "[unit.0]\ndisk = \"good1.d88\"\nnext = [\"disk2.d88\"]\n");
    std::vector<std::string> args = {"V", "A:", "multi.dsk", "/D2", "/98", "/U"};
    RunResult stopped = run_quillet_answering(args, drives, {next_disk, 0, "", 30});
    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(stopped.err,
              expected_err(bios_preamble("/98", 9) + rescuing + recovered_lines({92, 197}) +
                           next_disk + "\nquillet: end of input while waiting for a key.\n"));
    EXPECT_TRUE(read_file(folder / "multi.dsk") == clean + disk2);
    EXPECT_EQ(read_file(folder / "multi.DDS"), error_image({{197, 0x04}}));

    // The next pass has nothing left on disk 1 and cannot read disk 2's sector.
    RunResult result = run_quillet_answering(args, drives, {next_disk, 1, "", 30});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, expected_err(bios_preamble("/98", 9) + rescuing + next_disk + "\n" +
                                       remaining_line(1)));
    EXPECT_TRUE(read_file(folder / "multi.dsk") == clean + disk2);
    EXPECT_EQ(read_file(folder / "multi.DDS"), error_image({{197, 0x04}}));
}

// Without memory for its buffers the pass is refused before anything is touched.
TEST_F(Rescue, NoMemory) {
    copy_with(three_faults);
    RunOptions options = machine_in(folder, "[dos]\nmemory = 4000\n" + drive_a);
    RunResult refused = run_quillet({"V", "A:", "game.dsk", "/98", "/U"}, options);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, expected_err("No enough memory.\n"));
    EXPECT_TRUE(image() == after_copy);
    EXPECT_EQ(errors(), errors_after_copy);
}

// Refused before the file or the error image is touched.
struct RefusalCase {
    std::string title;
    std::vector<std::string> args;
    std::string setup; // "no error image", "short error image", "short file", "eight sectors",
                       // "no file" (its error image stays)
    std::string message;
    bool banner_only; // the refusal comes before the drive is identified
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.title; }

class RescueRefusal : public Rescue, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RescueRefusal, TouchesNothing) {
    const RefusalCase& c = GetParam();
    copy_with(three_faults);
    if (c.setup == "no error image") {
        fs::remove(folder / "game.DDS");
    } else if (c.setup == "error image is a FIFO") {
        fs::remove(folder / "game.DDS");
        ASSERT_EQ(mkfifo((folder / "game.DDS").c_str(), 0600), 0);
    } else if (c.setup == "short error image") {
        write_file(folder / "game.DDS", errors_after_copy.substr(0, 1439));
    } else if (c.setup == "short file") {
        write_file(folder / "game.dsk", after_copy.substr(0, disk_bytes_9 - 512));
    } else if (c.setup == "eight sectors") {
        write_file(folder / "disk.d88", d88_bytes(d88_2dd(8)));
    } else if (c.setup == "no file") {
        fs::remove(folder / "game.dsk");
    }
    std::string file_before = image();
    std::string errors_before = fs::is_regular_file(folder / "game.DDS") ? errors() : "";
    RunResult result = run_on("", c.args);
    EXPECT_EQ(result.status, 1);
    std::string preamble =
        c.banner_only ? "" : bios_preamble(c.args[3], c.setup == "eight sectors" ? 8 : 9);
    EXPECT_EQ(result.err, expected_err(preamble + c.message));
    EXPECT_TRUE(image() == file_before);
    if (!errors_before.empty()) {
        EXPECT_EQ(errors(), errors_before);
    }
    EXPECT_FALSE(fs::exists(folder / "game.DDS~"));
}

const std::vector<std::string> rescue_98 = {"V", "A:", "game.dsk", "/98", "/U"};

INSTANTIATE_TEST_SUITE_P(
    Refusals, RescueRefusal,
    testing::Values(RefusalCase{"without_a_disk_bios",
                                {"V", "A:", "game.dsk", "/U"},
                                "",
                                "/U needs /98 or /AT.\n",
                                true},
                    RefusalCase{"no_error_image", rescue_98, "no error image",
                                "No ZARDO error image for the Virtual disk file.\n", true},
                    RefusalCase{"error_image_is_a_fifo", rescue_98, "error image is a FIFO",
                                "No ZARDO error image for the Virtual disk file.\n", true},
                    RefusalCase{"short_error_image", rescue_98, "short error image",
                                "ZARDO error image isn't 1440 bytes.\n", true},
                    RefusalCase{"file_of_another_size", rescue_98, "short file",
                                "Virtual disk file doesn't match the disk's format.\n", false},
                    RefusalCase{"disk_of_another_format", rescue_98, "eight sectors",
                                "Virtual disk file doesn't match the disk's format.\n", false},
                    RefusalCase{"two_disks_asked_of_a_one_disk_file",
                                {"V", "A:", "game.dsk", "/98", "/U", "/D2"},
                                "",
                                "Virtual disk file doesn't match the disk's format.\n",
                                false},
                    RefusalCase{"no_such_file",
                                {"V", "A:", "other.dsk", "/98", "/U"},
                                "",
                                "No ZARDO error image for the Virtual disk file.\n",
                                true},
                    RefusalCase{"file_gone_beside_its_error_image", rescue_98, "no file",
                                "Can't open input Virtual disk file\n"
                                "quillet: game.dsk: No such file or directory\n",
                                true},
                    RefusalCase{"error_image_named_as_the_file",
                                {"V", "A:", "game.DDS", "/98", "/U"},
                                "",
                                "The ZARDO error image would replace the Virtual disk file.\n",
                                true}));

// The replacement of the error image is written first to a new file that the pass makes under a
// name no file has. A link named as the error image with "~" appended, planted by someone who
// may write the folder, is left as it is, and so is the file it leads to; the pass works.
struct PlantedCase {
    std::string title;
    std::string link;   // "symbolic" or "hard"
    std::string target; // the file game.DDS~ leads to
    bool target_exists;
};

void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.title; }

class PlantedLink : public Rescue, public testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedLink, IsLeftAlone) {
    const PlantedCase& c = GetParam();
    copy_with(three_faults);
    const std::string victim = "someone else's file\n";
    if (c.target != "game.dsk" && c.target_exists) {
        write_file(folder / c.target, victim);
    }
    if (c.link == "hard") {
        fs::create_hard_link(folder / c.target, folder / "game.DDS~");
    } else {
        fs::create_symlink(c.target, folder / "game.DDS~");
    }
    RunResult result = run_on("", {"V", "A:", "game.dsk", "/98", "/U"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, expected_err(bios_preamble("/98", 9) + rescuing +
                                       recovered_lines({49, 720, 1439}) + remaining_line(0)));
    EXPECT_TRUE(image() == disk);
    EXPECT_EQ(errors(), error_image());
    EXPECT_EQ(replacements_left(), std::vector<std::string>{"game.DDS~"});
    if (c.link == "symbolic") {
        EXPECT_EQ(fs::read_symlink(folder / "game.DDS~"), c.target);
    }
    if (c.target == "game.dsk") {
        return;
    }
    if (c.target_exists) {
        EXPECT_EQ(read_file(folder / c.target), victim);
    } else {
        EXPECT_FALSE(fs::exists(folder / c.target));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, PlantedLink,
    testing::Values(PlantedCase{"symbolic_link_to_another_file", "symbolic", "victim", true},
                    PlantedCase{"hard_link_to_another_file", "hard", "victim", true},
                    PlantedCase{"symbolic_link_to_the_image", "symbolic", "game.dsk", true},
                    PlantedCase{"symbolic_link_to_no_file", "symbolic", "victim", false}),
    [](const auto& info) { return info.param.title; });

// An error image that cannot be replaced ends the pass; the file keeps the sectors it got,
// which the next pass counts as recovered, and the file its replacement was written to is
// removed.
TEST_F(Rescue, ErrorImageThatCannotBeReplaced) {
    // Sector 1 (cylinder 0, head 0, sector 2) goes into bytes 512 to 1023 of the file; with
    // files limited to 1024 bytes it is written, while a whole error image of 1440 is not.
    copy_with(fault(0, 0, 2, "error = \"crc\""));
    RunResult result = run_quillet_with_file_limit({"V", "A:", "game.dsk", "/98", "/U"},
                                                   machine_in(folder, drive_a), 1024);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected_err(bios_preamble("/98", 9) + rescuing + recovered_lines({1}) +
                                       "Can't write ZARDO error image.\n"));
    EXPECT_EQ(errors(), errors_after_copy);
    EXPECT_TRUE(image() == disk);
    EXPECT_TRUE(replacements_left().empty());
    RunResult resumed = run_on("", {"V", "A:", "game.dsk", "/98", "/U"});
    EXPECT_EQ(resumed.status, 0);
    EXPECT_EQ(resumed.err, expected_err(bios_preamble("/98", 9) + rescuing + remaining_line(0)));
    EXPECT_TRUE(image() == disk);
    EXPECT_EQ(errors(), error_image());
}

} // namespace
