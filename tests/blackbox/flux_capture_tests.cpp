// Flux captures as disks of the machine: SCP files, KryoFlux stream sets and HFE bitstreams,
// written from a disk image with a drive's imperfections, stand in drive A. Copies through DOS,
// /98 and /AT must give the image bit for bit; damage the revolutions of a capture hold must
// come out as the marks a worn disk gives; a second capture rescues what it holds sound; a
// capture is never written; a damaged capture is refused with one line.

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "tests/flux/fixtures/capture_files.h"
#include "tests/support/bios_copy_fixtures.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/folder_test.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

const std::string copying = "Copying Virtual disk from real disk...\n";
const std::string rescuing = "Rescuing Virtual disk from real disk...\n";
const std::string copying_to_file = "Copying Virturl disk file from real disk...\n";
const std::string copying_to_disk = "Copying Real disk from virtual disk file...\n";

std::vector<uint8_t> bytes_of(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The description of a machine whose drive A holds the capture at path.
std::string drive_a(const std::string& path) { return "[unit.0]\ndisk = \"" + path + "\"\n"; }

// The 512 bytes of a logical sector of an image.
std::string sector_of(const std::string& image, int sector) {
    return image.substr(static_cast<size_t>(sector) * 512, 512);
}

SectorLayout& sector_in(std::vector<TrackToWrite>& tracks, int cylinder, int head, int record) {
    TrackToWrite& track = tracks[static_cast<size_t>(cylinder * 2 + head)];
    return track.layout.sectors[static_cast<size_t>(record - 1)];
}

struct SoundCase {
    CaptureFormat format;
    int sectors_per_track;
};

std::string sound_case_name(const testing::TestParamInfo<SoundCase>& info) {
    return std::string(format_name(info.param.format)) + "_" +
           std::to_string(info.param.sectors_per_track) + "_sectors";
}

class SoundCapture : public InFolder<testing::TestWithParam<SoundCase>> {};

// Every path gives the disk bit for bit, and the BIOS paths an error image of 0Fh only.
TEST_P(SoundCapture, EveryPathCopiesTheDiskExactly) {
    const SoundCase& c = GetParam();
    const std::string disk = patterned_disk(c.sectors_per_track, 3);
    std::string path =
        write_capture(c.format, folder, tracks_of_image(bytes_of(disk), c.sectors_per_track),
                      ordinary_drive(5), 3);
    RunOptions options = machine_in(folder, drive_a(path));
    for (const std::string option : {"", "/98", "/AT"}) {
        SCOPED_TRACE("V A: game.dsk " + option);
        fs::remove(folder / "game.dsk");
        fs::remove(folder / "game.DDS");
        std::vector<std::string> args = {"V", "A:", "game.dsk"};
        if (!option.empty()) {
            args.push_back(option);
        }
        RunResult result = run_quillet(args, options);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err,
                  expected_err(option.empty()
                                   ? copying_to_file
                                   : bios_preamble(option, c.sectors_per_track) + copying));
        EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), disk);
        if (!option.empty()) {
            std::string errors = read_file(folder / "game.DDS");
            EXPECT_SAME_BYTES(errors, error_image().substr(0, errors.size()));
            EXPECT_EQ(errors.size(), sectors_on_disk);
        } else {
            EXPECT_FALSE(fs::exists(folder / "game.DDS"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SoundCapture,
    testing::Values(SoundCase{CaptureFormat::scp, 9}, SoundCase{CaptureFormat::scp, 8},
                    SoundCase{CaptureFormat::kryoflux, 9}, SoundCase{CaptureFormat::kryoflux, 8},
                    SoundCase{CaptureFormat::hfe1, 9}, SoundCase{CaptureFormat::hfe1, 8},
                    SoundCase{CaptureFormat::hfe3, 9}, SoundCase{CaptureFormat::hfe3, 8}),
    sound_case_name);

// A worn disk's capture: sector 49 (cylinder 2, head 1, sector 5) spoiled in two of three
// revolutions reads sound; sector 200 (cylinder 11, head 0, sector 3) spoiled at the same byte in
// all three is a CRC error; sector 560 (cylinder 31, head 0, sector 3) spoiled at another byte in
// each of the three is rebuilt, sound, from the majority of their bytes; the ID of sector 400
// (cylinder 22, head 0, sector 5) is gone; cylinder 60 (sectors 1080 to 1097) is not in the
// capture at all.
class DamagedCapture : public InFolder<testing::TestWithParam<CaptureFormat>> {
  protected:
    void SetUp() override {
        InFolder<testing::TestWithParam<CaptureFormat>>::SetUp();
        disk = patterned_disk(9, 4);
        tracks = tracks_of_image(bytes_of(disk), 9);
        sector_in(tracks, 2, 1, 5).spoiled_in = {0, 1};
        sector_in(tracks, 11, 0, 3).spoiled_in = {0, 1, 2};
        sector_in(tracks, 11, 0, 3).spoiled_at = spoiled_at;
        sector_in(tracks, 31, 0, 3).spoiled_in = {0, 1, 2};
        sector_in(tracks, 22, 0, 5).without_id = true;
        tracks.erase(tracks.begin() + 120, tracks.begin() + 122);
        path = write_capture(GetParam(), folder, tracks, ordinary_drive(7), 3);
    }
    // The file V makes of the damaged disk: each unreadable sector's slot marked, the CRC
    // error's with the data its revolutions agree on (the same byte spoiled in each), the
    // others with the bytes of a sector that delivered nothing.
    std::string expected_file() const {
        std::string spoiled = sector_of(disk, 200);
        spoiled[spoiled_at] = static_cast<char>(spoiled[spoiled_at] ^ 0xFF);
        std::string file = with_unreadable_mark(disk, 200, 0x04, spoiled);
        file = with_unreadable_mark(file, 400, 0x08, no_data_pattern());
        for (int sector = 1080; sector < 1098; ++sector) {
            file = with_unreadable_mark(file, static_cast<size_t>(sector), 0x06, no_data_pattern());
        }
        return file;
    }
    std::map<int, uint8_t> expected_errors() const {
        std::map<int, uint8_t> errors = {{200, 0x04}, {400, 0x08}};
        for (int sector = 1080; sector < 1098; ++sector) {
            errors[sector] = 0x06;
        }
        return errors;
    }
    static constexpr long spoiled_at = 100;
    std::string disk;
    std::vector<TrackToWrite> tracks;
    std::string path;
};

std::string format_case_name(const testing::TestParamInfo<CaptureFormat>& info) {
    return format_name(info.param);
}

TEST_P(DamagedCapture, MarksWhatTheRevolutionsCouldNotGive) {
    for (const std::string option : {"/98", "/AT"}) {
        SCOPED_TRACE(option);
        RunResult result =
            run_quillet({"V", "A:", "game.dsk", option}, machine_in(folder, drive_a(path)));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), expected_file());
        EXPECT_SAME_BYTES(read_file(folder / "game.DDS"), error_image(expected_errors()));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DamagedCapture,
                         testing::Values(CaptureFormat::scp, CaptureFormat::kryoflux),
                         format_case_name);

// A second capture of the same disk, from a better drive, holds sectors 200 and 400 sound but
// still lacks cylinder 60: /U with it in the drive gives back exactly those two.
TEST_P(DamagedCapture, SecondCaptureRescuesWhatItHoldsSound) {
    ASSERT_EQ(run_quillet({"V", "A:", "game.dsk", "/98"}, machine_in(folder, drive_a(path))).status,
              0);
    fs::path second = folder / "second";
    fs::create_directories(second);
    std::vector<TrackToWrite> better = tracks_of_image(bytes_of(disk), 9);
    better.erase(better.begin() + 120, better.begin() + 122);
    std::string second_path = write_capture(GetParam(), second, better, ordinary_drive(11), 5);
    RunResult result =
        run_quillet({"V", "A:", "game.dsk", "/98", "/U"}, machine_in(folder, drive_a(second_path)));
    EXPECT_EQ(result.status, 0) << result.err;
    std::string file = disk;
    std::map<int, uint8_t> errors;
    for (int sector = 1080; sector < 1098; ++sector) {
        file = with_unreadable_mark(file, static_cast<size_t>(sector), 0x06, no_data_pattern());
        errors[sector] = 0x06;
    }
    EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), file);
    EXPECT_SAME_BYTES(read_file(folder / "game.DDS"), error_image(errors));
    EXPECT_NE(result.err.find("Recovered sector 200.\nRecovered sector 400.\n"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("18 sectors are still unreadable.\n"), std::string::npos)
        << result.err;
}

// L names the file a sector spoiled in every revolution hurts.
TEST(FluxCaptureFiles, ListNamesTheFileASpoiledSectorHurts) {
    fs::path folder = make_test_folder();
    write_file(folder / "boot.bsc", marked_boot_sector(9));
    ASSERT_EQ(run_quillet({"N", "boot.bsc", "img.dsk"}, machine_in(folder, "")).status, 0);
    std::string content(3000, 'x');
    write_file(folder / "put", content);
    ASSERT_EQ(run_tool(folder, "mcopy -i img.dsk put ::F.BIN").status, 0);
    // F.BIN takes clusters 2 to 4: sectors 14 to 19; sector 17 is cylinder 0, head 1, sector 9.
    std::vector<TrackToWrite> tracks = tracks_of_image(bytes_of(read_file(folder / "img.dsk")), 9);
    sector_in(tracks, 0, 1, 9).spoiled_in = {0, 1, 2};
    sector_in(tracks, 0, 1, 9).spoiled_at = 40; // the same byte each time: no majority mends it
    std::string path = write_capture(CaptureFormat::scp, folder, tracks, ordinary_drive(3), 3);
    RunOptions options = machine_in(folder, drive_a(path));
    ASSERT_EQ(run_quillet({"V", "A:", "game.dsk", "/AT"}, options).status, 0);
    RunResult listed = run_quillet({"L", "game.dsk"}, options);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "/F.BIN 17\n");
    fs::remove_all(folder);
}

class CaptureNotWritten : public InFolder<> {
  protected:
    void SetUp() override {
        InFolder<>::SetUp();
        disk = patterned_disk(9, 6);
        path = write_capture(CaptureFormat::scp, folder, tracks_of_image(bytes_of(disk), 9),
                             ordinary_drive(2), 2);
        capture = read_file(path);
        write_file(folder / "game.dsk", patterned_disk(9, 8));
        write_file(folder / "boot.bsc", marked_boot_sector(9, 'Z'));
    }
    std::string disk;
    std::string path;
    std::string capture;
};

// R (through DOS and both BIOSes) and B find the capture write protected; it is left as it was.
TEST_F(CaptureNotWritten, WritesAreRefusedAsOnAProtectedDisk) {
    RunOptions options = machine_in(folder, drive_a(path));
    struct Attempt {
        std::vector<std::string> args;
        int status;
    };
    for (const Attempt& attempt :
         {Attempt{{"R", "game.dsk", "A:"}, 1}, Attempt{{"R", "game.dsk", "A:", "/98"}, 1},
          Attempt{{"R", "game.dsk", "A:", "/AT"}, 1}, Attempt{{"B", "boot.bsc", "A:"}, 1}}) {
        SCOPED_TRACE(attempt.args[0] + " " + attempt.args.back());
        RunResult result = run_quillet(attempt.args, options);
        EXPECT_EQ(result.status, attempt.status) << result.err;
        EXPECT_SAME_BYTES(read_file(path), capture);
    }
    RunResult through_dos = run_quillet({"R", "game.dsk", "A:"}, options);
    EXPECT_EQ(through_dos.err, expected_err(copying_to_disk + "Can't write Real disk.\n"));
}

// A capture damaged where its headers say what it holds is refused when the machine loads, with
// one line naming the file and what is wrong, before anything is copied.
struct LoadDamage {
    std::string title;
    CaptureFormat format;
    std::function<void(const fs::path& named)> spoil; // spoils the capture named so
    std::string reason;
};

void PrintTo(const LoadDamage& c, std::ostream* os) { *os << c.title; }

// The first half of a file.
void cut_in_half(const fs::path& file) {
    std::string bytes = read_file(file);
    write_file(file, bytes.substr(0, bytes.size() / 2));
}

void set_byte(const fs::path& file, size_t at, char value) {
    std::string bytes = read_file(file);
    bytes[at] = value;
    write_file(file, bytes);
}

class CaptureRefused : public InFolder<testing::TestWithParam<LoadDamage>> {};

TEST_P(CaptureRefused, AtLoadWithOneLine) {
    const LoadDamage& c = GetParam();
    std::vector<TrackToWrite> tracks = tracks_of_image(bytes_of(patterned_disk(9, 6)), 9);
    tracks.resize(12); // cylinders 0 to 5 are enough to be damaged
    fs::path named = write_capture(c.format, folder, tracks, ordinary_drive(2), 2);
    c.spoil(named);
    RunResult result = run_quillet({"V", "A:", "out.dsk", "/98"},
                                   machine_in(folder, drive_a(named.filename().string())));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "quillet: machine description " + (folder / "machine.toml").string() +
                              ":2: unit.0.disk \"" + named.filename().string() + "\" " + c.reason +
                              "\n");
    EXPECT_FALSE(fs::exists(folder / "out.dsk"));
}

INSTANTIATE_TEST_SUITE_P(
    Damage, CaptureRefused,
    testing::Values(
        LoadDamage{"scp_cut_short", CaptureFormat::scp, cut_in_half,
                   "is cut short: track 2.1's flux runs past the end of the file"},
        LoadDamage{"scp_zero_revolutions", CaptureFormat::scp,
                   [](const fs::path& named) { set_byte(named, 5, 0); }, "holds zero revolutions"},
        LoadDamage{
            "kryoflux_stream_ends_early", CaptureFormat::kryoflux,
            [](const fs::path& named) { cut_in_half(named.parent_path() / "track03.1.raw"); },
            "belongs to a stream set whose track03.1.raw ends early (no end-of-file block)"},
        LoadDamage{"hfe_other_revision", CaptureFormat::hfe1,
                   [](const fs::path& named) { set_byte(named, 8, 7); },
                   "is of HFE format revision 7, not read"},
        LoadDamage{"hfe_track_past_the_end", CaptureFormat::hfe1, cut_in_half,
                   "has track 2 past the end of the file"}),
    [](const testing::TestParamInfo<LoadDamage>& info) { return info.param.title; });

// A KryoFlux set named by one of its files through QUILLET_DRIVE_A, without a description.
TEST(FluxCaptureDrive, StreamSetNamedThroughTheEnvironment) {
    fs::path folder = make_test_folder();
    std::string disk = patterned_disk(8, 9);
    std::string path = write_capture(CaptureFormat::kryoflux, folder,
                                     tracks_of_image(bytes_of(disk), 8), ordinary_drive(4), 2);
    fs::path some_file = folder / "track40.1.raw";
    ASSERT_TRUE(fs::exists(some_file));
    RunOptions options;
    options.folder = folder;
    options.env["QUILLET_DRIVE_A"] = some_file.string();
    RunResult result = run_quillet({"V", "A:", "game.dsk", "/98"}, options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), disk);
    RunResult listed = run_quillet({"--drives"}, options);
    EXPECT_NE(listed.out.find("KryoFlux stream set, 160 track files"), std::string::npos)
        << listed.out;
    fs::remove_all(folder);
}

} // namespace
