// The error image of V through the disk BIOS: the name it takes from the virtual disk file's,
// a name that would make it overwrite the virtual disk file, and an error image that cannot be
// created or written, which leaves the copy complete and the status 0.

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "tests/support/bios_copy_fixtures.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/d88_writer.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"

namespace {

namespace fs = std::filesystem;

const std::string copying = "Copying Virtual disk from real disk...\n";
const std::string replaces = "The ZARDO error image would replace the Virtual disk file.\n";

class ErrorImage : public testing::Test {
  protected:
    void SetUp() override {
        folder = make_test_folder();
        // A CRC error at sector 228 gives the error image one byte that is not 0Fh.
        write_file(folder / "disk.d88", d88_bytes(d88_2dd(9)));
        options = machine_in(folder, "[unit.0]\ndisk = \"disk.d88\"\n"
                                     "[[unit.0.fault]]\ncylinder = 12\nhead = 1\nsector = 4\n"
                                     "error = \"crc\"\n");
        std::string clean = raw_2dd(9);
        image = with_unreadable_mark(clean, 228, 4, image_sectors(clean, 228));
    }
    void TearDown() override { fs::remove_all(folder); }

    RunResult copy_to(const std::string& file_name) {
        return run_quillet({"V", "A:", file_name, "/98"}, options);
    }

    std::string copied(const std::string& more = "") {
        return expected_err(bios_preamble("/98", 9) + copying + sector_lines("Read", {228}) + more);
    }

    fs::path folder;
    RunOptions options;
    std::string image; // what the file holds after the copy
    const std::string errors = error_image({{228, 0x04}});
};

struct NameCase {
    std::string file_name;
    std::string folder_to_make; // empty: none
    std::string error_image_name;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.file_name; }

class ErrorImageName : public ErrorImage, public testing::WithParamInterface<NameCase> {};

// The extension of the name's last component is replaced by ".DDS", or ".DDS" appended when it
// has none; a "." in a folder's name plays no part. A backslash is an ordinary character of a
// name here, so B:\MSX\GAME.DSK is one file name. No other error image is written.
TEST_P(ErrorImageName, FromTheLastComponent) {
    const NameCase& c = GetParam();
    if (!c.folder_to_make.empty()) {
        fs::create_directory(folder / c.folder_to_make);
    }
    RunResult result = copy_to(c.file_name);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, copied());
    EXPECT_SAME_BYTES(read_file(folder / c.file_name), image);
    EXPECT_SAME_BYTES(read_file(folder / c.error_image_name), errors);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        bool error_image = name.size() >= 4 && name.substr(name.size() - 4) == ".DDS";
        EXPECT_TRUE(!error_image || entry.path() == folder / c.error_image_name) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Names, ErrorImageName,
                         testing::Values(NameCase{"GAME.DSK", "", "GAME.DDS"},
                                         NameCase{"GAME", "", "GAME.DDS"},
                                         NameCase{"B:\\MSX\\GAME.DSK", "", "B:\\MSX\\GAME.DDS"},
                                         NameCase{"GAME.DSK.OLD", "", "GAME.DSK.DDS"},
                                         NameCase{"OLD.1\\GAME", "", "OLD.DDS"},
                                         NameCase{"old.1/game", "old.1", "old.1/game.DDS"},
                                         NameCase{"old.1/game.dsk", "old.1", "old.1/game.DDS"},
                                         NameCase{"sub/game.dsk", "sub", "sub/game.DDS"},
                                         NameCase{".hidden", "", ".DDS"},
                                         NameCase{"GAME.", "", "GAME.DDS"}));

class ReplacingName : public ErrorImage, public testing::WithParamInterface<std::string> {};

// A virtual disk file named .DDS (any case) would be overwritten by its own error image: the run
// is refused before the disk or any file is touched, and a file of that name keeps its content.
TEST_P(ReplacingName, RefusedBeforeAnythingIsTouched) {
    const std::string& name = GetParam();
    write_file(folder / name, "old content");
    RunResult result = copy_to(name);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected_err(replaces));
    EXPECT_EQ(read_file(folder / name), "old content");
}

INSTANTIATE_TEST_SUITE_P(Names, ReplacingName,
                         testing::Values("game.DDS", "game.dds", "Game.DdS", "game.dsk.dds",
                                         ".dds"));

// The error image's name is a link to the virtual disk file: refused as well.
TEST_F(ErrorImage, LinkToTheVirtualDiskFileIsRefused) {
    write_file(folder / "game.dsk", "old content");
    fs::create_symlink("game.dsk", folder / "game.DDS");
    RunResult result = copy_to("game.dsk");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected_err(replaces));
    EXPECT_EQ(read_file(folder / "game.dsk"), "old content");
}

// A link that leads to the virtual disk file only once the copy has made it: the copy is kept
// and the error image is left out.
TEST_F(ErrorImage, LinkThatLeadsToTheNewFileIsLeftAlone) {
    fs::create_symlink("game.dsk", folder / "game.DDS");
    RunResult result = copy_to("game.dsk");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, copied(replaces));
    EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), image);
    EXPECT_TRUE(fs::is_symlink(folder / "game.DDS"));
}

// Something of the error image's name that cannot be written: the copy stands, status 0.
TEST_F(ErrorImage, ThatCannotBeCreated) {
    fs::create_directory(folder / "game.DDS");
    RunResult result = copy_to("game.dsk");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, copied("Can't open ZARDO error image.\n"));
    EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), image);
}

TEST_F(ErrorImage, ReadOnlyFileOfItsName) {
    write_file(folder / "game.DDS", "old errors");
    if (!make_unwritable(folder / "game.DDS")) {
        GTEST_SKIP() << "no way to make a file unwritable here";
    }
    RunResult result = copy_to("game.dsk");
    make_writable(folder / "game.DDS");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, copied("Can't open ZARDO error image.\n"));
    EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), image);
    EXPECT_EQ(read_file(folder / "game.DDS"), "old errors");
}

// An error image that cannot be written whole is reported, not taken for written.
TEST_F(ErrorImage, ThatCannotBeWritten) {
    fs::create_symlink("/dev/full", folder / "game.DDS");
    RunResult result = copy_to("game.dsk");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, copied("Can't write ZARDO error image.\n"));
    EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), image);
}

// A folder that takes no new file (here immutable, which needs the right to set it): the error
// image cannot be made beside and renamed, so the old one is written in place, as it always was.
TEST_F(ErrorImage, FolderThatTakesNoNewFileHasItWrittenInPlace) {
    write_file(folder / "game.dsk", "an older copy");
    write_file(folder / "game.DDS", std::string(5000, 'x'));
    if (geteuid() != 0 || !make_unwritable(folder)) {
        GTEST_SKIP() << "no way to make a folder refuse new files here";
    }
    RunResult result = copy_to("game.dsk");
    make_writable(folder);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, copied());
    EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), image);
    EXPECT_SAME_BYTES(read_file(folder / "game.DDS"), errors);
}

// An old error image is replaced whole.
TEST_F(ErrorImage, OldErrorImageIsCutToTheNewOne) {
    write_file(folder / "game.DDS", std::string(5000, 'x'));
    RunResult result = copy_to("game.dsk");
    EXPECT_EQ(result.status, 0);
    EXPECT_SAME_BYTES(read_file(folder / "game.DDS"), errors);
}

// Two virtual disk files in one folder whose name holds a ".": each gets its own error image
// beside it, and L and the rescue pass each read their own.
class TwoImagesInADottedFolder : public testing::Test {
  protected:
    void SetUp() override {
        folder = make_test_folder();
        fs::create_directory(folder / "v1.0");
        // A file system of one file, F.BIN, in clusters 2 and 3: sectors 14 to 17.
        std::string disk = patterned_disk(9, 0);
        disk.replace(512, 512 * 13, std::string(512 * 13, '\0'));
        for (size_t fat : {512u, 4u * 512}) {
            disk.replace(fat, 5, "\xF9\xFF\xFF\x03\xF0");
            disk[fat + 5] = '\xFF';
        }
        std::string entry = "F       BIN";
        entry += '\x20';
        entry += std::string(14, '\0');
        entry += "\x02\x00\x00\x08\x00\x00"; // cluster 2, 2048 bytes
        disk.replace(7 * 512, entry.size(), entry);
        write_file(folder / "disk.dsk", disk);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Runs the program on a drive with the given faults of unit 0.
    RunResult run_on(const std::string& faults, const std::vector<std::string>& args) {
        return run_quillet(args, machine_in(folder, "[unit.0]\ndisk = \"disk.dsk\"\n" + faults));
    }

    fs::path folder;
};

TEST_F(TwoImagesInADottedFolder, EachHasItsOwnErrorImage) {
    // Sector 14 is cylinder 0, head 1, sector 6; sector 17 the same track's sector 9.
    RunResult game = run_on(fault(0, 1, 6, "error = \"crc\""), {"V", "A:", "v1.0/game", "/98"});
    ASSERT_EQ(game.status, 0) << game.err;
    RunResult other =
        run_on(fault(0, 1, 9, "error = \"missing\""), {"V", "A:", "v1.0/other", "/98"});
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(read_file(folder / "v1.0/game.DDS"), error_image({{14, 0x04}}));
    EXPECT_EQ(read_file(folder / "v1.0/other.DDS"), error_image({{17, 0x08}}));
    EXPECT_FALSE(fs::exists(folder / "v1.DDS"));

    RunResult listed = run_on("", {"L", "v1.0/game"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "/F.BIN 14\n");
    listed = run_on("", {"L", "v1.0/other"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "/F.BIN 17\n");

    // The rescue pass of one reads and rewrites its own error image only.
    RunResult rescued = run_on("", {"V", "A:", "v1.0/game", "/98", "/U"});
    EXPECT_EQ(rescued.status, 0);
    EXPECT_EQ(rescued.err,
              expected_err(bios_preamble("/98", 9) + "Rescuing Virtual disk from real disk...\n"
                                                     "Recovered sector 14.\n"
                                                     "0 sectors are still unreadable.\n"));
    EXPECT_EQ(read_file(folder / "v1.0/game.DDS"), error_image());
    EXPECT_EQ(read_file(folder / "v1.0/other.DDS"), error_image({{17, 0x08}}));
    EXPECT_EQ(run_on("", {"L", "v1.0/game"}).out, "");
    EXPECT_EQ(run_on("", {"L", "v1.0/other"}).out, "/F.BIN 17\n");
}

} // namespace
