// The command letter, the argument counts and the handler each command line reaches.

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "shell/dispatch.h"
#include "tests/fakes/fake_commands.h"

namespace {

struct DispatchCase {
    std::vector<std::string> positional; // the command and its parameters
    int disk_bios;
    HandlerCall expected;
};

void PrintTo(const DispatchCase& c, std::ostream* os) {
    for (const auto& word : c.positional) {
        *os << word << ' ';
    }
}

int run_dispatch(std::vector<std::string> words) {
    words.insert(words.begin(), "quillet");
    std::vector<char*> argv;
    for (auto& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    return dispatch_command(static_cast<int>(words.size()) - 1, argv.data(), argv.data());
}

class Dispatch : public testing::TestWithParam<DispatchCase> {};

TEST_P(Dispatch, ReachesTheHandler) {
    const DispatchCase& c = GetParam();
    settings_reset();
    settings.disk_bios = static_cast<int16_t>(c.disk_bios);
    settings.new_media = MEDIA_1DD9;
    handler_calls.clear();
    EXPECT_EQ(run_dispatch(c.positional), 0);
    ASSERT_EQ(handler_calls.size(), 1u);
    EXPECT_EQ(handler_calls[0], c.expected);
}

const std::vector<DispatchCase> dispatch_cases = {
    {{"V", "a:", "game.dsk"}, 0, {"dos_disk_to_image", "a:", "game.dsk", -1}},
    {{"v", "a:", "game.dsk"}, 1, {"bios_disk_to_image", "a:", "game.dsk", -1}},
    {{"Verify", "a:", "game.dsk"}, 2, {"bios_disk_to_image", "a:", "game.dsk", -1}},
    {{"V", "a:", "game.dsk"}, 7, {"dos_disk_to_image", "a:", "game.dsk", -1}},
    {{"R", "game.dsk", "b:"}, 0, {"dos_image_to_disk", "game.dsk", "b:", -1}},
    {{"r", "game.dsk", "b:"}, 2, {"bios_image_to_disk", "game.dsk", "b:", -1}},
    {{"B", "boot.bsc", "a:"}, 1, {"boot_file_to_disk", "boot.bsc", "a:", -1}},
    {{"b", "a:"}, 0, {"boot_file_to_disk", "default.bsc", "a:", -1}},
    {{"M", "a:", "new.dsk", "extra"}, 1, {"new_image_from_disk", "a:", "new.dsk", 2}},
    {{"N", "old.dsk", "new.dsk"}, 0, {"new_image_from_image", "old.dsk", "new.dsk", 2}},
    {{"n", "new.dsk"}, 0, {"new_image_from_image", "default.bsc", "new.dsk", 2}},
    {{"S", "a:", "boot.bsc"}, 2, {"boot_disk_to_file", "a:", "boot.bsc", -1}},
    {{"L", "game.dsk"}, 0, {"list_hurt_files", "game.dsk", "(null)", -1}},
    {{"list", "game.dsk", "map.svg"}, 1, {"list_hurt_files", "game.dsk", "map.svg", -1}},
    {{"L", "game.dsk", "map.svg", "more"}, 0, {"list_hurt_files", "game.dsk", "map.svg", -1}},
};

INSTANTIATE_TEST_SUITE_P(Commands, Dispatch, testing::ValuesIn(dispatch_cases));

// Command lines that cannot be dispatched end with the usage text and status 1.
class Usage : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(Usage, EndsWithStatusOne) {
    settings_reset();
    handler_calls.clear();
    EXPECT_EXIT(run_dispatch(GetParam()), testing::ExitedWithCode(1), "Usage:QUILLET");
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, Usage,
    testing::Values(std::vector<std::string>{}, std::vector<std::string>{"x", "a:", "file"},
                    std::vector<std::string>{"V", "a:"}, std::vector<std::string>{"R", "file"},
                    std::vector<std::string>{"M", "a:"}, std::vector<std::string>{"S", "a:"},
                    std::vector<std::string>{"B"}, std::vector<std::string>{"N"},
                    std::vector<std::string>{"L"}, std::vector<std::string>{"U", "a:", "file"},
                    std::vector<std::string>{"1", "a:", "b"}));

// /U turns V into the rescue pass whatever the BIOS (its handler refuses DOS); other commands
// ignore it.
TEST(Rescue, OnlyVBecomesTheRescuePass) {
    for (int disk_bios : {0, 1, 2}) {
        settings_reset();
        settings.disk_bios = static_cast<int16_t>(disk_bios);
        settings.rescue = true;
        handler_calls.clear();
        run_dispatch({"V", "a:", "game.dsk"});
        run_dispatch({"R", "game.dsk", "a:"});
        ASSERT_EQ(handler_calls.size(), 2u);
        EXPECT_EQ(handler_calls[0].name, "bios_rescue_image");
        EXPECT_NE(handler_calls[1].name, "bios_rescue_image");
    }
}

TEST(BaseBootFile, TheOneInForceIsPassedForOneParameter) {
    settings_reset();
    std::snprintf(settings.base_boot_file, sizeof settings.base_boot_file, "%s", "mine.bsc");
    handler_calls.clear();
    run_dispatch({"B", "a:"});
    run_dispatch({"N", "new.dsk"});
    ASSERT_EQ(handler_calls.size(), 2u);
    EXPECT_EQ(handler_calls[0].first, "mine.bsc");
    EXPECT_EQ(handler_calls[1].first, "mine.bsc");
}

} // namespace
