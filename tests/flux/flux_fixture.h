#pragma once
// What the flux tests share: a 2DD image of known bytes, and captures of its tracks written in
// each format with a drive's imperfections, then decoded as a caller would.

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "machine/flux/flux_capture.h"
#include "machine/flux/track_decoder.h"
#include "tests/flux/fixtures/capture_files.h"
#include "tests/flux/fixtures/capture_writers.h"

// A disk image of 80 cylinders, 2 heads and sector_count sectors of 512 bytes, every byte
// telling where it is.
std::vector<uint8_t> test_image(int sector_count);

// Opens the capture at path and decodes one track; fails the test when either fails.
std::vector<FluxSector> decode_one(const std::string& path, int cylinder, int head);

// Fails the test unless sectors are every sector of test_image(9)'s track of that cylinder and
// head, sound, with its own ID and data.
void expect_whole_track(const std::vector<FluxSector>& sectors, int cylinder, int head);

// A new, empty folder for one test's files.
std::filesystem::path fresh_folder(const std::string& name);

// A test with a folder of its own for its files, made fresh before it and removed after it.
class FluxFolderTest : public testing::Test {
  protected:
    void SetUp() override {
        folder = fresh_folder(testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Writes bytes as the file `name` of the folder; its path.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (folder / name).string();
        write_bytes(path, bytes);
        return path;
    }

    std::filesystem::path folder;
};
