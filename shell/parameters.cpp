#include "shell/parameters.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "shell/options.h"

namespace fs = std::filesystem;

namespace {

// The parameters taken so far, while the line is split (before its null pointer).
int parameter_count(const CommandLine& line) {
    return static_cast<int>(line.parameters.size()) - 1;
}

char command_letter(const char* command) {
    char c = command[0];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when argv[index] stands where the command takes a file and is meant as one. B takes a
// file as P1 only when a drive follows as P2; a drive never begins with "/".
bool path_where_a_file_belongs(int argc, char** argv, int index, const CommandLine& line) {
    int place = parameter_count(line) + 1;
    if (place < 2) {
        return false;
    }
    int parameters = place;
    if (command_letter(line.parameters[1]) == 'B' && place == 2) {
        const char* next = index + 1 < argc ? argv[index + 1] : nullptr;
        bool drive_follows =
            next != nullptr && next[0] != '/' && !(is_dashes(next) && index + 2 >= argc);
        parameters = drive_follows ? 3 : 2;
    }
    return parameter_kind(line.parameters[1], place, parameters) == ParameterKind::file &&
           !spelled_as_option(argv[index]) && names_a_path(argv[index]);
}

void add_the_rest(CommandLine& line, int argc, char** argv, int from) {
    line.dashes = true;
    line.before_dashes = parameter_count(line);
    for (int i = from; i < argc; ++i) {
        line.parameters.push_back(argv[i]);
    }
}

} // namespace

bool is_dashes(const char* argument) { return std::strcmp(argument, "--") == 0; }

ParameterKind parameter_kind(const char* command, int place, int parameters) {
    if (place < 2 || place > 3 || place > parameters) {
        return ParameterKind::none;
    }
    switch (command_letter(command)) {
    case 'V':
    case 'M':
    case 'S':
        return place == 2 ? ParameterKind::drive : ParameterKind::file;
    case 'R':
        return place == 2 ? ParameterKind::file : ParameterKind::drive;
    case 'B':
        return place == 2 && parameters >= 3 ? ParameterKind::file : ParameterKind::drive;
    case 'N':
    case 'L':
        return ParameterKind::file;
    default:
        return ParameterKind::none;
    }
}

bool names_a_path(const char* argument) {
    std::error_code error;
    fs::path path(argument);
    if (fs::exists(path, error)) {
        return true;
    }
    fs::path folder = path.parent_path();
    return folder != path.root_path() && fs::is_directory(folder, error);
}

CommandLine split_command_line(int argc, char** argv) {
    CommandLine line;
    line.parameters.push_back(argv[0]);
    line.options_end = argc;
    int index = 1;
    for (; index < argc; ++index) {
        if (is_dashes(argv[index])) {
            add_the_rest(line, argc, argv, index + 1);
            line.count = parameter_count(line);
            line.parameters.push_back(nullptr);
            return line;
        }
        if (argv[index][0] == '/' && !path_where_a_file_belongs(argc, argv, index, line)) {
            break;
        }
        line.parameters.push_back(argv[index]);
    }
    line.before_dashes = parameter_count(line);
    if (index < argc) {
        line.first_option = index;
        // The "--" that ends the options is found as the option parser walks them: a value that
        // stands apart is passed over with its option.
        for (int at = index; at < argc; at += takes_next_argument(argv[at]) ? 2 : 1) {
            if (is_dashes(argv[at])) {
                line.options_end = at;
                add_the_rest(line, argc, argv, at + 1);
                break;
            }
        }
    }
    line.count = parameter_count(line);
    line.parameters.push_back(nullptr);
    return line;
}
