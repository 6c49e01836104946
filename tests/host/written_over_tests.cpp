// Files written over through the host's file services: every byte before the end is the
// program's own, and the old file's bytes beyond it are gone once the file is synced or closed.

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "host/files.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"

namespace {

namespace fs = std::filesystem;

class WrittenOverFile : public testing::Test {
  protected:
    void SetUp() override {
        folder = make_test_folder();
        write_file(path(), std::string(10000, 'o'));
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path path() const { return folder / "out.dsk"; }
    fs::path folder;
};

TEST_F(WrittenOverFile, SequentialWritesLeaveOnlyWhatWasWritten) {
    int file = file_create(path().c_str());
    ASSERT_GE(file, 0);
    ASSERT_EQ(file_write(file, "abc", 3), 3);
    ASSERT_EQ(file_write(file, "de", 2), 2);
    ASSERT_EQ(file_close(file), 0);
    EXPECT_SAME_BYTES(read_file(path()), "abcde");
}

TEST_F(WrittenOverFile, AWritePastTheEndLeavesZerosBetween) {
    int file = file_create(path().c_str());
    ASSERT_GE(file, 0);
    ASSERT_EQ(file_write_at(file, "ab", 2, 0), 2);
    ASSERT_EQ(file_write_at(file, "z", 1, 6), 1);
    // Sequential writes go on from where the last of them ended.
    ASSERT_EQ(file_write(file, "cd", 2), 2);
    ASSERT_EQ(file_close(file), 0);
    EXPECT_SAME_BYTES(read_file(path()), std::string("cd\0\0\0\0z", 7));
}

TEST_F(WrittenOverFile, SyncCutsBeforeTheClose) {
    int file = file_create(path().c_str());
    ASSERT_GE(file, 0);
    ASSERT_EQ(file_write(file, "abc", 3), 3);
    ASSERT_EQ(file_sync(file), 0);
    EXPECT_EQ(fs::file_size(path()), 3u);
    ASSERT_EQ(file_write(file, "d", 1), 1);
    ASSERT_EQ(file_close(file), 0);
    EXPECT_SAME_BYTES(read_file(path()), "abcd");
}

TEST_F(WrittenOverFile, ManyAtOnceAreEmptiedAtTheirCreation) {
    std::vector<int> files;
    for (int i = 0; i < 12; ++i) {
        fs::path name = folder / ("f" + std::to_string(i));
        write_file(name, std::string(100, 'o'));
        files.push_back(file_create(name.c_str()));
        ASSERT_GE(files.back(), 0);
    }
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(file_write(files[static_cast<size_t>(i)], "x", 1), 1);
        ASSERT_EQ(file_close(files[static_cast<size_t>(i)]), 0);
        EXPECT_SAME_BYTES(read_file(folder / ("f" + std::to_string(i))), "x");
    }
}

} // namespace
