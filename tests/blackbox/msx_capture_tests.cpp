// Real 40-track 360 KB disks, captured by other people's drives and boards, copied whole in
// their own format: kf360 (a KryoFlux stream set, and its HFE) has no boot sector, so the
// sensing's look at cylinder 40 tells it is a 40-track disk; Transylvania's boot sector says
// media FDh. Each gives exactly the reference image its capture came with (368,640 bytes) and a
// sound error image.

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/blackbox_machine.h"
#include "tests/support/flux_captures.h"
#include "tests/support/folder_test.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

const std::string bios_copying = "Copying Virtual disk from real disk...\n";

std::string bios_lines(const std::string& option) {
    return "Media type checking... \n2D 9 sector formated.\n" +
           std::string(option == "/98" ? "Using PC-98x1(Not NX!)/x86 DISK-BIOS.\n"
                                       : "Using PC/AT DISK-BIOS.\n");
}

class RealFortyTrackDisk : public InFolder<> {
  protected:
    // V of the capture in drive A with the option ("" for DOS): the image equals the reference.
    void expect_copy(const fs::path& capture, const std::string& option,
                     const fs::path& reference) {
        RunOptions options;
        options.folder = folder;
        options.env["QUILLET_DRIVE_A"] = capture.string();
        std::vector<std::string> args = {"V", "A:", "game.dsk"};
        if (!option.empty()) {
            args.push_back(option);
        }
        fs::remove(folder / "game.dsk");
        fs::remove(folder / "game.DDS");
        RunResult result = run_quillet(args, options);
        EXPECT_EQ(result.status, 0) << option << ": " << result.err;
        if (option.empty()) {
            EXPECT_EQ(result.err, expected_err("Copying Virturl disk file from real disk...\n"));
        } else {
            EXPECT_EQ(result.err, expected_err(bios_lines(option) + bios_copying)) << option;
            EXPECT_EQ(read_file(folder / "game.DDS"), std::string(1440, '\x0F')) << option;
        }
        std::string image = read_file(folder / "game.dsk");
        EXPECT_EQ(image.size(), 368640u) << option;
        EXPECT_SAME_BYTES(image, read_file(reference)) << option;
    }
};

TEST_F(RealFortyTrackDisk, Kf360KryofluxSetAndHfeGiveTheReferenceImage) {
    SKIP_WITHOUT_FLUX_CAPTURES();
    fs::path set = folder / "set";
    fs::create_directories(set);
    ToolResult unzip = run_tool(
        set, "unzip -q -o '" + (flux_captures_folder() / "kf360" / "kf.zip").string() + "'");
    ASSERT_EQ(unzip.status, 0) << unzip.output;
    fs::path reference = flux_captures_folder() / "kf360" / "ref.img";
    for (const std::string option : {"/98", "/AT"}) {
        expect_copy(set / "track00.0.raw", option, reference);
        expect_copy(flux_captures_folder() / "kf360" / "ref.hfe", option, reference);
    }
}

TEST_F(RealFortyTrackDisk, TransylvaniaGivesItsImageOnEveryPath) {
    SKIP_WITHOUT_FLUX_CAPTURES();
    fs::path hfe = flux_captures_folder() / "transylvania" / "Transylvania.hfe";
    for (const std::string option : {"", "/98", "/AT"}) {
        expect_copy(hfe, option, flux_captures_folder() / "transylvania" / "Transylvania.img");
    }
}

} // namespace
