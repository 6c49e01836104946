// The readers on small captures made by hand: each code of each format read as its description
// says, recognition by content, and every kind of damage refused with its reason.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "machine/flux/flux_capture.h"
#include "machine/flux/hfe_reader.h"
#include "machine/flux/kryoflux_reader.h"
#include "machine/flux/mfm.h"
#include "machine/flux/scp_reader.h"
#include "machine/flux/track_decoder.h"
#include "tests/flux/fixtures/capture_writers.h"
#include "tests/flux/fixtures/file_bytes.h"
#include "tests/flux/flux_fixture.h"

namespace {

std::vector<uint8_t> block(uint8_t type, std::vector<uint32_t> words) {
    std::vector<uint8_t> out = {0x0D, type, static_cast<uint8_t>(4 * words.size()), 0};
    for (uint32_t word : words) {
        out.resize(out.size() + 4);
        put32(out, out.size() - 4, word);
    }
    return out;
}

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Made at its full size and filled: GCC 12 at -O3 warns (-Warray-bounds, a false positive, GCC
// bug 107852) on an insert into the vector of its four header bytes.
std::vector<uint8_t> clock_text(const char* text) {
    size_t length = std::strlen(text);
    std::vector<uint8_t> out(4 + length);
    out[0] = 0x0D;
    out[1] = 0x04;
    out[2] = static_cast<uint8_t>(length);
    std::memcpy(out.data() + 4, text, length);
    return out;
}

const std::vector<uint8_t> end_of_file = {0x0D, 0x0D, 0x0D, 0x0D};

// A stream of every in-stream code at a sample clock of 500 MHz (2 ns): flux 32 in one byte,
// 256 in two, 1234h in three, the three no-ops, 65,536 + 16 by an overflow, then 48; an index
// in the first flux and one in the last, so that one revolution holds the four fluxes between.
// Stream positions: 0 (20h), 1 (01 00), 3 (0C 12 34), 6 (08), 7 (09 xx), 9 (0A xx xx),
// 12 (0B), 13 (0C 00 10), 16 (30h), 17 the end.
std::vector<uint8_t> every_code_stream(uint32_t end_result = 0, uint32_t end_position = 17) {
    return join({clock_text("name=KryoFlux, sck=500000000.0, ick=62500000.0"),
                 block(1, {0, 0}),
                 {0x20, 0x01, 0x00, 0x0C, 0x12, 0x34, 0x08, 0x09, 0x55, 0x0A, 0x55, 0x55},
                 block(2, {0, 0, 0}),
                 {0x0B, 0x0C, 0x00, 0x10, 0x30},
                 block(2, {16, 5, 0}),
                 block(3, {end_position, end_result}),
                 end_of_file});
}

TEST(KryofluxStream, ReadsEveryCodeAndPlacesIndexesByStreamPosition) {
    const std::vector<uint8_t> stream = every_code_stream();
    FluxTrack track;
    std::string reason;
    ASSERT_EQ(kryoflux_parse_stream(stream.data(), stream.size(), track, reason), 0) << reason;
    ASSERT_EQ(track.revolutions.size(), 1u);
    EXPECT_EQ(track.revolutions[0].intervals_ns,
              (std::vector<uint32_t>{64, 512, 0x1234 * 2, (65536 + 16) * 2}));
    // From the start of the first flux to 5 samples into the last.
    EXPECT_EQ(track.revolutions[0].index_ns, uint64_t{(32 + 256 + 0x1234 + 65536 + 16 + 5) * 2});
}

struct DamagedStream {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
};

std::vector<DamagedStream> damaged_streams() {
    std::vector<uint8_t> no_end_of_file = every_code_stream();
    no_end_of_file.resize(no_end_of_file.size() - 4);
    std::vector<uint8_t> cut_code = every_code_stream();
    cut_code.resize(cut_code.size() - 40);
    std::vector<uint8_t> one_index =
        join({block(2, {0, 0, 0}), {0x20, 0x30}, block(3, {2, 0}), end_of_file});
    std::vector<uint8_t> lost = join({{0x20, 0x30}, block(1, {7, 0}), end_of_file});
    return {
        {"NoEndOfFile", no_end_of_file, "ends early"},
        {"CutInTheMiddle", cut_code, "ends early"},
        {"EndPositionShort", every_code_stream(0, 12), "ends early"},
        {"BufferingProblem", every_code_stream(1), "buffering problem"},
        {"NoIndexSignal", every_code_stream(2), "no index signal"},
        {"OneIndexOnly", one_index, "zero revolutions"},
        {"LostData", lost, "lost stream data"},
        {"InvalidBlock", join({block(0, {}), end_of_file}), "invalid"},
    };
}

TEST(KryofluxStream, RefusesADamagedStreamWithItsReason) {
    for (const DamagedStream& damaged : damaged_streams()) {
        SCOPED_TRACE(damaged.name);
        FluxTrack track;
        std::string reason;
        EXPECT_EQ(kryoflux_parse_stream(damaged.bytes.data(), damaged.bytes.size(), track, reason),
                  -1);
        EXPECT_NE(reason.find(damaged.reason), std::string::npos) << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos);
    }
}

TEST(KryofluxSet, IsEveryStreamOfItsPrefixInTheFolderAndRefusesOneCutShort) {
    const std::filesystem::path folder = fresh_folder("kryoflux_set");
    const std::vector<uint8_t> stream = every_code_stream();
    for (const char* name :
         {"disk00.0.raw", "disk00.1.raw", "disk07.1.raw", "other00.0.raw", "disk00.0.raw.bak"}) {
        write_bytes((folder / name).string(), stream);
    }
    KryofluxSet set;
    std::string reason;
    ASSERT_EQ(kryoflux_open((folder / "disk07.1.raw").c_str(), set, reason), 0) << reason;
    ASSERT_EQ(set.files.size(), 3u);
    EXPECT_EQ(set.files[2].cylinder, 7);
    EXPECT_EQ(set.files[2].head, 1);
    FluxTrack track;
    EXPECT_EQ(kryoflux_read_track(set, 0, 1, track, reason), 0) << reason;
    EXPECT_EQ(kryoflux_read_track(set, 1, 0, track, reason), 1);

    std::vector<uint8_t> cut = stream;
    cut.resize(cut.size() - 10);
    write_bytes((folder / "disk05.0.raw").string(), cut);
    EXPECT_EQ(kryoflux_open((folder / "disk00.0.raw").c_str(), set, reason), -1);
    EXPECT_NE(reason.find("disk05.0.raw ends early"), std::string::npos) << reason;
    std::filesystem::remove_all(folder);
}

// The files a write would change the set by: any name a later opening would take into the
// set, made yet or not, and the set's streams under other names; links are followed to the
// file a write makes, a loop of them ends.
TEST(KryofluxSet, ItsFilesAreEveryNameItWouldTakeAndItsStreamsUnderAnyName) {
    namespace fs = std::filesystem;
    const fs::path folder = fresh_folder("kryoflux_set_files");
    const std::vector<uint8_t> stream = end_of_file; // what the files hold is not asked
    for (const char* name : {"disk00.0.raw", "disk00.1.raw", "other00.0.raw", "disk00.0.raw.bak"}) {
        write_bytes((folder / name).string(), stream);
    }
    fs::create_directory(folder / "elsewhere");
    write_bytes((folder / "elsewhere/disk00.0.raw").string(), stream);
    fs::create_hard_link(folder / "disk00.1.raw", folder / "elsewhere/hard.bin");
    fs::create_symlink("disk55.0.raw", folder / "dangling");
    fs::create_symlink("dangling", folder / "chain");
    fs::create_symlink(folder / "disk66.1.raw", folder / "elsewhere/absolute");
    fs::create_symlink("loop_b", folder / "loop_a");
    fs::create_symlink("loop_a", folder / "loop_b");
    const std::string set = (folder / "disk00.0.raw").string();
    const struct {
        const char* name;
        bool of_the_set;
    } cases[] = {
        {"disk00.0.raw", true},
        {"disk42.1.raw", true},
        {"elsewhere/../disk00.1.raw", true},
        {"elsewhere/hard.bin", true},
        {"dangling", true},
        {"chain", true},
        {"elsewhere/absolute", true},
        {"other00.0.raw", false},
        {"disk00.0.raw.bak", false},
        {"disk00.0.dsk", false},
        {"elsewhere/disk00.0.raw", false},
        {"loop_a", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kryoflux_set_file(set.c_str(), (folder / c.name).c_str()), c.of_the_set)
            << c.name;
    }
    EXPECT_FALSE(kryoflux_set_file((folder / "disk.scp").c_str(), set.c_str()));
    fs::remove_all(folder);
}

TEST(KryofluxStream, TheInformationTextsClocksReplaceTheDefaults) {
    const TrackLayout layout = layout_from_image(test_image(9), 9, 0, 0);
    DriveImperfections drive;
    drive.index_offset = 0.99;
    const CaptureTiming timing = time_capture({encode_track(layout, 0)}, drive);
    KryofluxOptions options;
    options.sample_clock_hz = 40e6;
    options.index_clock_hz = 5e6;
    const std::vector<uint8_t> stream = kryoflux_stream(timing, options);
    FluxTrack track;
    std::string reason;
    ASSERT_EQ(kryoflux_parse_stream(stream.data(), stream.size(), track, reason), 0) << reason;
    ASSERT_EQ(track.revolutions.size(), 1u);
    EXPECT_NEAR(static_cast<double>(track.revolutions[0].index_ns), 200e6, 1e3);
    EXPECT_EQ(decode_flux_track(track).size(), 9u);
}

// Older host software names no clocks: the stream is then timed by the board's own sample clock,
// half its master clock (24,027,428.57 Hz, as the protocol's description gives it).
TEST(KryofluxStream, AStreamThatNamesNoClocksIsTimedByTheBoardsSampleClock) {
    const TrackLayout layout = layout_from_image(test_image(9), 9, 3, 1);
    DriveImperfections drive;
    drive.index_offset = 0.99;
    const CaptureTiming timing = time_capture({encode_track(layout, 0)}, drive);
    KryofluxOptions options;
    options.name_clocks = false;
    const std::vector<uint8_t> stream = kryoflux_stream(timing, options);
    FluxTrack track;
    std::string reason;
    ASSERT_EQ(kryoflux_parse_stream(stream.data(), stream.size(), track, reason), 0) << reason;
    ASSERT_EQ(track.revolutions.size(), 1u);
    EXPECT_NEAR(static_cast<double>(track.revolutions[0].index_ns), 200e6, 1e3);
    const std::vector<FluxSector> sectors = decode_flux_track(track);
    ASSERT_EQ(sectors.size(), 9u);
    for (const FluxSector& sector : sectors) {
        EXPECT_EQ(sector.status, FluxSectorStatus::sound) << int{sector.record};
    }
}

// A small SCP capture: track 0.0 and 0.1, two revolutions each.
std::vector<uint8_t> small_scp() {
    const TrackLayout layout = layout_from_image(test_image(9), 9, 0, 0);
    const std::vector<BitcellTrack> turns = {encode_track(layout, 0), encode_track(layout, 1)};
    DriveImperfections drive;
    return scp_bytes({{0, 0, time_capture(turns, drive)}, {0, 1, time_capture(turns, drive)}});
}

struct DamagedFile {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
};

std::vector<DamagedFile> damaged_scps() {
    const std::vector<uint8_t> sound = small_scp();
    const auto changed = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = sound;
        bytes[at] = value;
        return bytes;
    };
    std::vector<uint8_t> cut = sound;
    cut.resize(sound.size() / 2);
    std::vector<uint8_t> header_only(sound.begin(), sound.begin() + 0x10);
    std::vector<uint8_t> far_track = sound;
    put32(far_track, 0x10 + 4, static_cast<uint32_t>(sound.size() - 8));
    return {
        {"BadMark", changed(1, 'X'), "no SCP mark"},
        {"ZeroRevolutions", changed(5, 0), "zero revolutions"},
        {"NarrowFluxWords", changed(9, 8), "flux words of 8 bits"},
        {"ExtendedMode", changed(8, 0x41), "extended mode"},
        {"TrackRangeReversed", changed(6, 5), "track range"},
        {"TableOnlyInTheHeader", header_only, "track table that runs past the end"},
        {"TrackHeaderPastTheEnd", far_track, "past the end of the file"},
        {"TrackMarkDamaged", changed(0x10 + 4 * 168, 'X'), "damaged"},
        {"CutShort", cut, "cut short"},
        {"TooShort", std::vector<uint8_t>(sound.begin(), sound.begin() + 6), "too short"},
    };
}

TEST(ScpCapture, RefusesADamagedCaptureWithItsReason) {
    const std::filesystem::path folder = fresh_folder("scp_damage");
    for (const DamagedFile& damaged : damaged_scps()) {
        SCOPED_TRACE(damaged.name);
        const std::string path = (folder / "disk.scp").string();
        write_bytes(path, damaged.bytes);
        ScpCapture capture;
        std::string reason;
        EXPECT_EQ(scp_open(path.c_str(), capture, reason), -1);
        EXPECT_NE(reason.find(damaged.reason), std::string::npos) << reason;
        EXPECT_EQ(capture.handle, -1);
    }
    std::filesystem::remove_all(folder);
}

TEST(ScpCapture, ReadsFluxWordsWithOverflowAtItsResolution) {
    // Track 0.0 alone, one revolution of two flux words: 0000 0010 (65,536 + 16) and 0020.
    std::vector<uint8_t> bytes(0x10 + 4 * 168, 0);
    std::memcpy(bytes.data(), "SCP", 3);
    bytes[5] = 1;
    bytes[6] = 0;
    bytes[7] = 1;
    bytes[10] = 1; // side 0 only
    bytes[11] = 1; // 50 ns
    put32(bytes, 0x10, static_cast<uint32_t>(bytes.size()));
    const std::vector<uint8_t> track = {'T', 'R', 'K', 0, 0x30, 0,    1,    0,    3,    0,    0,
                                        0,   16,  0,   0, 0,    0x00, 0x00, 0x00, 0x10, 0x00, 0x20};
    bytes.insert(bytes.end(), track.begin(), track.end());
    const std::filesystem::path folder = fresh_folder("scp_words");
    const std::string path = (folder / "disk.scp").string();
    write_bytes(path, bytes);
    ScpCapture capture;
    std::string reason;
    ASSERT_EQ(scp_open(path.c_str(), capture, reason), 0) << reason;
    FluxTrack flux;
    ASSERT_EQ(scp_read_track(capture, 0, 0, flux, reason), 0) << reason;
    ASSERT_EQ(flux.revolutions.size(), 1u);
    EXPECT_EQ(flux.revolutions[0].intervals_ns,
              (std::vector<uint32_t>{(65536 + 16) * 50, 32 * 50}));
    EXPECT_EQ(flux.revolutions[0].index_ns, 0x10030u * 50);
    EXPECT_EQ(scp_read_track(capture, 0, 1, flux, reason), 1);
    scp_close(capture);
    std::filesystem::remove_all(folder);
}

std::vector<DamagedFile> damaged_hfes() {
    const TrackLayout layout = layout_from_image(test_image(9), 9, 0, 0);
    const std::vector<uint8_t> sound =
        hfe_bytes({{0, 0, encode_track(layout, 0), {}, 0, 3}}, false);
    const auto changed = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = sound;
        bytes[at] = value;
        return bytes;
    };
    std::vector<uint8_t> cut = sound;
    cut.resize(sound.size() - 1000);
    return {
        {"BadMark", changed(0, 'X'), "no HFE mark"},
        {"OtherRevision", changed(8, 2), "revision 2"},
        {"ZeroTracks", changed(9, 0), "zero tracks"},
        {"ThreeSides", changed(10, 3), "3 sides"},
        {"FmEncoded", changed(11, 2), "FM"},
        {"ListPastTheEnd", changed(18, 200), "track list that runs past the end"},
        {"TrackPastTheEnd", changed(513, 9), "past the end of the file"},
        {"CutShort", cut, "past the end of the file"},
    };
}

TEST(HfeCapture, RefusesADamagedBitstreamWithItsReason) {
    const std::filesystem::path folder = fresh_folder("hfe_damage");
    for (const DamagedFile& damaged : damaged_hfes()) {
        SCOPED_TRACE(damaged.name);
        const std::string path = (folder / "disk.hfe").string();
        write_bytes(path, damaged.bytes);
        HfeCapture capture;
        std::string reason;
        EXPECT_EQ(hfe_open(path.c_str(), capture, reason), -1);
        EXPECT_NE(reason.find(damaged.reason), std::string::npos) << reason;
    }
    std::filesystem::remove_all(folder);
}

TEST(HfeCapture, VersionThreeSkipsBitsMarksRandomBitsWeakAndRefusesUnknownCodes) {
    const TrackLayout layout = layout_from_image(test_image(9), 9, 0, 0);
    HfeSide side{0, 0, encode_track(layout, 0), {}, 0, 3};
    // Cells are written 8 to a byte, 16 to a track byte: a skip inside sector 2's data, random
    // bits inside sector 4's.
    side.skip_at_byte = 2 * data_field_byte(layout, 1) + 40;
    const size_t random_byte = 2 * data_field_byte(layout, 3) + 60;
    side.random_bytes = {random_byte};
    const std::filesystem::path folder = fresh_folder("hfe_codes");
    const std::string path = (folder / "disk.hfe").string();
    write_bytes(path, hfe_bytes({side}, true));

    HfeCapture capture;
    std::string reason;
    ASSERT_EQ(hfe_open(path.c_str(), capture, reason), 0) << reason;
    BitcellTrack cells;
    ASSERT_EQ(hfe_read_track(capture, 0, 0, cells, reason), 0) << reason;
    // The skip leaves the last stored byte short of the track's end: it is padded.
    EXPECT_GE(cells.cell_count, side.cells.cell_count);
    EXPECT_LT(cells.cell_count, side.cells.cell_count + 8);
    ASSERT_EQ(cells.weak.size(), 1u);
    EXPECT_EQ(cells.weak[0].first_cell, 8 * random_byte - side.skipped_bits);
    EXPECT_EQ(cells.weak[0].cell_count, 8u);
    const std::vector<FluxSector> sectors = decode_bitcell_track(cells);
    ASSERT_EQ(sectors.size(), 9u);
    for (const FluxSector& sector : sectors) {
        EXPECT_EQ(sector.status,
                  sector.record == 4 ? FluxSectorStatus::crc_error : FluxSectorStatus::sound)
            << int{sector.record};
    }
    hfe_close(capture);

    std::vector<uint8_t> bytes = hfe_bytes({side}, true);
    bytes[1024 + 700] = 0xEF; // F7h, first cell in the least significant bit
    write_bytes(path, bytes);
    ASSERT_EQ(hfe_open(path.c_str(), capture, reason), 0) << reason;
    EXPECT_EQ(hfe_read_track(capture, 0, 0, cells, reason), -1);
    EXPECT_NE(reason.find("unknown code 247"), std::string::npos) << reason;
    hfe_close(capture);
    std::filesystem::remove_all(folder);
}

struct Recognition {
    const char* name;
    const char* path;
    std::vector<uint8_t> first;
    FluxKind kind;
};

TEST(FluxKindOf, RecognisesEachKindByContent) {
    const std::vector<uint8_t> stream_start = {0x0D, 0x04, 0x10, 0x00, 'h', 'o', 's', 't'};
    // clang-format off
    const Recognition cases[] = {
        {"Scp",                 "a.img",         {'S', 'C', 'P', 0x19, 0, 5, 0, 1}, FluxKind::scp},
        {"HfeVersion1",         "a.dsk",         {'H', 'X', 'C', 'P', 'I', 'C', 'F', 'E'}, FluxKind::hfe},
        {"HfeVersion3",         "a",             {'H', 'X', 'C', 'H', 'F', 'E', 'V', '3'}, FluxKind::hfe},
        {"HfeOtherEnding",      "a.hfe",         {'H', 'X', 'C', 'H', 'F', 'E', 'V', '4'}, FluxKind::none},
        {"KryofluxStream",      "d/track05.1.raw", stream_start, FluxKind::kryoflux},
        {"StreamBadlyNamed",    "d/track5.1.raw",  stream_start, FluxKind::none},
        {"RawNamedAsStream",    "d/track05.1.raw", {0xEB, 0xFE, 0x90, 0, 0, 0, 0, 0}, FluxKind::none},
        {"RawImage",            "disk.scp",      {0xEB, 0xFE, 0x90, 'M', 'S', 'X', 0, 0}, FluxKind::none},
        {"Empty",               "disk.scp",      {}, FluxKind::none},
    };
    // clang-format on
    for (const Recognition& recognition : cases) {
        EXPECT_EQ(
            flux_kind_of(recognition.path, recognition.first.data(), recognition.first.size()),
            recognition.kind)
            << recognition.name;
    }
}

TEST(MfmCrc, IsCcittFromFfffOverTheMarksToo) {
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(track_field_crc(check, sizeof check), 0x29B1);
    const uint8_t id[] = {0xA1, 0xA1, 0xA1, 0xFE, 0, 0, 1, 2};
    EXPECT_EQ(track_field_crc(id, sizeof id), 0xCA6F);
}

// Sizes 128 to 1024 bytes, data and deleted data marks, straight from cells.
TEST(MfmDecoder, ReadsEverySectorSizeAndBothDataMarks) {
    for (uint8_t size_code = 0; size_code <= 3; ++size_code) {
        SCOPED_TRACE("N = " + std::to_string(size_code));
        TrackLayout layout;
        for (uint8_t r = 1; r <= 3; ++r) {
            SectorLayout sector;
            sector.record = r;
            sector.size_code = size_code;
            sector.deleted = r == 2;
            sector.data.assign(size_t{128} << size_code, static_cast<uint8_t>(r * 17 + size_code));
            layout.sectors.push_back(sector);
        }
        const std::vector<FluxSector> sectors = decode_bitcell_track(encode_track(layout, 0));
        ASSERT_EQ(sectors.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(sectors[i].size_code, size_code);
            EXPECT_EQ(sectors[i].status, FluxSectorStatus::sound);
            EXPECT_EQ(sectors[i].deleted, i == 1);
            EXPECT_TRUE(sectors[i].data == layout.sectors[i].data);
        }
    }
}

} // namespace
