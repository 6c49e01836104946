#include "shell/path_hint.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// True for an option argument that is meant as a path. An option such as /M28 lies in the root
// folder, which is why a folder holding the name must be more than the root.
bool names_a_path(const char* argument) {
    std::error_code error;
    fs::path path(argument);
    if (fs::exists(path, error)) {
        return true;
    }
    fs::path folder = path.parent_path();
    return folder != path.root_path() && fs::is_directory(folder, error);
}

// The argument as a path relative to the working folder, beginning with "./" or "../" so that
// it cannot be taken for anything but a path.
std::string relative_form(const char* argument) {
    std::error_code error;
    fs::path here = fs::current_path(error);
    if (error) {
        return argument;
    }
    std::string relative = fs::path(argument).lexically_relative(here).string();
    if (relative.empty() || relative == ".") {
        return ".";
    }
    return relative.rfind("..", 0) == 0 ? relative : "./" + relative;
}

} // namespace

void print_path_hint(char** argv) {
    int first_option = 1;
    while (argv[first_option] != nullptr && argv[first_option][0] != '/') {
        ++first_option;
    }
    std::string command = "quillet";
    bool any_path = false;
    for (int i = 1; argv[i] != nullptr; ++i) {
        bool path = i >= first_option && names_a_path(argv[i]);
        any_path = any_path || path;
        command += " " + (path ? relative_form(argv[i]) : std::string(argv[i]));
    }
    if (any_path) {
        std::fprintf(stderr,
                     "An argument beginning with \"/\" starts the options; give files by a "
                     "relative path: %s\n",
                     command.c_str());
    }
}
