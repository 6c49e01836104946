// L's picture of the error image, as a user sees it: the SVG that `quillet L img.dsk map.svg`
// writes is rendered to pixels by a real renderer (rsvg-convert, librsvg) and the colour of known
// cells and legend swatches is read back (libpng), so that the test checks what is drawn where,
// not how the text is spelled. The picture's file is refused, or its failure reported, with one
// message and status 1, like every other output of the program.

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <png.h>
#include <string>
#include <vector>

#include "tests/support/bios_copy_fixtures.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/folder_test.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

// The picture's layout and colours, as the picture's module documents them.
constexpr int grid_left = 80;
constexpr int grid_top = 52;
constexpr int cell_pitch = 10;
constexpr int band_gap = 20;
constexpr int legend_left = 910;
constexpr int legend_pitch = 18;

const std::string white = "ffffff";
const std::string sound = "b8e0b0";
const std::map<int, std::string> code_colours = {
    {0x00, "7b3294"}, {0x02, "fdb863"}, {0x04, "d7191c"}, {0x06, "2c7bb6"},
    {0x08, "252525"}, {0x0A, "d01c8b"}, {0x0C, "8c510a"},
};
const std::string other_byte = "f0e442";

// The rendered picture: 8-bit RGB pixels, row by row.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    // The colour at (x, y) as six hex digits; "outside" past the picture's edge.
    std::string at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return "outside";
        }
        char text[8];
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        std::snprintf(text, sizeof text, "%02x%02x%02x", p[0], p[1], p[2]);
        return text;
    }
};

// Decodes a PNG file with libpng into RGB; an empty result when it cannot.
Pixels read_png(const fs::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Pixels pixels;
    if (png_image_begin_read_from_file(&image, file.c_str()) == 0) {
        return pixels;
    }
    image.format = PNG_FORMAT_RGB;
    pixels.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.rgb.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        pixels.rgb.clear();
        return pixels;
    }
    pixels.width = static_cast<int>(image.width);
    pixels.height = static_cast<int>(image.height);
    return pixels;
}

// The centre of a cell: sector (1 on) of head on cylinder, for a disk of spt sectors a track.
int cell_x(int cylinder) { return grid_left + cylinder * cell_pitch + 4; }
int cell_y(int head, int sector, int spt) {
    return grid_top + head * (spt * cell_pitch + band_gap) + (sector - 1) * cell_pitch + 4;
}
std::string cell_colour(const Pixels& pixels, int cylinder, int head, int sector, int spt) {
    return pixels.at(cell_x(cylinder), cell_y(head, sector, spt));
}
std::string swatch_colour(const Pixels& pixels, int line) {
    return pixels.at(legend_left + 6, grid_top + line * legend_pitch + 6);
}

// The disk sector number of sector (1 on) of head on cylinder.
int number_of(int cylinder, int head, int sector, int spt) {
    return (cylinder * 2 + head) * spt + sector - 1;
}

// Writes the image and its error image with the given bytes (each one within the image marked
// there as V marks it), runs L with a picture, renders it and gives its pixels; fails the test when
// the run or the rendering fails.
Pixels run_and_render(const fs::path& folder, const std::string& image_text,
                      const std::map<int, uint8_t>& bytes, std::string* list = nullptr) {
    std::string image = image_text;
    for (const auto& [number, byte] : bytes) {
        if (static_cast<size_t>(number) * 512 < image.size()) {
            image =
                with_unreadable_mark(image, static_cast<size_t>(number), byte, no_data_pattern());
        }
    }
    write_file(folder / "img.dsk", image);
    write_file(folder / "img.DDS", error_image(bytes));
    RunResult run = run_quillet({"L", "img.dsk", "map.svg"}, machine_in(folder, ""));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, expected_err(""));
    if (list != nullptr) {
        *list = run.out;
    }
    ToolResult rendered = run_tool(folder, "rsvg-convert -d 96 -p 96 -o map.png map.svg");
    EXPECT_EQ(rendered.status, 0) << rendered.output;
    Pixels pixels = read_png(folder / "map.png");
    EXPECT_GT(pixels.width, legend_left) << "the picture renders";
    return pixels;
}

struct Probe {
    int cylinder;
    int head;
    int sector;
    std::string colour;
};

struct PictureCase {
    std::string title;
    int spt;
    std::map<int, uint8_t> bytes; // the error image's bytes by sector number, 0Fh elsewhere
    std::vector<Probe> probes;
    std::vector<std::string> legend; // the swatches' colours, top down
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.title; }

std::map<int, uint8_t> track(int cylinder, int head, int spt, uint8_t code) {
    std::map<int, uint8_t> bytes;
    for (int sector = 1; sector <= spt; ++sector) {
        bytes[number_of(cylinder, head, sector, spt)] = code;
    }
    return bytes;
}

std::map<int, uint8_t> scratch(int first, int last, int head, int sector, uint8_t code) {
    std::map<int, uint8_t> bytes;
    for (int cylinder = first; cylinder <= last; ++cylinder) {
        bytes[number_of(cylinder, head, sector, 9)] = code;
    }
    return bytes;
}

std::vector<Probe> whole_track(int cylinder, int head, int spt, const std::string& colour) {
    std::vector<Probe> probes;
    for (int sector = 1; sector <= spt; ++sector) {
        probes.push_back({cylinder, head, sector, colour});
    }
    return probes;
}

std::vector<Probe> joined(std::vector<Probe> a, const std::vector<Probe>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One cell for each code V writes and one byte it never writes.
std::map<int, uint8_t> every_code() {
    std::map<int, uint8_t> bytes;
    int cylinder = 30;
    for (const auto& [code, colour] : code_colours) {
        bytes[number_of(cylinder++, 0, 3, 9)] = static_cast<uint8_t>(code);
    }
    bytes[number_of(cylinder, 1, 7, 9)] = 0x55;
    return bytes;
}

std::vector<Probe> every_code_probes() {
    std::vector<Probe> probes;
    int cylinder = 30;
    for (const auto& [code, colour] : code_colours) {
        probes.push_back({cylinder++, 0, 3, colour});
    }
    probes.push_back({cylinder, 1, 7, other_byte});
    probes.push_back({cylinder, 0, 3, sound});
    return probes;
}

std::vector<std::string> every_code_legend() {
    std::vector<std::string> legend = {sound};
    for (const auto& [code, colour] : code_colours) {
        legend.push_back(colour);
    }
    legend.push_back(other_byte);
    return legend;
}

const std::string crc = code_colours.at(0x04);
const std::string not_found = code_colours.at(0x08);

class ErrorMapPicture : public InFolder<testing::TestWithParam<PictureCase>> {};

// Each marked cell shows its code's colour, and its sound neighbours the sound colour; the
// legend has one swatch for each kind of cell drawn, and nothing below the last.
TEST_P(ErrorMapPicture, CellsAndLegendShowTheErrorImage) {
    const PictureCase& c = GetParam();
    Pixels pixels = run_and_render(folder, empty_file_system(c.spt), c.bytes);
    ASSERT_FALSE(pixels.rgb.empty());
    for (const Probe& probe : c.probes) {
        EXPECT_EQ(cell_colour(pixels, probe.cylinder, probe.head, probe.sector, c.spt),
                  probe.colour)
            << "cylinder " << probe.cylinder << " head " << probe.head << " sector "
            << probe.sector;
    }
    for (size_t line = 0; line < c.legend.size(); ++line) {
        EXPECT_EQ(swatch_colour(pixels, static_cast<int>(line)), c.legend[line]) << line;
    }
    EXPECT_EQ(swatch_colour(pixels, static_cast<int>(c.legend.size())), white);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, ErrorMapPicture,
    testing::Values(
        PictureCase{
            "bad_track",
            9,
            track(40, 1, 9, 0x08),
            joined(whole_track(40, 1, 9, not_found),
                   {{39, 1, 5, sound}, {41, 1, 5, sound}, {40, 0, 5, sound}, {40, 0, 9, sound}}),
            {sound, not_found}},
        PictureCase{"scratch_across_cylinders",
                    9,
                    scratch(10, 59, 0, 5, 0x04),
                    {{10, 0, 5, crc},
                     {35, 0, 5, crc},
                     {59, 0, 5, crc},
                     {9, 0, 5, sound},
                     {60, 0, 5, sound},
                     {35, 0, 4, sound},
                     {35, 0, 6, sound},
                     {35, 1, 5, sound}},
                    {sound, crc}},
        PictureCase{"every_code_and_another_byte", 9, every_code(), every_code_probes(),
                    every_code_legend()},
        // Sector 8 of head 1 on the last cylinder is the 8-sector disk's last sector, 1279.
        PictureCase{"eight_sectors",
                    8,
                    {{number_of(79, 1, 8, 8), 0x06}, {number_of(0, 1, 1, 8), 0x02}},
                    {{79, 1, 8, code_colours.at(0x06)},
                     {0, 1, 1, code_colours.at(0x02)},
                     {79, 1, 7, sound},
                     {0, 0, 8, sound},
                     {78, 1, 8, sound}},
                    {sound, code_colours.at(0x02), code_colours.at(0x06)}}),
    [](const testing::TestParamInfo<PictureCase>& info) { return info.param.title; });

// A sound disk: every cell of both heads is the sound colour, the legend holds sound alone, and
// a longer file of that name is replaced whole (what stayed of it would break the SVG).
TEST(ErrorMapPictureSound, EveryCellSoundAndTheLegendOnlySound) {
    fs::path folder = make_test_folder();
    write_file(folder / "map.svg", std::string(1 << 20, 'x'));
    std::string list;
    Pixels pixels = run_and_render(folder, empty_file_system(9), {}, &list);
    ASSERT_FALSE(pixels.rgb.empty());
    EXPECT_EQ(list, "");
    int other = 0;
    for (int cylinder = 0; cylinder < 80; ++cylinder) {
        for (int head = 0; head < 2; ++head) {
            for (int sector = 1; sector <= 9; ++sector) {
                other += cell_colour(pixels, cylinder, head, sector, 9) != sound ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(other, 0);
    EXPECT_EQ(swatch_colour(pixels, 0), sound);
    EXPECT_EQ(swatch_colour(pixels, 1), white);
    // The gap between the cells and past the last cylinder is the background.
    EXPECT_EQ(pixels.at(cell_x(0) + 5, cell_y(0, 1, 9)), white);
    EXPECT_EQ(pixels.at(cell_x(80), cell_y(0, 1, 9)), white);
    fs::remove_all(folder);
}

// A file of a 40-track format (2D, 9 sectors, two heads: 720 sectors, media FDh, the size of a
// 1DD one) is drawn on its own grid: two bands of 40 cylinders, sector 100 at cylinder 5,
// head 1, sector 2; nothing right of cylinder 39.
TEST(ErrorMapPictureSmallerDisk, FortyColumnsForAFortyTrackDisk) {
    fs::path folder = make_test_folder();
    std::string image = empty_file_system(9).substr(0, 720 * 512);
    image[0x13] = static_cast<char>(720 & 0xFF);
    image[0x14] = static_cast<char>(720 >> 8);
    image[0x15] = '\xFD';
    image[0x16] = 2; // sectors per FAT
    image.replace(512, 512 * 13, std::string(512 * 13, '\0'));
    image.replace(512, 3, "\xFD\xFF\xFF");
    image.replace(512 * 3, 3, "\xFD\xFF\xFF");
    std::string list;
    Pixels pixels = run_and_render(folder, image, {{100, 0x04}}, &list);
    EXPECT_EQ(list, "(unused) 100\n");
    EXPECT_EQ(cell_colour(pixels, 5, 1, 2, 9), crc);    // sector 100
    EXPECT_EQ(cell_colour(pixels, 39, 1, 9, 9), sound); // sector 719, the last
    for (int cylinder : {40, 45, 79}) {
        EXPECT_NE(cell_colour(pixels, cylinder, 0, 1, 9), sound) << cylinder;
    }
    EXPECT_EQ(swatch_colour(pixels, 2), white);
    fs::remove_all(folder);
}

// A file of a single-sided format (1DD, 9 sectors, one head: 720 sectors, media F8h) is drawn on
// its own grid: one band of 80 cylinders, sector 100 at cylinder 11, sector 2; nothing where a
// second head's band would be. A byte marked past the disk's end has no cell (the list names it
// outside the disk).
TEST(ErrorMapPictureSmallerDisk, OneBandForASingleSidedDisk) {
    fs::path folder = make_test_folder();
    std::string image = empty_file_system(9).substr(0, 720 * 512);
    image[0x13] = static_cast<char>(720 & 0xFF); // sectors of the disk
    image[0x14] = static_cast<char>(720 >> 8);
    image[0x15] = '\xF8'; // media
    image[0x16] = 2;      // sectors per FAT
    image[0x1A] = 1;      // heads
    image.replace(512, 512 * 13, std::string(512 * 13, '\0'));
    image.replace(512, 3, "\xF8\xFF\xFF");
    image.replace(512 * 3, 3, "\xF8\xFF\xFF");
    std::string list;
    // Sector 800 lies past the file's end, in the error image only.
    Pixels pixels = run_and_render(folder, image, {{100, 0x04}, {800, 0x04}}, &list);
    EXPECT_EQ(list, "(unused) 100\n(outside) 800\n");
    EXPECT_EQ(cell_colour(pixels, 11, 0, 2, 9), crc);   // sector 100
    EXPECT_EQ(cell_colour(pixels, 5, 0, 2, 9), sound);  // sector 46
    EXPECT_EQ(cell_colour(pixels, 79, 0, 9, 9), sound); // sector 719, the last of the file
    for (int cylinder : {0, 5, 44, 79}) {
        EXPECT_NE(cell_colour(pixels, cylinder, 1, 2, 9), crc) << "no second band";
        EXPECT_NE(cell_colour(pixels, cylinder, 1, 2, 9), sound) << "no second band";
    }
    EXPECT_EQ(swatch_colour(pixels, 0), sound);
    EXPECT_EQ(swatch_colour(pixels, 1), crc);
    EXPECT_EQ(swatch_colour(pixels, 2), white);
    fs::remove_all(folder);
}

// Names from the disk and the image's own name are XML text: markup characters and bytes that
// are no UTF-8 character cannot break the document (the renderer refuses a malformed one), and
// L's list on standard output stays as it was.
TEST(ErrorMapPictureNames, MarkupAndRawBytesKeepTheDocumentWellFormed) {
    fs::path folder = make_test_folder();
    std::string image = empty_file_system(9);
    // Two files in the root directory (sector 7): clusters 2 and 3 (sectors 14-15, 16-17).
    auto entry = [&image](int index, const std::string& name, int cluster) {
        size_t at = 7 * 512 + static_cast<size_t>(index) * 32;
        image.replace(at, 11, name);
        image[at + 11] = 0x20;
        image[at + 26] = static_cast<char>(cluster);
        image[at + 28] = 1;
    };
    entry(0, "\x05<&>    BIN", 2); // first byte E5h, kept as 05h in the entry
    entry(1, "\xC3\xA9T\xEF\xBF\xBF  TXT", 3);
    image.replace(512 + 3, 3, "\xFF\xFF\xFF"); // both chains end at once
    image.replace(512 * 4 + 3, 3, "\xFF\xFF\xFF");
    std::string list;
    Pixels pixels = run_and_render(folder, image, {{14, 0x04}, {16, 0x04}}, &list);
    EXPECT_EQ(list, "/\xE5<&>.BIN 14\n/\xC3\xA9T\xEF\xBF\xBF.TXT 16\n");
    EXPECT_EQ(cell_colour(pixels, 0, 1, 6, 9), crc); // sector 14
    std::string svg = read_file(folder / "map.svg");
    EXPECT_NE(svg.find(">/\\xE5&lt;&amp;&gt;.BIN 14</text>"), std::string::npos);
    EXPECT_NE(svg.find(">/\xC3\xA9T\\xEF\\xBF\\xBF.TXT 16</text>"), std::string::npos);
    fs::remove_all(folder);
}

// A picture that is refused or cannot be made: one message, status 1, nothing on standard
// output, the image, its error image and any file of the picture's name as they were.
struct RefusalCase {
    std::string title;
    std::string machine; // the machine description
    std::string picture; // L's second parameter
    std::string link;    // when set, the picture's name is made a symbolic link to it
    std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.title; }

class ErrorMapPictureRefusal : public InFolder<testing::TestWithParam<RefusalCase>> {};

TEST_P(ErrorMapPictureRefusal, OneMessageAndNothingWritten) {
    const RefusalCase& c = GetParam();
    std::string image = with_unreadable_mark(empty_file_system(9), 700, 4, no_data_pattern());
    std::string errors = error_image({{700, 0x04}});
    std::string disk = patterned_disk(9, 5);
    write_file(folder / "img.dsk", image);
    write_file(folder / "img.DDS", errors);
    write_file(folder / "a.dsk", disk);
    if (!c.link.empty()) {
        fs::create_symlink(c.link, folder / c.picture);
    }
    RunResult result = run_quillet({"L", "img.dsk", c.picture}, machine_in(folder, c.machine));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, expected_err(c.message));
    EXPECT_SAME_BYTES(read_file(folder / "img.dsk"), image);
    EXPECT_SAME_BYTES(read_file(folder / "img.DDS"), errors);
    EXPECT_SAME_BYTES(read_file(folder / "a.dsk"), disk);
}

const std::string unit_0_a = "[unit.0]\ndisk = \"a.dsk\"\n";
const std::string replaces_image = "The picture would replace the Virtual disk file.\n";
const std::string replaces_errors = "The picture would replace the ZARDO error image.\n";
// The file that cannot be made is named after the message, with the system's reason.
const std::string cant_create = "Can't create the picture file.\n";
const std::string no_folder = "quillet: no/such/map.svg: No such file or directory\n";

INSTANTIATE_TEST_SUITE_P(
    Refusals, ErrorMapPictureRefusal,
    testing::Values(
        RefusalCase{"the_image", "", "img.dsk", "", replaces_image},
        RefusalCase{"the_image_spelled_otherwise", "", "./img.dsk", "", replaces_image},
        RefusalCase{"a_link_to_the_image", "", "map.svg", "img.dsk", replaces_image},
        RefusalCase{"the_error_image", "", "img.DDS", "", replaces_errors},
        RefusalCase{"a_link_to_the_error_image", "", "map.svg", "img.DDS", replaces_errors},
        RefusalCase{"a_disk_of_the_machine", unit_0_a, "a.dsk", "",
                    "The output file is a disk of the machine.\n"},
        RefusalCase{"a_link_to_a_disk_of_the_machine", unit_0_a, "map.svg", "a.dsk",
                    "The output file is a disk of the machine.\n"},
        RefusalCase{"in_no_folder", "", "no/such/map.svg", "", cant_create + no_folder},
        // The maps for scripts (JSON, CSV) are refused as the picture is.
        RefusalCase{"a_json_link_to_the_image", "", "map.json", "img.dsk", replaces_image},
        RefusalCase{"a_csv_link_to_the_error_image", "", "map.CSV", "img.DDS", replaces_errors},
        RefusalCase{"a_json_link_to_a_disk_of_the_machine", unit_0_a, "map.json", "a.dsk",
                    "The output file is a disk of the machine.\n"},
        RefusalCase{"a_csv_in_no_folder", "", "no/such/map.csv", "",
                    cant_create + "quillet: no/such/map.csv: No such file or directory\n"},
        RefusalCase{"a_folder", "", ".", "", cant_create + "quillet: .: Is a directory\n"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.title; });

// An image that L refuses leaves no picture or map behind, and an existing one as it was.
TEST(ErrorMapPictureOutput, RefusedImageMakesNoPicture) {
    fs::path folder = make_test_folder();
    write_file(folder / "img.dsk", empty_file_system(9)); // no error image
    write_file(folder / "old.svg", "kept");
    write_file(folder / "old.json", "kept");
    for (const char* picture : {"new.svg", "old.svg", "new.json", "old.json", "new.csv"}) {
        RunResult result = run_quillet({"L", "img.dsk", picture}, machine_in(folder, ""));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, expected_err("No ZARDO error image for the Virtual disk file.\n"));
    }
    for (const char* picture : {"new.svg", "new.json", "new.csv"}) {
        EXPECT_FALSE(fs::exists(folder / picture)) << picture;
    }
    EXPECT_EQ(read_file(folder / "old.svg"), "kept");
    EXPECT_EQ(read_file(folder / "old.json"), "kept");
    fs::remove_all(folder);
}

// A picture whose write fails (a full device) ends with one line and status 1, after the list.
TEST(ErrorMapPictureOutput, WriteThatFailsIsOneLineAndStatusOne) {
    fs::path folder = make_test_folder();
    write_file(folder / "img.dsk",
               with_unreadable_mark(empty_file_system(9), 700, 4, no_data_pattern()));
    write_file(folder / "img.DDS", error_image({{700, 0x04}}));
    std::string full = full_device_in(folder);
    RunResult result = run_quillet({"L", "img.dsk", full}, machine_in(folder, ""));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "(unused) 700\n");
    EXPECT_EQ(result.err, expected_err("Can't write the picture file.\n"));
    fs::remove_all(folder);
}

} // namespace
