// Captures as other people's programs write them, run through the built program: an SCP file
// whose checksum does not match is copied whole and said so in one line, once a run; a KryoFlux
// set's other files are named escaped, and said for what they are, in --drives, which never
// waits on a FIFO.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/flux/fixtures/capture_files.h"
#include "tests/support/bios_copy_fixtures.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/folder_test.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"

namespace {

namespace fs = std::filesystem;

using CaptureQuirks = InFolder<>;

size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The SCP header's checksum (bytes 0Ch to 0Fh) is the sum of every byte from 10h on. Off by one,
// every path copies the disk bit for bit and says so once, before the copy; matching, nothing.
TEST_F(CaptureQuirks, ScpChecksumThatDoesNotMatchIsSaidOnceAndTheDiskCopied) {
    const std::string disk = patterned_disk(9, 12);
    const std::vector<uint8_t> image(disk.begin(), disk.end());
    const std::string path =
        write_capture(CaptureFormat::scp, folder, tracks_of_image(image, 9), ordinary_drive(8), 2);
    const std::string sound = read_file(path);
    RunOptions options = machine_in(folder, "[unit.0]\ndisk = \"" + path + "\"\n");
    uint32_t sum = 0;
    for (int i = 0; i < 4; ++i) {
        sum |= uint32_t{static_cast<uint8_t>(sound[0x0C + static_cast<size_t>(i)])} << 8 * i;
    }
    std::string spoiled = sound;
    spoiled[0x0C] = static_cast<char>(spoiled[0x0C] + 1);
    char words[160];
    std::snprintf(words, sizeof words,
                  ": its checksum %08Xh is not the sum of its bytes (%08Xh); its tracks are read "
                  "as they are\n",
                  (sum & 0xFFFFFF00u) | ((sum + 1) & 0xFFu), sum);
    const std::string line = "quillet: " + path + words;
    for (const bool matching : {true, false}) {
        write_file(path, matching ? sound : spoiled);
        for (const std::string option : {"", "/AT"}) {
            SCOPED_TRACE(std::string(matching ? "matching " : "not matching ") + option);
            fs::remove(folder / "game.dsk");
            fs::remove(folder / "game.DDS");
            std::vector<std::string> args = {"V", "A:", "game.dsk"};
            if (!option.empty()) {
                args.push_back(option);
            }
            RunResult result = run_quillet(args, options);
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), disk);
            EXPECT_EQ(count_of(result.err, "quillet: "), matching ? 0u : 1u) << result.err;
            EXPECT_EQ(count_of(result.err, line), matching ? 0u : 1u) << result.err;
        }
    }
}

// The name of a set's other file, with escape codes and a newline in it, as --drives shows the
// set's refusal: escaped, the listing one line a drive.
TEST_F(CaptureQuirks, DrivesNamesAStreamSetsOtherFilesEscaped) {
    const std::string prefix = "\x1b[2J\nx";
    std::vector<TrackToWrite> tracks = tracks_of_image(std::vector<uint8_t>(disk_bytes_9, 0xE5), 9);
    tracks.resize(4);
    const fs::path capture = folder / "set";
    fs::create_directory(capture);
    write_capture(CaptureFormat::kryoflux, capture, tracks, ordinary_drive(1), 2);
    for (const auto& entry : fs::directory_iterator(capture)) {
        fs::rename(entry.path(), capture / (prefix + entry.path().filename().string()));
    }
    const fs::path named = capture / (prefix + "track00.0.raw");
    const fs::path other = capture / (prefix + "track01.1.raw");
    ASSERT_TRUE(fs::exists(named));
    RunOptions options;
    options.folder = folder;
    options.env["QUILLET_DRIVE_A"] = named.string();
    const struct {
        const char* name;
        std::function<void()> make;
        const char* words;
    } cases[] = {
        {"cut_short", [&] { write_file(other, "\x0D\x02"); }, "ends early (no end-of-file block)"},
        {"fifo",
         [&] {
             fs::remove(other);
             ASSERT_EQ(mkfifo(other.c_str(), 0600), 0);
         },
         "is a FIFO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        RunResult listed = run_quillet({"--drives"}, options);
        EXPECT_EQ(listed.status, 0) << listed.err;
        const std::string line = "A: QUILLET_DRIVE_A: " + (capture.string() + "/\\x1B[2J\\nx") +
                                 "track00.0.raw belongs to a stream set whose \\x1B[2J\\nx" +
                                 "track01.1.raw " + c.words + "\n";
        EXPECT_NE(listed.out.find(line), std::string::npos) << listed.out;
        EXPECT_EQ(listed.out.find('\x1b'), std::string::npos) << listed.out;
    }
}

} // namespace
