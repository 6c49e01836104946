// The README on the example machine: its main job, `quillet V A: game.dsk`, then every example
// command of its shell blocks, in order, from the top of a fresh clone, with the output it shows;
// and the base boot sector files of the example machine, one for each format of a new image.

#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/blackbox_machine.h"
#include "tests/support/example_machine.h"
#include "tests/support/folder_test.h"
#include "tests/support/interactive_run.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

// BASIC/HELLO.BAS, a file of both example disks.
const std::string hello_bas = "10 PRINT \"HELLO FROM QUILLET\"\r\n20 GOTO 10\r\n";

using ExampleMachine = InFolder<>;

TEST_F(ExampleMachine, VCopiesTheExampleDiskIntoGameDsk) {
    make_example_machine(folder);
    std::string disk = read_file(folder / "examples" / "msx_disk.dsk");
    ASSERT_EQ(disk.size(), disk_bytes_9);
    // The base boot sector file beside the disk is the disk's own boot sector.
    EXPECT_SAME_BYTES(read_file(folder / "examples" / "default.bsc"), disk.substr(0, 512));

    RunResult result = run_quillet({"V", "A:", "game.dsk"}, on_example_machine(folder));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, expected_err("Copying Virturl disk file from real disk...\n"));
    EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), disk);
}

// A copy through a disk BIOS of drive B's worn disk, then a plain V of drive A's sound disk into
// the same file: the worn disk's error image goes at the second copy's first write, so L finds
// no error image to list damage from, and a rescue pass none to read sectors by.
TEST_F(ExampleMachine, PlainVOverAWornCopyLeavesNoErrorImageOfTheWornDisk) {
    make_example_machine(folder);
    RunOptions options = on_example_machine(folder);
    RunResult worn = run_quillet({"V", "B:", "x.dsk", "/98"}, options);
    ASSERT_EQ(worn.status, 0) << worn.err;
    ASSERT_TRUE(fs::exists(folder / "x.DDS"));
    ASSERT_NE(run_quillet({"L", "x.dsk"}, options).out, "");

    RunResult sound = run_quillet({"V", "A:", "x.dsk"}, options);
    EXPECT_EQ(sound.status, 0) << sound.err;
    EXPECT_SAME_BYTES(read_file(folder / "x.dsk"), read_file(folder / "examples" / "msx_disk.dsk"));
    EXPECT_FALSE(fs::exists(folder / "x.DDS"));

    RunResult listed = run_quillet({"L", "x.dsk"}, options);
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(listed.out, "");
    EXPECT_EQ(listed.err, expected_err("No ZARDO error image for the Virtual disk file.\n"));
    RunResult rescue = run_quillet({"V", "A:", "x.dsk", "/98", "/U"}, options);
    EXPECT_EQ(rescue.status, 1);
    EXPECT_SAME_BYTES(read_file(folder / "x.dsk"), read_file(folder / "examples" / "msx_disk.dsk"));
}

// The example files are file systems that mtools reads: the disks, and each base boot sector
// file made into an empty image of its own format by N (and drive B's boot sector by M).
struct NewImageCase {
    std::vector<std::string> args;
    long image_bytes;
};

void PrintTo(const NewImageCase& c, std::ostream* os) {
    for (const std::string& arg : c.args) {
        *os << arg << ' ';
    }
}

class ExampleNewImage : public InFolder<testing::TestWithParam<NewImageCase>> {};

TEST_P(ExampleNewImage, IsAnEmptyFileSystemThatMtoolsReads) {
    const NewImageCase& c = GetParam();
    make_example_machine(folder);
    RunResult made = run_quillet(c.args, on_example_machine(folder));
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_EQ(file_size_or_missing(folder / "new.dsk"), c.image_bytes);

    ToolResult listing = run_tool(folder, "mdir -i new.dsk ::");
    EXPECT_EQ(listing.status, 0) << listing.output;
    EXPECT_NE(listing.output.find("No files"), std::string::npos) << listing.output;
    write_file(folder / "NOTE.TXT", "kept\r\n");
    ToolResult put =
        run_tool(folder, "mcopy -i new.dsk NOTE.TXT :: && mtype -i new.dsk ::NOTE.TXT");
    EXPECT_EQ(put.status, 0) << put.output;
    EXPECT_EQ(put.output, "kept\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ExampleNewImage,
    testing::Values(NewImageCase{{"N", "examples/default.bsc", "new.dsk"}, 737280},
                    NewImageCase{{"N", "examples/2dd8.bsc", "new.dsk", "/M28"}, 655360},
                    NewImageCase{{"N", "examples/1dd9.bsc", "new.dsk", "/M19"}, 368640},
                    NewImageCase{{"N", "examples/1dd8.bsc", "new.dsk", "/M18"}, 327680},
                    NewImageCase{{"M", "B:", "new.dsk", "/M28"}, 655360}),
    [](const testing::TestParamInfo<NewImageCase>& info) {
        return info.param.args[0] + "_" +
               (info.param.args.size() > 3 ? info.param.args[3].substr(1) : "M29");
    });

TEST_F(ExampleMachine, DisksAreFileSystemsThatMtoolsReads) {
    make_example_machine(folder);
    for (const char* disk : {"msx_disk.dsk", "msx_disk_8.dsk"}) {
        ToolResult hello =
            run_tool(folder, std::string("mtype -i examples/") + disk + " ::/BASIC/HELLO.BAS");
        EXPECT_EQ(hello.status, 0) << disk << "\n" << hello.output;
        EXPECT_EQ(hello.output, hello_bas) << disk;
    }
}

// The README as its fenced blocks: each block's kind (the word after the opening ```, empty for
// a plain block) and lines; the lines of ```sh blocks with comments and surrounding blanks taken
// off, empty ones dropped. `prose` is the text outside the blocks, lines joined by blanks.
struct ReadmeBlock {
    std::string kind;
    std::vector<std::string> lines;
};

struct Readme {
    std::vector<ReadmeBlock> blocks;
    std::string prose;
};

Readme read_readme() {
    std::istringstream text(read_file(QUILLET_README));
    Readme readme;
    bool in_block = false;
    for (std::string line; std::getline(text, line);) {
        if (line.rfind("```", 0) == 0) {
            in_block = !in_block;
            if (in_block) {
                readme.blocks.push_back({line.substr(3), {}});
            }
            continue;
        }
        if (!in_block) {
            readme.prose += line + " ";
            continue;
        }
        ReadmeBlock& block = readme.blocks.back();
        if (block.kind == "sh") {
            size_t comment = line.find(" #");
            if (comment != std::string::npos) {
                line.erase(comment);
            }
            line.erase(line.find_last_not_of(' ') + 1);
            if (line.empty()) {
                continue;
            }
        }
        block.lines.push_back(line);
    }
    return readme;
}

// The code spans of the prose that run an mtools command on an image file (not a device).
std::vector<std::string> mtools_spans(const std::string& prose) {
    std::vector<std::string> commands;
    for (size_t open = prose.find('`'); open != std::string::npos;) {
        size_t close = prose.find('`', open + 1);
        if (close == std::string::npos) {
            break;
        }
        std::string span = prose.substr(open + 1, close - open - 1);
        for (const char* tool : {"mcopy -i ", "mdir -i ", "mtype -i "}) {
            std::string start(tool);
            if (span.rfind(start, 0) == 0 && span.compare(start.size(), 1, "/") != 0) {
                commands.push_back(span);
            }
        }
        open = prose.find('`', close + 1);
    }
    return commands;
}

std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

std::string joined_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

bool is_image_size(uintmax_t bytes) {
    return bytes == 737280 || bytes == 655360 || bytes == 368640 || bytes == 327680;
}

// Every line is run as the README says, with the program on the PATH and the example machine
// chosen; each must end with status 0. A plain block right after a shell block shows what the
// block's last quillet command writes on standard output, exactly. The lines that set up the
// clone (the scripts, the installation and its removal) are what this test and the installation
// tests stand in for. Then the mtools commands of the prose run on what the examples left, and
// mtools reads every single-disk image they made.
TEST_F(ExampleMachine, EveryReadmeExampleWorksAsWritten) {
    make_example_machine(folder);
    RunOptions options = on_example_machine(folder);
    PromptAnswers answers;
    answers.prompt = "Insert next disk and hit a key when ready.";
    answers.keys = 10;

    Readme readme = read_readme();
    int shell_lines = 0;
    for (size_t b = 0; b < readme.blocks.size(); ++b) {
        const ReadmeBlock& block = readme.blocks[b];
        if (block.kind != "sh") {
            continue;
        }
        const std::string* last_quillet = nullptr;
        std::string last_out;
        for (const std::string& line : block.lines) {
            ++shell_lines;
            if (line.rfind("bash scripts/", 0) == 0 || line.rfind("cmake --", 0) == 0) {
                continue;
            }
            std::vector<std::string> words = words_of(line);
            if (words[0] == "quillet") {
                words.erase(words.begin());
                RunResult result = run_quillet_answering(words, options, answers);
                EXPECT_EQ(result.status, 0) << line << "\n" << result.err;
                EXPECT_EQ(result.err.find("Can't"), std::string::npos) << line << "\n"
                                                                       << result.err;
                last_quillet = &line;
                last_out = result.out;
            } else {
                ToolResult result = run_tool(folder, line);
                EXPECT_EQ(result.status, 0) << line << "\n" << result.output;
            }
        }
        if (last_quillet != nullptr && b + 1 < readme.blocks.size() &&
            readme.blocks[b + 1].kind.empty()) {
            EXPECT_EQ(last_out, joined_lines(readme.blocks[b + 1].lines)) << *last_quillet;
        }
    }
    ASSERT_GT(shell_lines, 0);

    for (const std::string& command : mtools_spans(readme.prose)) {
        ToolResult result = run_tool(folder, command);
        EXPECT_EQ(result.status, 0) << command << "\n" << result.output;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() && is_image_size(entry.file_size())) {
            std::string name = entry.path().filename().string();
            ToolResult listing = run_tool(folder, "mdir -i '" + name + "' ::");
            EXPECT_EQ(listing.status, 0) << name << "\n" << listing.output;
        }
    }

    // The results of a few of them, as the README describes them.
    EXPECT_EQ(file_size_or_missing(folder / "set.dsk"), 3 * static_cast<long>(disk_bytes_9));
    EXPECT_EQ(file_size_or_missing(folder / "small.dsk"), 327680);
    EXPECT_EQ(file_size_or_missing(folder / "game.DDS"), 1440);
    EXPECT_EQ(file_size_or_missing(folder / "worn.DDS"), 1440);
    EXPECT_EQ(file_size_or_missing(folder / "msxdos2.bsc"), 512);
    // L's mcopy example: the hurt file's own bytes are whole, its bad sector is past its end.
    EXPECT_SAME_BYTES(read_file(folder / "HELLO.BAS"), hello_bas);
}

} // namespace
