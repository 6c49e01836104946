// The README on the example machine: its main job, `quillet V A: game.dsk`, and then every
// example command of its shell blocks, in order, from the top of a fresh clone.

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/blackbox_machine.h"
#include "tests/support/folder_test.h"
#include "tests/support/interactive_run.h"
#include "tests/support/run_program.h"
#include "tests/support/same_bytes.h"

namespace {

namespace fs = std::filesystem;

class ExampleMachine : public InFolder<> {
  protected:
    // What scripts/example.sh leaves in a clone apart from the build: the example machine with
    // the disk and base boot sector file that the project's generator writes beside it.
    void make_example_machine() {
        fs::create_directories(folder / "examples");
        fs::copy_file(QUILLET_EXAMPLE_MACHINE, folder / "examples" / "machine.toml");
        std::string make = std::string(QUILLET_MAKE_EXAMPLE_DISK) + " " +
                           (folder / "examples" / "msx_disk.dsk").string() + " 2>&1";
        ASSERT_EQ(std::system(make.c_str()), 0);
    }
};

TEST_F(ExampleMachine, VCopiesTheExampleDiskIntoGameDsk) {
    make_example_machine();
    std::string disk = read_file(folder / "examples" / "msx_disk.dsk");
    ASSERT_EQ(disk.size(), disk_bytes_9);
    // The base boot sector file beside the disk is the disk's own boot sector.
    EXPECT_SAME_BYTES(read_file(folder / "examples" / "default.bsc"), disk.substr(0, 512));

    RunOptions options;
    options.folder = folder;
    options.env["QUILLET_MACHINE"] = "examples/machine.toml";
    RunResult result = run_quillet({"V", "A:", "game.dsk"}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, expected_err("Copying Virturl disk file from real disk...\n"));
    EXPECT_SAME_BYTES(read_file(folder / "game.dsk"), disk);
}

// The lines of the README's ```sh blocks, comments and surrounding blanks taken off.
std::vector<std::string> readme_shell_lines() {
    std::istringstream readme(read_file(QUILLET_README));
    std::vector<std::string> lines;
    bool in_block = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("```", 0) == 0) {
            in_block = !in_block && line == "```sh";
            continue;
        }
        if (!in_block) {
            continue;
        }
        size_t comment = line.find(" #");
        if (comment != std::string::npos) {
            line.erase(comment);
        }
        line.erase(line.find_last_not_of(' ') + 1);
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// Every line is run as the README says, with the program on the PATH and the example machine
// chosen; each must end with status 0. The lines that set up the clone (the scripts, the
// installation) are what this test and the installation test stand in for.
TEST_F(ExampleMachine, EveryReadmeExampleWorksAsWritten) {
    make_example_machine();
    RunOptions options;
    options.folder = folder;
    options.env["QUILLET_MACHINE"] = "examples/machine.toml";
    PromptAnswers answers;
    answers.prompt = "Insert next disk and hit a key when ready.";
    answers.keys = 10;

    std::vector<std::string> lines = readme_shell_lines();
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        if (line.rfind("bash scripts/", 0) == 0 || line.rfind("cmake --install", 0) == 0) {
            continue;
        }
        std::vector<std::string> words = words_of(line);
        if (words[0] == "quillet") {
            words.erase(words.begin());
            RunResult result = run_quillet_answering(words, options, answers);
            EXPECT_EQ(result.status, 0) << line << "\n" << result.err;
            EXPECT_EQ(result.err.find("Can't"), std::string::npos) << line << "\n" << result.err;
        } else {
            std::string command = "cd '" + folder.string() + "' && " + line;
            EXPECT_EQ(std::system(command.c_str()), 0) << line;
        }
    }
    // The results of a few of them, as the README describes them.
    EXPECT_EQ(file_size_or_missing(folder / "set.dsk"), 3 * static_cast<long>(disk_bytes_9));
    EXPECT_EQ(file_size_or_missing(folder / "blank.dsk"), 327680);
    EXPECT_EQ(file_size_or_missing(folder / "game.DDS"), 1440);
    EXPECT_EQ(file_size_or_missing(folder / "msxdos2.bsc"), 512);
}

} // namespace
