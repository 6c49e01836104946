#pragma once
// The example machine of the README in a test's folder, as scripts/example.sh leaves it in a
// clone: examples/machine.toml with the disks and base boot sector files that the project's
// generator writes beside it. For the black-box tests, which know where both are.

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "tests/support/run_program.h"

inline void make_example_machine(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "examples");
    std::filesystem::copy_file(QUILLET_EXAMPLE_MACHINE, folder / "examples" / "machine.toml");
    std::string make = std::string(QUILLET_MAKE_EXAMPLE_DISK) + " " +
                       (folder / "examples" / "msx_disk.dsk").string() + " 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
}

// Runs the program in folder on the example machine, as the README's examples do.
inline RunOptions on_example_machine(const std::filesystem::path& folder) {
    RunOptions options;
    options.folder = folder;
    options.env["QUILLET_MACHINE"] = "examples/machine.toml";
    return options;
}
