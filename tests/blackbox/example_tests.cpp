// The README's main job on the example machine: its generated disk in drive A, copied by
// `quillet V A: game.dsk` into the folder the user runs it from.

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "tests/support/blackbox_machine.h"
#include "tests/support/folder_test.h"
#include "tests/support/run_program.h"

namespace {

using ExampleMachine = InFolder<>;

TEST_F(ExampleMachine, VCopiesTheExampleDiskIntoGameDsk) {
    // The machine as shipped, beside a disk made by the project's generator.
    std::filesystem::copy_file(QUILLET_EXAMPLE_MACHINE, folder / "machine.toml");
    std::string make =
        std::string(QUILLET_MAKE_EXAMPLE_DISK) + " " + (folder / "msx_disk.dsk").string() + " 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::string disk = read_file(folder / "msx_disk.dsk");
    ASSERT_EQ(disk.size(), disk_bytes_9);

    RunOptions options;
    options.folder = folder;
    options.env["QUILLET_MACHINE"] = (folder / "machine.toml").string();
    RunResult result = run_quillet({"V", "A:", "game.dsk"}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, expected_err("Copying Virturl disk file from real disk...\n"));
    EXPECT_EQ(read_file(folder / "game.dsk"), disk);
}

} // namespace
