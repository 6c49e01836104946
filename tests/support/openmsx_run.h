#pragma once
// openMSX, Debian's MSX emulator, as a client of the images the program writes. Its console's
// disk tools (virtual_drive, diskmanipulator) run on a test's image in a headless openMSX: no
// window, no sound, no emulated time (the machine never starts), and a script that ends the
// program on every path, so a run waits for nothing but openMSX itself.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Why openMSX cannot run here, for GTEST_SKIP(): no openmsx program, or no free C-BIOS machine
// for it to start; "" when it can.
std::string openmsx_missing();

struct OpenMsxReply {
    // 0: every command ran; 2: a command failed (result is its message); anything else: openMSX
    // itself failed or hung (log says why), 128 + the signal when killed.
    int status = -1;
    std::string result; // the last command's result, or the failed command's error message
    std::string log;    // openMSX's standard output and error
};

// Runs Tcl commands in openMSX's console with folder/openmsx as its home and working folder,
// then ends it; a run that has not ended within the time limit of run_program.h is killed and
// fails the test. The commands are read from a file of their own, so that even a script that
// does not parse comes back as status 2.
OpenMsxReply run_openmsx(const std::filesystem::path& folder, const std::string& commands);

// A path as one Tcl word (in braces).
std::string tcl_word(const std::filesystem::path& path);

// The console commands that put an image in openMSX's virtual drive, the drive that needs no
// disk ROM, and make `msx_folder` ("" for the root) the folder the next commands work in.
std::string attach_image(const std::filesystem::path& image, const std::string& msx_folder = "");

struct MsxListed {
    std::string name; // as on the MSX disk: upper case, "NAME.EXT"
    bool folder = false;
    bool operator==(const MsxListed&) const = default;
};

// The entries of a `diskmanipulator dir` listing, in its order. openMSX shows names in lower case
// (the host form of its export); they come back in upper case, as an MSX lists them. 18.0 writes
// no line break between entries and a size column that is not the byte count (an 11-byte file
// shows 11264), so sizes are left to the exported files; a listing that does not parse fails the
// test. Entry names must not begin with a digit, which would run into the size before them.
std::vector<MsxListed> msx_listing(const std::string& listing);

// The files under a host folder (what `diskmanipulator export` wrote), by their path relative to
// it in upper case ("BASIC/HELLO.BAS"), with their bytes.
std::map<std::string, std::string> files_under(const std::filesystem::path& root);
