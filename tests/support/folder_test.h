#pragma once
// A test that runs in a fresh folder of its own, removed when the test ends.

#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/run_program.h"

template <class Base = testing::Test> class InFolder : public Base {
  protected:
    void SetUp() override { folder = make_test_folder(); }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};
