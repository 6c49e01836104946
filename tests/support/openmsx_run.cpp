#include "tests/support/openmsx_run.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

// A free machine of Debian's cbios package: openMSX needs one to start, and its console's disk
// tools need no disk ROM.
const std::string machine = "C-BIOS_MSX2";
const fs::path machine_file = "/usr/share/openmsx/machines/" + machine + ".xml";

// The openmsx program on the PATH, or "" when there is none.
fs::path openmsx_program() {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        fs::path candidate = fs::path(folder) / "openmsx";
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

std::string openmsx_missing() {
    if (openmsx_program().empty()) {
        return "openMSX is not installed (Debian package openmsx)";
    }
    if (!fs::exists(machine_file)) {
        return "openMSX has no " + machine + " machine to start (Debian package cbios)";
    }
    return "";
}

std::string tcl_word(const fs::path& path) {
    std::string text = path.string();
    EXPECT_EQ(text.find_first_of("{}\\"), std::string::npos) << "cannot brace " << text;
    return "{" + text + "}";
}

std::string attach_image(const fs::path& image, const std::string& msx_folder) {
    std::string commands = "virtual_drive " + tcl_word(image) + "\n";
    if (!msx_folder.empty()) {
        commands += "diskmanipulator chdir virtual_drive " + tcl_word(msx_folder) + "\n";
    }
    return commands;
}

OpenMsxReply run_openmsx(const fs::path& folder, const std::string& commands) {
    fs::path home = folder / "openmsx";
    fs::create_directories(home);
    fs::path body = home / "commands.tcl";
    fs::path reply = home / "reply.txt";
    fs::path script = home / "run.tcl";
    write_file(body, commands);
    // The commands run from their own file inside catch: whatever they do, even a line that
    // does not parse, the script goes on to write the reply and exit. An error outside a catch
    // would leave openMSX running, waiting for the console.
    write_file(script, "set reply [open " + tcl_word(reply) +
                           " w]\n"
                           "fconfigure $reply -translation binary\n"
                           "set failed [catch {source " +
                           tcl_word(body) +
                           "} result]\n"
                           "puts -nonewline $reply $result\n"
                           "close $reply\n"
                           "exit [expr {$failed ? 2 : 0}]\n");

    RunOptions options;
    options.folder = home;
    options.program = openmsx_program();
    // Its settings and the machine's saved memory go to the test's folder, not the user's; SDL's
    // dummy drivers stand in for the window and the sound card.
    options.env = {
        {"HOME", home.string()}, {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
    RunResult run = run_quillet({"-machine", machine, "-script", script.string()}, options);

    OpenMsxReply result;
    result.status = run.status;
    result.result = read_file(reply);
    result.log = run.out + run.err;
    return result;
}

std::vector<MsxListed> msx_listing(const std::string& listing) {
    // Each entry: the name padded to 13 characters, 5 attribute flags, two spaces, a number.
    constexpr size_t name_width = 13;
    constexpr size_t flags_width = 5;
    std::vector<MsxListed> entries;
    size_t at = 0;
    while (at < listing.size()) {
        if (listing[at] == '\n') {
            ++at;
            continue;
        }
        if (at + name_width + flags_width + 2 > listing.size() ||
            listing.compare(at + name_width + flags_width, 2, "  ") != 0) {
            ADD_FAILURE() << "openMSX's listing does not parse at offset " << at << ":\n"
                          << listing;
            return entries;
        }
        std::string name = listing.substr(at, name_width);
        name.erase(name.find_last_not_of(' ') + 1);
        entries.push_back({upper(name), listing[at + name_width] == 'd'});
        at += name_width + flags_width + 2;
        while (at < listing.size() && std::isdigit(static_cast<unsigned char>(listing[at]))) {
            ++at;
        }
    }
    return entries;
}

std::map<std::string, std::string> files_under(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[upper(fs::relative(entry.path(), root).generic_string())] =
                read_file(entry.path());
        }
    }
    return files;
}
