#pragma once
// A fresh folder per test with a machine description in it, loaded as the machine in force.

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "machine/core/machine.h"
#include "machine/description.h"
#include "tests/support/run_program.h"

class MachineTest : public ::testing::Test {
  protected:
    void SetUp() override { folder = make_test_folder(); }
    void TearDown() override {
        machine_reset();
        std::filesystem::remove_all(folder);
    }

    // Writes `text` as machine.toml in the folder and loads it; the loader's message, or ""
    // when it was loaded.
    std::string load(const std::string& text) {
        write_file(folder / "machine.toml", text);
        std::string error;
        if (machine_load_description((folder / "machine.toml").string(), error) != 0) {
            return error;
        }
        return "";
    }

    // Like load, but a failure fails the test.
    void use(const std::string& text) { ASSERT_EQ(load(text), ""); }

    std::filesystem::path folder;
};
