// XSA images, packed by the tests' own encoder (tests/support/xsa_writer.h), which openMSX reads
// as the images they hold: R, N, B and L take one as the raw image it holds, and the machine
// stands one in a drive as a write-protected disk that V copies on every path; a damaged one is
// refused with one line on each path, with nothing written.

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/bios_copy_fixtures.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/folder_test.h"
#include "tests/support/openmsx_run.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"
#include "tests/support/tool_run.h"
#include "tests/support/xsa_writer.h"

namespace {

namespace fs = std::filesystem;

std::string way_name(const std::string& way) {
    return way.empty() ? "dos" : way == "/98" ? "pc98" : "pcat";
}

const auto all_ways = testing::Values("", "/98", "/AT");

std::vector<std::string> with_way(std::vector<std::string> args, const std::string& way) {
    if (!way.empty()) {
        args.push_back(way);
    }
    return args;
}

// The standard error of V up to the copy on the path of `way`, from a disk of
// sectors_per_track sectors.
std::string copy_start(const std::string& way, int sectors_per_track) {
    if (way.empty()) {
        return "Copying Virturl disk file from real disk...\n";
    }
    return bios_preamble(way, sectors_per_track) + "Copying Virtual disk from real disk...\n";
}

// A 720 KB disk made by mtools holding GAME.BIN, and GAME.BIN's bytes.
struct MtoolsDisk {
    std::string image;
    std::string file;
};

MtoolsDisk mtools_disk(const fs::path& folder) {
    MtoolsDisk disk;
    for (int i = 0; i < 3000; ++i) {
        disk.file.push_back(static_cast<char>((i * 53) & 0xFF));
    }
    ToolResult made = run_tool(folder, "mformat -C -i made.img -f 720 ::");
    EXPECT_EQ(made.status, 0) << made.output;
    write_file(folder / "GAME.BIN", disk.file);
    ToolResult put = run_tool(folder, "mcopy -i made.img GAME.BIN ::");
    EXPECT_EQ(put.status, 0) << put.output;
    disk.image = read_file(folder / "made.img");
    fs::remove(folder / "made.img");
    fs::remove(folder / "GAME.BIN");
    return disk;
}

// Damaged XSA files of a 720 KB disk, each as a test writes it.
struct Damaged {
    std::string title;
    std::string file;
};

std::vector<Damaged> damaged_files(const std::string& image) {
    std::string packed = xsa_pack(image);
    std::string too_large = packed;
    too_large.replace(4, 4, std::string("\x01\x40\x0B\x00", 4)); // 737,281 bytes
    XsaStream before_start;
    xsa_put_byte(before_start, 0xEB);
    xsa_put_copy(before_start, 4, 2);
    xsa_put_end(before_start);
    XsaStream past_end;
    for (char byte : image.substr(0, image.size() - 2)) {
        xsa_put_byte(past_end, static_cast<uint8_t>(byte));
    }
    xsa_put_copy(past_end, 3, 1);
    xsa_put_end(past_end);
    return {
        {"cut_short", packed.substr(0, packed.size() / 2)},
        {"too_large", too_large},
        {"distance_before_the_start", xsa_file(static_cast<uint32_t>(image.size()), before_start)},
        {"length_past_the_image", xsa_file(static_cast<uint32_t>(image.size()), past_end)},
    };
}

class XsaFile : public InFolder<testing::TestWithParam<std::string>> {};

// R writes the disk the XSA holds, which mtools then reads; the XSA is left as it was.
TEST_P(XsaFile, RWritesTheDiskItHolds) {
    const std::string& way = GetParam();
    MtoolsDisk made = mtools_disk(folder);
    std::string packed = xsa_pack(made.image);
    write_file(folder / "game.xsa", packed);
    write_file(folder / "disk.dsk", patterned_disk(9, 1));
    RunResult result = run_quillet(with_way({"R", "game.xsa", "A:"}, way),
                                   machine_in(folder, "[unit.0]\ndisk = \"disk.dsk\"\n"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, expected_err(write_back_start(way, 9)));
    EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), made.image);
    EXPECT_SAME_BYTES(read_file(folder / "game.xsa"), packed);
    ToolResult got = run_tool(folder, "mcopy -n -i disk.dsk ::GAME.BIN back.bin");
    EXPECT_EQ(got.status, 0) << got.output;
    EXPECT_SAME_BYTES(read_file(folder / "back.bin"), made.file);
}

// The image an XSA holds is checked as a raw file is: one of another geometry is refused.
TEST_P(XsaFile, ROfAnotherGeometryIsRefused) {
    const std::string& way = GetParam();
    std::string packed = xsa_pack(patterned_disk(8, 2));
    write_file(folder / "game.xsa", packed);
    std::string disk = patterned_disk(9, 1);
    write_file(folder / "disk.dsk", disk);
    RunResult result = run_quillet(with_way({"R", "game.xsa", "A:"}, way),
                                   machine_in(folder, "[unit.0]\ndisk = \"disk.dsk\"\n"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              expected_err(write_back_start(way, 9) +
                           "Virtual disk file is 2DD 8 sector, the disk is 2DD 9 sector.\n"));
    EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), disk);
}

// A damaged XSA: R refuses it with the line the machine gives for it in a drive, before it
// writes anything.
TEST_P(XsaFile, RRefusesADamagedOneAsADriveRefusesIt) {
    const std::string& way = GetParam();
    std::string disk = patterned_disk(9, 1);
    for (const Damaged& damaged : damaged_files(patterned_disk(9, 2))) {
        write_file(folder / "game.xsa", damaged.file);
        std::string line = machine_line_for(folder, "game.xsa");
        ASSERT_NE(line.find("\"game.xsa\" is not a usable XSA image: "), std::string::npos)
            << damaged.title << ": " << line;
        write_file(folder / "disk.dsk", disk);
        RunResult result = run_quillet(
            with_way({"R", "game.xsa", "A:", "/V"}, way),
            machine_in(folder, "trace = \"calls.log\"\n[unit.0]\ndisk = \"disk.dsk\"\n"));
        EXPECT_EQ(result.status, 1) << damaged.title;
        // Refused where a file that cannot be opened is, before the copy's line.
        std::string start = way.empty() ? "" : bios_preamble(way, 9);
        EXPECT_EQ(result.err, expected_err(start + "quillet: " + line)) << damaged.title;
        EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), disk) << damaged.title;
        EXPECT_EQ(disk_write_calls(folder / "calls.log"), std::vector<std::string>{})
            << damaged.title;
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, XsaFile, all_ways,
                         [](const auto& info) { return way_name(info.param); });

class XsaInput : public InFolder<> {};

// N, B and L give from an XSA exactly what they give from the raw image it holds.
TEST_F(XsaInput, NBAndLReadItAsTheRawImage) {
    std::string image = patterned_disk(9, 3);
    write_file(folder / "game.dsk", image);
    write_file(folder / "game.xsa", xsa_pack(image));
    // Sectors of the FAT and of the data area marked unreadable.
    write_file(folder / "game.DDS", error_image({{2, 0x04}, {20, 0x08}, {700, 0x04}}));
    struct Run {
        std::vector<std::string> from_raw;
        std::vector<std::string> from_xsa;
        std::string written; // the file or disk the runs write, compared after each
    };
    const Run runs[] = {
        {{"N", "game.dsk", "new.dsk", "/M8"}, {"N", "game.xsa", "new.dsk", "/M8"}, "new.dsk"},
        {{"B", "game.dsk", "A:"}, {"B", "game.xsa", "A:"}, "disk.dsk"},
        {{"B", "A:", "/Bgame.dsk"}, {"B", "A:", "/Bgame.xsa"}, "disk.dsk"},
        {{"L", "game.dsk"}, {"L", "game.xsa"}, ""},
    };
    for (const Run& run : runs) {
        RunOptions options = machine_in(folder, "[unit.0]\ndisk = \"disk.dsk\"\n");
        write_file(folder / "disk.dsk", patterned_disk(9, 1));
        RunResult raw = run_quillet(run.from_raw, options);
        std::string raw_written = run.written.empty() ? "" : read_file(folder / run.written);
        write_file(folder / "disk.dsk", patterned_disk(9, 1));
        fs::remove(folder / "new.dsk");
        RunResult xsa = run_quillet(run.from_xsa, options);
        EXPECT_EQ(raw.status, 0) << run.from_raw[0] << raw.err;
        EXPECT_EQ(xsa.status, raw.status) << run.from_xsa[0];
        // The lines are the same but for the file's name (B names its base boot sector file).
        std::string raw_err = raw.err;
        for (size_t at = raw_err.find("game.dsk"); at != std::string::npos;
             at = raw_err.find("game.dsk", at)) {
            raw_err.replace(at, 8, "game.xsa");
        }
        EXPECT_EQ(xsa.err, raw_err) << run.from_xsa[0];
        EXPECT_EQ(xsa.out, raw.out) << run.from_xsa[0];
        if (!run.written.empty()) {
            EXPECT_SAME_BYTES(read_file(folder / run.written), raw_written) << run.from_xsa[0];
        }
    }
    // L named the marked sectors' files: the list is not empty.
    EXPECT_NE(run_quillet({"L", "game.xsa"}, machine_in(folder, "")).out, "");
}

// An XSA of a random disk packs larger than the disk: L reads it all the same.
TEST_F(XsaInput, LReadsOneLargerThanItsImage) {
    std::string image = patterned_disk(9, 4);
    uint32_t state = 1;
    for (size_t i = 14 * 512; i < image.size(); ++i) {
        state = state * 1103515245u + 12345u;
        image[i] = static_cast<char>(state >> 23);
    }
    std::string packed = xsa_pack(image);
    ASSERT_GT(packed.size(), image.size());
    write_file(folder / "game.dsk", image);
    write_file(folder / "game.xsa", packed);
    write_file(folder / "game.DDS", error_image({{800, 0x04}}));
    RunResult raw = run_quillet({"L", "game.dsk"}, machine_in(folder, ""));
    RunResult xsa = run_quillet({"L", "game.xsa"}, machine_in(folder, ""));
    EXPECT_EQ(xsa.status, 0) << xsa.err;
    EXPECT_EQ(xsa.out, raw.out);
    EXPECT_NE(xsa.out, "");
}

// A damaged XSA read by N, B or L: the command ends with the one line that says what is wrong,
// where the line of a file that cannot be opened comes, and writes nothing (N has made its new
// file empty, as for a source that cannot be opened).
TEST_F(XsaInput, DamagedOneIsRefusedByNBAndL) {
    std::string disk = patterned_disk(9, 1);
    write_file(folder / "game.DDS", error_image({{20, 0x08}}));
    for (const Damaged& damaged : damaged_files(patterned_disk(9, 2))) {
        write_file(folder / "game.xsa", damaged.file);
        std::string line = "quillet: " + machine_line_for(folder, "game.xsa");
        struct Case {
            std::vector<std::string> args;
            std::string err;
            long new_size_after; // -1: no new file
        };
        const Case cases[] = {
            {{"N", "game.xsa", "new.dsk"}, expected_media_err(0, line), 0},
            {{"B", "game.xsa", "A:"}, expected_err(line), -1},
            {{"B", "A:", "/Bgame.xsa"}, expected_err(line, "game.xsa"), -1},
            {{"L", "game.xsa"}, expected_err(line), -1},
        };
        for (const Case& c : cases) {
            write_file(folder / "disk.dsk", disk);
            fs::remove(folder / "new.dsk");
            RunResult result =
                run_quillet(c.args, machine_in(folder, "[unit.0]\ndisk = \"disk.dsk\"\n"));
            EXPECT_EQ(result.status, 1) << damaged.title << " " << c.args[0];
            EXPECT_EQ(result.err, c.err) << damaged.title << " " << c.args[0];
            EXPECT_EQ(result.out, "") << damaged.title << " " << c.args[0];
            EXPECT_EQ(file_size_or_missing(folder / "new.dsk"), c.new_size_after)
                << damaged.title << " " << c.args[0];
            EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), disk) << damaged.title;
        }
    }
}

class XsaDisk : public InFolder<testing::TestWithParam<std::string>> {};

// V copies an XSA standing in a drive as the disk it holds, 9 or 8 sectors a track, every
// sector sound.
TEST_P(XsaDisk, VCopiesTheDiskItHolds) {
    const std::string& way = GetParam();
    for (int sectors : {9, 8}) {
        std::string image = patterned_disk(sectors, 5);
        std::string packed = xsa_pack(image);
        write_file(folder / "disk.xsa", packed);
        RunResult result = run_quillet(with_way({"V", "A:", "game.dsk"}, way),
                                       machine_in(folder, "[unit.0]\ndisk = \"disk.xsa\"\n"));
        EXPECT_EQ(result.status, 0) << sectors;
        EXPECT_EQ(result.err, expected_err(copy_start(way, sectors))) << sectors;
        EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), image) << sectors;
        if (!way.empty()) {
            EXPECT_SAME_BYTES(read_file(folder / "game.DDS"), error_image()) << sectors;
        }
        EXPECT_SAME_BYTES(read_file(folder / "disk.xsa"), packed);
    }
}

// A write to it is refused as a write to a write-protected disk is: the same lines and status,
// and the XSA keeps every byte, whatever its file's permissions.
TEST_P(XsaDisk, AWriteIsRefusedAsOnAWriteProtectedDisk) {
    const std::string& way = GetParam();
    std::string image = patterned_disk(9, 6);
    std::string packed = xsa_pack(image);
    write_file(folder / "disk.xsa", packed);
    write_file(folder / "disk.dsk", image);
    write_file(folder / "game.dsk", patterned_disk(9, 7));
    RunResult on_xsa = run_quillet(with_way({"R", "game.dsk", "A:"}, way),
                                   machine_in(folder, "[unit.0]\ndisk = \"disk.xsa\"\n"));
    RunResult on_protected =
        run_quillet(with_way({"R", "game.dsk", "A:"}, way),
                    machine_in(folder, "[unit.0]\ndisk = \"disk.dsk\"\nwrite_protected = true\n"));
    EXPECT_EQ(on_xsa.status, 1);
    EXPECT_EQ(on_xsa.status, on_protected.status);
    EXPECT_EQ(on_xsa.err, on_protected.err);
    EXPECT_SAME_BYTES(read_file(folder / "disk.xsa"), packed);
    EXPECT_SAME_BYTES(read_file(folder / "disk.dsk"), image);
}

// A damaged XSA in a drive: V ends with the one line that says what is wrong, and makes no file.
TEST_P(XsaDisk, DamagedOneIsRefused) {
    const std::string& way = GetParam();
    for (const Damaged& damaged : damaged_files(patterned_disk(9, 2))) {
        write_file(folder / "disk.xsa", damaged.file);
        RunResult result = run_quillet(with_way({"V", "A:", "game.dsk"}, way),
                                       machine_in(folder, "[unit.0]\ndisk = \"disk.xsa\"\n"));
        EXPECT_EQ(result.status, 1) << damaged.title;
        std::string line = machine_line_for(folder, "disk.xsa");
        EXPECT_EQ(line.rfind("\"disk.xsa\" is not a usable XSA image: ", 0), 0) << line;
        EXPECT_EQ(result.err, "quillet: machine description " + (folder / "machine.toml").string() +
                                  ":2: unit.0.disk " + line)
            << damaged.title;
        EXPECT_FALSE(fs::exists(folder / "game.dsk")) << damaged.title;
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, XsaDisk, all_ways,
                         [](const auto& info) { return way_name(info.param); });

class XsaDrive : public InFolder<> {};

// --drives names it and its format, and says it is write protected.
TEST_F(XsaDrive, ListedAsAWriteProtectedXsaImage) {
    write_file(folder / "a.xsa", xsa_pack(patterned_disk(9, 1)));
    write_file(folder / "b.xsa", xsa_pack(patterned_disk(8, 1)));
    RunResult result =
        run_quillet({"--drives"},
                    machine_in(folder, "[unit.0]\ndisk = \"a.xsa\"\n[unit.1]\ndisk = \"b.xsa\"\n"));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("A: unit 0: " + (folder / "a.xsa").string() +
                              ", XSA image, 2DD 9 sector, write protected\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("B: unit 1: " + (folder / "b.xsa").string() +
                              ", XSA image, 2DD 8 sector, write protected\n"),
              std::string::npos)
        << result.out;
}

// An output file that is the XSA in a drive is refused before anything is touched.
TEST_F(XsaDrive, OutputFileThatIsItIsRefused) {
    std::string packed = xsa_pack(patterned_disk(9, 1));
    write_file(folder / "a.xsa", packed);
    write_file(folder / "b.dsk", patterned_disk(9, 2));
    RunResult result =
        run_quillet({"V", "B:", "a.xsa"},
                    machine_in(folder, "[unit.0]\ndisk = \"a.xsa\"\n[unit.1]\ndisk = \"b.dsk\"\n"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected_err("The output file is a disk of the machine.\n"));
    EXPECT_SAME_BYTES(read_file(folder / "a.xsa"), packed);
}

// openMSX, a real client, reads what the tests' encoder writes as the image packed: so the
// encoder the tests above rely on writes the format openMSX knows.
TEST_F(XsaDrive, OpenMsxReadsTheEncodersFilesAsTheirImages) {
    std::string missing = openmsx_missing();
    if (!missing.empty()) {
        GTEST_SKIP() << missing;
    }
    MtoolsDisk made = mtools_disk(folder);
    for (const std::string& image : {made.image, patterned_disk(9, 8), patterned_disk(8, 9)}) {
        write_file(folder / "game.xsa", xsa_pack(image));
        fs::remove(folder / "saved.dsk");
        OpenMsxReply reply = run_openmsx(folder, attach_image(folder / "game.xsa") +
                                                     "diskmanipulator savedsk virtual_drive " +
                                                     tcl_word(folder / "saved.dsk") + "\n");
        ASSERT_EQ(reply.status, 0) << reply.result << reply.log;
        EXPECT_SAME_BYTES(read_file(folder / "saved.dsk"), image);
    }
}

} // namespace
