// L's error image as data for scripts, read by real clients: `quillet L img.dsk map.json` writes
// a JSON document that Python's json module parses and jsonschema validates against
// docs/error_map.schema.json, `quillet L img.dsk map.csv` CSV text that Python's csv module
// parses (tests/support/read_error_map.py prints what each reader got). Each marked sector's
// place, byte, meaning (as the README's table of error codes gives it) and names (as L's list
// names them) must come back; the list on standard output stays as it is without the map.

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/bios_copy_fixtures.h"
#include "tests/support/blackbox_machine.h"
#include "tests/support/example_machine.h"
#include "tests/support/folder_test.h"
#include "tests/support/run_program.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

const std::string other_byte_meaning = "another byte, no error code";

// What read_error_map.py read from the map named `name` in folder (json or csv by its
// extension), as its plain lines; the reader's status and its reason on failure.
ToolResult read_map(const fs::path& folder, const std::string& name) {
    std::string form = name.size() > 5 && name.substr(name.size() - 5) == ".json" ? "json" : "csv";
    return run_tool(folder, std::string("python3 ") + QUILLET_READ_ERROR_MAP + " " + form + " '" +
                                name + "' " + QUILLET_ERROR_MAP_SCHEMA);
}

// The README's table of error codes, by byte: "(00h write protected, 02h not ready, ...)" after
// "the error code" where the README describes the error image.
std::map<int, std::string> readme_meanings() {
    std::string text = std::regex_replace(read_file(QUILLET_README), std::regex("\\s+"), " ");
    size_t start = text.find("0Fh for a sound sector, else the error code (");
    EXPECT_NE(start, std::string::npos);
    start = text.find('(', start) + 1;
    std::string table = text.substr(start, text.find(')', start) - start);
    std::map<int, std::string> meanings;
    std::regex item("([0-9A-F]{2})h ([^,]+)");
    for (auto it = std::sregex_iterator(table.begin(), table.end(), item);
         it != std::sregex_iterator(); ++it) {
        meanings[std::stoi((*it)[1], nullptr, 16)] = (*it)[2];
    }
    EXPECT_EQ(meanings.size(), 7u) << table;
    return meanings;
}

std::string meaning_of(int byte) {
    static const std::map<int, std::string> meanings = readme_meanings();
    auto found = meanings.find(byte);
    return found == meanings.end() ? other_byte_meaning : found->second;
}

// L's list as the names that hold each sector: a line is a name, then its sectors' numbers.
std::map<int, std::vector<std::string>> names_by_sector(const std::string& list) {
    std::map<int, std::vector<std::string>> names;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        std::vector<int> numbers;
        size_t end = line.size();
        for (size_t space = line.rfind(' '); space != std::string::npos;
             space = line.rfind(' ', end - 1)) {
            std::string word = line.substr(space + 1, end - space - 1);
            if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos) {
                break;
            }
            numbers.push_back(std::stoi(word));
            end = space;
        }
        for (int number : numbers) {
            names[number].push_back(line.substr(0, end));
        }
    }
    return names;
}

// One sector as the reader prints it.
struct Row {
    int number;
    std::string place; // "cylinder\thead\tsector", or "-\t-\t-" past the format's grid
    int byte;
    std::vector<std::string> names;
};

std::string place(int cylinder, int head, int sector) {
    return std::to_string(cylinder) + "\t" + std::to_string(head) + "\t" + std::to_string(sector);
}

// The disk sector number of sector (1 on) of head on cylinder, as the README numbers them.
int number_of(int cylinder, int head, int sector, int spt) {
    return (cylinder * 2 + head) * spt + sector - 1;
}

std::string expected_rows(const std::vector<Row>& rows) {
    std::string text;
    for (const Row& row : rows) {
        text += std::to_string(row.number) + "\t" + row.place + "\t" + std::to_string(row.byte) +
                "\t" + meaning_of(row.byte);
        for (const std::string& name : row.names) {
            text += "\t" + name;
        }
        text += "\n";
    }
    return text;
}

std::string json_header(const std::string& image, int spt) {
    return "image\t" + image + "\nformat\t2DD " + std::to_string(spt) + " sector\n";
}

const std::vector<std::string> map_names = {"map.json", "map.csv"};

// The README's worn disk of the example machine (drive B): copied with V through the PC-98
// DISK-BIOS, its five bad sectors come back from both maps at the places the machine's
// description gives their faults, with the bytes of the error image V wrote and the names of
// L's list; L's list itself is the same with a map or without.
TEST(ErrorMapData, WornExampleDiskAsL_ListsIt) {
    fs::path folder = make_test_folder();
    make_example_machine(folder);
    RunOptions options = on_example_machine(folder);
    RunResult copy = run_quillet({"V", "B:", "worn.dsk", "/98"}, options);
    ASSERT_EQ(copy.status, 0) << copy.err;
    RunResult listed = run_quillet({"L", "worn.dsk"}, options);
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::string errors = read_file(folder / "worn.DDS");
    ASSERT_EQ(errors.size(), sectors_on_disk);

    // examples/machine.toml: the faults of unit 1, by cylinder, head and sector.
    std::map<int, std::vector<std::string>> names = names_by_sector(listed.out);
    std::vector<Row> rows;
    for (const auto& [cylinder, head, sector] : std::vector<std::tuple<int, int, int>>{
             {0, 0, 4}, {1, 0, 2}, {1, 0, 5}, {1, 0, 6}, {43, 1, 5}}) {
        int number = number_of(cylinder, head, sector, 8);
        rows.push_back({number, place(cylinder, head, sector),
                        static_cast<unsigned char>(errors[static_cast<size_t>(number)]),
                        names[number]});
    }
    ASSERT_EQ(rows[0].number, 3);
    ASSERT_EQ(rows[4].number, 700);
    EXPECT_EQ(meaning_of(rows[0].byte), "CRC error");        // error = "crc"
    EXPECT_EQ(meaning_of(rows[2].byte), "sector not found"); // error = "missing"
    EXPECT_EQ(rows[3].names, std::vector<std::string>{"/SQUARES.CSV"});

    for (const std::string& map : map_names) {
        RunResult run = run_quillet({"L", "worn.dsk", map}, options);
        EXPECT_EQ(run.status, 0) << map << "\n" << run.err;
        EXPECT_EQ(run.out, listed.out) << map;
        EXPECT_EQ(run.err, expected_err("")) << map;
        ToolResult read = read_map(folder, map);
        EXPECT_EQ(read.status, 0) << map << "\n" << read.output;
        std::string header = map == "map.json" ? json_header("worn.dsk", 8) : "";
        EXPECT_EQ(read.output, header + expected_rows(rows)) << map;
    }
    fs::remove_all(folder);
}

// Puts a root directory entry (sector 7 of a 9-sector disk) of a one-byte file in cluster.
void put_root_entry(std::string& image, int index, const std::string& name, int cluster) {
    size_t at = 7 * 512 + static_cast<size_t>(index) * 32;
    image.replace(at, 11, name);
    image[at + 11] = 0x20;
    image[at + 26] = static_cast<char>(cluster);
    image[at + 28] = 1;
}

struct MapCase {
    std::string title;
    int spt;
    std::vector<Row> rows; // the marked sectors, in order, with their expected names
    bool with_files;       // the root directory holds the files of names_image
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.title; }

// A 9-sector image whose root holds a name with a comma and quotes in cluster 2 (sectors 14 and
// 15), one whose first byte is E5h (kept as 05h in the entry) in cluster 3, and two files that
// share cluster 4.
std::string names_image() {
    std::string image = empty_file_system(9);
    put_root_entry(image, 0, "A,\"B\"   TXT", 2);
    put_root_entry(image, 1, "\x05X      BIN", 3);
    put_root_entry(image, 2, "ONE     TXT", 4);
    put_root_entry(image, 3, "TWO     TXT", 4);
    // FAT entries 2, 3 and 4 end their chains; both copies of the FAT (sectors 1 and 4).
    for (size_t fat : {512u, 4 * 512u}) {
        image.replace(fat + 3, 3, "\xFF\xFF\xFF");
        image.replace(fat + 6, 2, "\xFF\x0F");
    }
    return image;
}

class ErrorMapDataCases : public InFolder<testing::TestWithParam<MapCase>> {};

// Each marked sector comes back from both maps, in order, with its place, byte and meaning and
// the names that hold it; a map file of that name that was longer is replaced whole.
TEST_P(ErrorMapDataCases, EveryMarkedSectorComesBackFromBothReaders) {
    const MapCase& c = GetParam();
    std::string image = c.with_files ? names_image() : empty_file_system(c.spt);
    std::map<int, uint8_t> bytes;
    for (const Row& row : c.rows) {
        bytes[row.number] = static_cast<uint8_t>(row.byte);
        if (static_cast<size_t>(row.number) * 512 < image.size()) {
            image = with_unreadable_mark(image, static_cast<size_t>(row.number),
                                         static_cast<uint8_t>(row.byte), no_data_pattern());
        }
    }
    write_file(folder / "img.dsk", image);
    write_file(folder / "img.DDS", error_image(bytes));
    RunResult listed = run_quillet({"L", "img.dsk"}, machine_in(folder, ""));
    ASSERT_EQ(listed.status, 0) << listed.err;
    for (const std::string& map : map_names) {
        write_file(folder / map, std::string(1 << 20, 'x'));
        RunResult run = run_quillet({"L", "img.dsk", map}, machine_in(folder, ""));
        EXPECT_EQ(run.status, 0) << map << "\n" << run.err;
        EXPECT_EQ(run.out, listed.out) << map;
        ToolResult read = read_map(folder, map);
        EXPECT_EQ(read.status, 0) << map << "\n" << read.output;
        std::string header = map == "map.json" ? json_header("img.dsk", c.spt) : "";
        EXPECT_EQ(read.output, header + expected_rows(c.rows)) << map;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Images, ErrorMapDataCases,
    testing::Values(
        MapCase{"sound", 9, {}, false},
        MapCase{"every_code_and_another_byte",
                9,
                {{number_of(30, 0, 3, 9), place(30, 0, 3), 0x00, {"(unused)"}},
                 {number_of(31, 0, 3, 9), place(31, 0, 3), 0x02, {"(unused)"}},
                 {number_of(32, 0, 3, 9), place(32, 0, 3), 0x04, {"(unused)"}},
                 {number_of(33, 0, 3, 9), place(33, 0, 3), 0x06, {"(unused)"}},
                 {number_of(34, 0, 3, 9), place(34, 0, 3), 0x08, {"(unused)"}},
                 {number_of(35, 0, 3, 9), place(35, 0, 3), 0x0A, {"(unused)"}},
                 {number_of(36, 1, 9, 9), place(36, 1, 9), 0x0C, {"(unused)"}},
                 {number_of(79, 1, 9, 9), place(79, 1, 9), 0x55, {"(unused)"}}},
                false},
        // Sector 1279 is the 8-sector disk's last; entries 1280 on lie past its grid.
        MapCase{"eight_sectors_and_past_the_grid",
                8,
                {{number_of(0, 0, 2, 8), place(0, 0, 2), 0x04, {"(FAT1)"}},
                 {number_of(79, 1, 8, 8), place(79, 1, 8), 0x06, {"(unused)"}},
                 {1300, "-\t-\t-", 0x08, {"(outside)"}}},
                false},
        // A CSV reader must take the comma and quotes inside one field and the two names of
        // the shared sector as one field; the raw E5h byte comes back as the text \xE5.
        MapCase{"names_quoted_escaped_and_shared",
                9,
                {{13, place(0, 1, 5), 0x04, {"(root)"}},
                 {14, place(0, 1, 6), 0x04, {"/A,\"B\".TXT"}},
                 {16, place(0, 1, 8), 0x08, {"/\\xE5X.BIN"}},
                 {19, place(1, 0, 2), 0x04, {"/ONE.TXT", "/TWO.TXT"}}},
                true}),
    [](const testing::TestParamInfo<MapCase>& info) { return info.param.title; });

// A map whose write fails (a full device) ends with one line and status 1, after the list.
TEST(ErrorMapDataOutput, WriteThatFailsIsOneLineAndStatusOne) {
    fs::path folder = make_test_folder();
    write_file(folder / "img.dsk",
               with_unreadable_mark(empty_file_system(9), 700, 4, no_data_pattern()));
    write_file(folder / "img.DDS", error_image({{700, 0x04}}));
    for (const std::string& map : map_names) {
        fs::create_symlink("/dev/full", folder / map);
        RunResult result = run_quillet({"L", "img.dsk", map}, machine_in(folder, ""));
        EXPECT_EQ(result.status, 1) << map;
        EXPECT_EQ(result.out, "(unused) 700\n") << map;
        EXPECT_EQ(result.err, expected_err("Can't write the picture file.\n")) << map;
    }
    fs::remove_all(folder);
}

// The extension picks the form in any case; any other name still gets the SVG picture.
TEST(ErrorMapDataOutput, ExtensionPicksTheFormInAnyCase) {
    fs::path folder = make_test_folder();
    write_file(folder / "img.dsk",
               with_unreadable_mark(empty_file_system(9), 700, 4, no_data_pattern()));
    write_file(folder / "img.DDS", error_image({{700, 0x04}}));
    std::string row = expected_rows({{700, place(38, 1, 8), 0x04, {"(unused)"}}});
    for (const auto& [map, read_as, header] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"MAP.JSON", "m.json", json_header("img.dsk", 9)},
             {"Map.Csv", "m.csv", ""},
             {"map.json.svg", "", ""},
             {"map", "", ""}}) {
        RunResult result = run_quillet({"L", "img.dsk", map}, machine_in(folder, ""));
        EXPECT_EQ(result.status, 0) << map << "\n" << result.err;
        if (read_as.empty()) {
            EXPECT_EQ(read_file(folder / map).rfind("<?xml", 0), 0u) << map;
            continue;
        }
        fs::rename(folder / map, folder / read_as);
        ToolResult read = read_map(folder, read_as);
        EXPECT_EQ(read.status, 0) << map << "\n" << read.output;
        EXPECT_EQ(read.output, header + row) << map;
    }
    fs::remove_all(folder);
}

} // namespace
