// The error image of V through the disk BIOS: the name it takes from the virtual disk file's,
// a name that would make it overwrite the virtual disk file, and an error image that cannot be
// created or written, which leaves the copy complete and the status 0.

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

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

// The name is cut at its last "." wherever it lies, a folder's included, and ".DDS" appended.
// A backslash is an ordinary character of a name here, so B:\MSX\GAME.DSK is one file name.
TEST_P(ErrorImageName, CutAtTheLastDot) {
    const NameCase& c = GetParam();
    if (!c.folder_to_make.empty()) {
        fs::create_directory(folder / c.folder_to_make);
    }
    RunResult result = copy_to(c.file_name);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, copied());
    EXPECT_SAME_BYTES(read_file(folder / c.file_name), image);
    EXPECT_SAME_BYTES(read_file(folder / c.error_image_name), errors);
}

INSTANTIATE_TEST_SUITE_P(Names, ErrorImageName,
                         testing::Values(NameCase{"GAME.DSK", "", "GAME.DDS"},
                                         NameCase{"GAME", "", "GAME.DDS"},
                                         NameCase{"B:\\MSX\\GAME.DSK", "", "B:\\MSX\\GAME.DDS"},
                                         NameCase{"GAME.DSK.OLD", "", "GAME.DSK.DDS"},
                                         NameCase{"OLD.1\\GAME", "", "OLD.DDS"},
                                         NameCase{"old.1/game", "old.1", "old.DDS"},
                                         NameCase{"sub/game.dsk", "sub", "sub/game.DDS"}));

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

// An old error image is replaced whole.
TEST_F(ErrorImage, OldErrorImageIsCutToTheNewOne) {
    write_file(folder / "game.DDS", std::string(5000, 'x'));
    RunResult result = copy_to("game.dsk");
    EXPECT_EQ(result.status, 0);
    EXPECT_SAME_BYTES(read_file(folder / "game.DDS"), errors);
}

} // namespace
