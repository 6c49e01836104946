#include "shell/path_hint.h"

#include <cstdio>
#include <string>
#include <vector>

#include "host/shown_name.h"
#include "shell/options.h"
#include "shell/parameters.h"

namespace {

// One parameter of the command as the hint writes it.
struct Word {
    const char* text = nullptr;
    bool moved = false; // it was taken as an option, and is meant as a parameter
};

} // namespace

void print_path_hint(char** argv) {
    int argc = 0;
    while (argv[argc] != nullptr) {
        ++argc;
    }
    CommandLine line = split_command_line(argc, argv);
    if (line.count < 1) {
        return;
    }
    // The parameters as they were read, with the option words meant as paths after those before
    // the options; the other option words stay options.
    std::vector<Word> words;
    for (int i = 1; i <= line.before_dashes; ++i) {
        words.push_back({line.parameters[static_cast<size_t>(i)], false});
    }
    std::vector<const char*> options;
    for (int at = line.first_option; at >= 0 && at < line.options_end; ++at) {
        bool with_value = takes_next_argument(argv[at]) && at + 1 < line.options_end;
        if (!with_value && names_a_path(argv[at])) {
            words.push_back({argv[at], true});
            continue;
        }
        options.push_back(argv[at]);
        if (with_value) {
            options.push_back(argv[++at]);
        }
    }
    for (int i = line.before_dashes + 1; i <= line.count; ++i) {
        words.push_back({line.parameters[static_cast<size_t>(i)], false});
    }

    int count = static_cast<int>(words.size());
    std::string device; // a path given for the drive
    bool any_file = false;
    int dashes_before = -1; // the first word that must follow "--", or -1
    // A drive's path, taken for an option or given after "--": a device meant for the drive.
    auto device_at = [&](int i) {
        const Word& word = words[static_cast<size_t>(i)];
        return parameter_kind(words[0].text, i + 1, count) == ParameterKind::drive &&
               word.text[0] == '/' && names_a_path(word.text);
    };
    for (int i = 0; i < count; ++i) {
        const Word& word = words[static_cast<size_t>(i)];
        ParameterKind kind = parameter_kind(words[0].text, i + 1, count);
        if (device_at(i)) {
            device = shown_name(word.text);
        }
        if (kind != ParameterKind::file || word.text[0] != '/') {
            continue;
        }
        any_file = any_file || word.moved;
        // A path that the rule would not take where it stands is written after "--".
        if (dashes_before < 0 && (spelled_as_option(word.text) || !names_a_path(word.text))) {
            dashes_before = i;
        }
    }
    if (!any_file && device.empty()) {
        return;
    }
    std::string command = "quillet";
    for (int i = 0; i < count; ++i) {
        if (i == dashes_before) {
            for (const char* option : options) {
                command.append(" ").append(shown_name(option));
            }
            command.append(" --");
        }
        // A drive parameter that is no drive letter is DOS's current drive, so a path there
        // would name drive A: a device is named by the variable of a drive instead.
        const char* text = words[static_cast<size_t>(i)].text;
        command.append(" ").append(device_at(i) ? std::string("A:") : shown_name(text));
    }
    if (dashes_before < 0) {
        for (const char* option : options) {
            command.append(" ").append(shown_name(option));
        }
    }
    std::fputs("An argument beginning with \"/\" starts the options", stderr);
    if (any_file) {
        std::fputs(", except a file's path where the command takes a file, unless it is spelled "
                   "as an option (\"--\" ends the options)",
                   stderr);
    }
    if (device.empty()) {
        std::fprintf(stderr, ": %s\n", command.c_str());
    } else {
        std::fprintf(stderr, "; name a device as a drive: QUILLET_DRIVE_A=%s %s\n", device.c_str(),
                     command.c_str());
    }
}
