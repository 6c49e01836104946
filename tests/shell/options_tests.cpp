// The option rules of QUIL and the command line, one row per rule.

#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "settings/settings.h"
#include "shell/options.h"

namespace {

struct OptionCase {
    const char* title;
    const char* quil;              // nullptr: QUIL unset
    std::vector<std::string> args; // the command line from the first option on
    int disk_bios;
    int new_media;
    int disk_count;
    std::string base_boot_file;
    bool verify = false;
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.title; }

class OptionRules : public testing::TestWithParam<OptionCase> {};

TEST_P(OptionRules, GiveTheSettings) {
    const OptionCase& c = GetParam();
    settings_reset();
    if (c.quil != nullptr) {
        parse_option_string(c.quil);
    }
    std::vector<std::string> words = {"quillet"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (auto& w : words) {
        argv.push_back(w.data());
    }
    int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);
    if (argc > 1) {
        parse_option_args(argc, argv.data(), 1);
    }
    EXPECT_EQ(settings.disk_bios, c.disk_bios);
    EXPECT_EQ(settings.new_media, c.new_media);
    EXPECT_EQ(settings.disk_count, c.disk_count);
    EXPECT_EQ(settings.base_boot_file, c.base_boot_file);
    EXPECT_EQ(settings.verify, c.verify);
    EXPECT_FALSE(settings.base_boot_file_too_long);
}

// Default: DOS (0), 2DD9 (0), one disk, default.bsc.
const std::vector<OptionCase> option_cases = {
    {"defaults", nullptr, {}, 0, 0, 1, "default.bsc"},
    {"names ignore case", nullptr, {"/m28", "/bx.bsc", "/at", "/d2"}, 2, 1, 2, "x.bsc"},
    {"/M19", nullptr, {"/M19"}, 0, 2, 1, "default.bsc"},
    {"/M18", nullptr, {"/M18"}, 0, 3, 1, "default.bsc"},
    {"/M195 counts two characters", nullptr, {"/M195"}, 0, 2, 1, "default.bsc"},
    {"/M1 changes nothing", nullptr, {"/M1"}, 0, 0, 1, "default.bsc"},
    {"/MX changes nothing", nullptr, {"/MX"}, 0, 0, 1, "default.bsc"},
    {"/M 28 takes the next token", nullptr, {"/M", "28", "/98"}, 1, 1, 1, "default.bsc"},
    {"/M29 does not undo QUIL's /M28", "/M28", {"/M29"}, 0, 1, 1, "default.bsc"},
    {"/98X selects PC-98", nullptr, {"/98X"}, 1, 0, 1, "default.bsc"},
    {"/ATX selects PC/AT", nullptr, {"/ATX"}, 2, 0, 1, "default.bsc"},
    {"/DOS is /D with value OS", nullptr, {"/DOS"}, 0, 0, 0, "default.bsc"},
    {"/BAT is /B with value AT", nullptr, {"/BAT"}, 0, 0, 1, "AT"},
    {"/B /98 takes /98 as the file", nullptr, {"/B", "/98"}, 0, 0, 1, "/98"},
    {"/D last leaves the count", nullptr, {"/D3", "/D"}, 0, 0, 3, "default.bsc"},
    {"/D0", nullptr, {"/D0"}, 0, 0, 0, "default.bsc"},
    {"/D-1", nullptr, {"/D-1"}, 0, 0, -1, "default.bsc"},
    {"/D+7", nullptr, {"/D+7"}, 0, 0, 7, "default.bsc"},
    {"/D12x stops at the first non-digit", nullptr, {"/D12x"}, 0, 0, 12, "default.bsc"},
    {"/D65537 wraps to 1", nullptr, {"/D65537"}, 0, 0, 1, "default.bsc"},
    {"/D40000 wraps negative", nullptr, {"/D40000"}, 0, 0, 40000 - 65536, "default.bsc"},
    {"QUIL /AT then command line /98", "/AT", {"/98"}, 1, 0, 1, "default.bsc"},
    {"QUIL /98 then command line /AT", "/98", {"/AT"}, 2, 0, 1, "default.bsc"},
    {"QUIL /98/AT is one token", "/98/AT", {}, 1, 0, 1, "default.bsc"},
    {"QUIL empty", "", {}, 0, 0, 1, "default.bsc"},
    {"QUIL only blanks", " \t  ", {}, 0, 0, 1, "default.bsc"},
    {"QUIL values apart", "  /d \t 2  /b   x.bsc  ", {}, 0, 0, 2, "x.bsc"},
    {"QUIL /B at the end has no value", "/D4 /B", {}, 0, 0, 4, "default.bsc"},
    {"command line overrides QUIL /B", "/Bquil.bsc", {"/Bline.bsc"}, 0, 0, 1, "line.bsc"},
    {"stray words are passed over", nullptr, {"/X", "word", "/98"}, 1, 0, 1, "default.bsc"},
    {"/ alone is passed over", nullptr, {"/", "/D5"}, 0, 0, 5, "default.bsc"},
    {"/9 is too short for /98", nullptr, {"/9"}, 0, 0, 1, "default.bsc"},
    {"/V verifies", nullptr, {"/V"}, 0, 0, 1, "default.bsc", true},
    {"/verify is /V too", nullptr, {"/AT", "/verify"}, 2, 0, 1, "default.bsc", true},
    {"QUIL /v verifies", "/d2 /v", {}, 0, 0, 2, "default.bsc", true},
    {"/B /V takes /V as the file", nullptr, {"/B", "/V"}, 0, 0, 1, "/V", false},
    {"/M /V takes /V as the value", nullptr, {"/M", "/V"}, 0, 0, 1, "default.bsc", false},
    {"63 characters fit", nullptr, {"/B" + std::string(63, 'f')}, 0, 0, 1, std::string(63, 'f')},
};

INSTANTIATE_TEST_SUITE_P(Options, OptionRules, testing::ValuesIn(option_cases),
                         [](const testing::TestParamInfo<OptionCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

TEST(BaseBootFile, TooLongAValueIsFlaggedAndNeverShortened) {
    settings_reset();
    std::string long_name = "/B" + std::string(64, 'x');
    parse_option_string(long_name.c_str());
    EXPECT_TRUE(settings.base_boot_file_too_long);
    EXPECT_STREQ(settings.base_boot_file, "default.bsc");
}

TEST(BaseBootFile, ALaterNameThatFitsIsTheOneInForce) {
    settings_reset();
    std::string line = "/B" + std::string(70, 'x') + " /Bgood.bsc";
    parse_option_string(line.c_str());
    EXPECT_FALSE(settings.base_boot_file_too_long);
    EXPECT_STREQ(settings.base_boot_file, "good.bsc");
}

TEST(Rescue, SlashUSetsItFromEitherSourceAndNothingElseDoes) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"/U", true}, {"/u", true}, {"/98 /U /D2", true}, {"/98 /D2", false}, {"/BU", false}};
    for (const auto& [text, rescue] : cases) {
        settings_reset();
        parse_option_string(text);
        EXPECT_EQ(settings.rescue, rescue) << text;
    }
    settings_reset();
    char a0[] = "quillet", a1[] = "/at", a2[] = "/u";
    char* argv[] = {a0, a1, a2, nullptr};
    parse_option_args(3, argv, 1);
    EXPECT_TRUE(settings.rescue);
    EXPECT_EQ(settings.disk_bios, DISKBIOS_PCAT);
}

TEST(Tokens, NextTokenAndLength) {
    const char* text = " \t/M28\t x ";
    const char* first = next_token(text);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first - text, 2);
    EXPECT_EQ(token_length(first), 4);
    const char* second = next_token(first + 4);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(*second, 'x');
    EXPECT_EQ(token_length(second), 1);
    EXPECT_EQ(next_token(second + 1), nullptr);
}

TEST(FirstOption, IsTheFirstArgumentBeginningWithSlash) {
    char a0[] = "quillet", a1[] = "V", a2[] = "a:", a3[] = "/98", a4[] = "/AT";
    char* argv[] = {a0, a1, a2, a3, a4, nullptr};
    EXPECT_EQ(find_first_option(5, argv), 3);
    EXPECT_EQ(find_first_option(3, argv), -1);
    char* only_name[] = {a0, nullptr};
    EXPECT_EQ(find_first_option(1, only_name), -1);
}

// Where a command takes a file, a word spelled as an option quillet knows is the option; any
// other word beginning with "/" may be a path (/var, /usr, /dev, /mnt).
TEST(OptionSpelling, OnlyOptionsReadWholeAreOptions) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"/98", true},    {"/AT", true},     {"/at", true},        {"/V", true},
        {"/u", true},     {"/M", true},      {"/M28", true},       {"/m19", true},
        {"/M195", true},  {"/D", true},      {"/D3", true},        {"/d-1", true},
        {"/D+3", true},   {"/B", true},      {"/Bx.bsc", true},    {"/boot/x", true},
        {"/98x", false},  {"/ATX", false},   {"/var/x", false},    {"/usr", false},
        {"/M28x", false}, {"/mnt/x", false}, {"/Dx", false},       {"/dev/sdb", false},
        {"/X", false},    {"/", false},      {"/tmp/a.dsk", false}};
    for (const auto& [word, option] : cases) {
        EXPECT_EQ(spelled_as_option(word), option) << word;
    }
    EXPECT_TRUE(takes_next_argument("/m"));
    EXPECT_TRUE(takes_next_argument("/B"));
    EXPECT_TRUE(takes_next_argument("/d"));
    EXPECT_FALSE(takes_next_argument("/D3"));
    EXPECT_FALSE(takes_next_argument("/V"));
    EXPECT_FALSE(takes_next_argument("--"));
}

} // namespace
