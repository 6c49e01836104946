// The flux tests' shared fixture.

#include "tests/flux/flux_fixture.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

std::vector<uint8_t> test_image(int sector_count) {
    std::vector<uint8_t> image(size_t{80} * 2 * sector_count * 512);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(i * 7 + i / 512 * 13 + (i >> 16));
    }
    return image;
}

std::vector<FluxSector> decode_one(const std::string& path, int cylinder, int head) {
    std::string reason;
    std::unique_ptr<FluxSource> capture = flux_capture_open(path.c_str(), reason);
    if (capture == nullptr) {
        ADD_FAILURE() << path << " " << reason;
        return {};
    }
    std::vector<FluxSector> sectors;
    EXPECT_EQ(decode_source_track(*capture, cylinder, head, sectors, reason), FluxOutcome::done)
        << reason;
    return sectors;
}

void expect_whole_track(const std::vector<FluxSector>& sectors, int cylinder, int head) {
    const TrackLayout layout = layout_from_image(test_image(9), 9, cylinder, head);
    ASSERT_EQ(sectors.size(), 9u) << "track " << cylinder << "." << head;
    for (const FluxSector& sector : sectors) {
        EXPECT_EQ(sector.cylinder, cylinder);
        EXPECT_EQ(sector.head, head);
        EXPECT_EQ(sector.status, FluxSectorStatus::sound) << int{sector.record};
        ASSERT_GE(sector.record, 1);
        ASSERT_LE(sector.record, 9);
        EXPECT_TRUE(sector.data == layout.sectors[sector.record - 1u].data)
            << "track " << cylinder << "." << head << " sector " << int{sector.record};
    }
}

std::filesystem::path fresh_folder(const std::string& name) {
    std::string leaf = "quillet_flux_" + std::to_string(getpid()) + "_" + name;
    std::replace(leaf.begin(), leaf.end(), '/', '_'); // a parameterised test's name has one
    std::filesystem::path folder = std::filesystem::temp_directory_path() / leaf;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}
