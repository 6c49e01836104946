#include "shell/dispatch.h"

#include <cstdio>

#include "commands/commands.h"
#include "settings/settings.h"
#include "shell/option_notes.h"
#include "shell/parameters.h"
#include "shell/usage.h"

namespace {

char command_letter(const char* argument) {
    char c = argument[0];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool through_disk_bios() {
    return settings.disk_bios == DISKBIOS_PC98 || settings.disk_bios == DISKBIOS_PCAT;
}

void print_media_line() {
    std::fprintf(stderr, "New virtual disk MEDIA type is %d\n\n", settings.new_media);
}

// How many parameters the command takes at most; 0 for a letter that is no command.
int parameters_taken(char command) {
    switch (command) {
    case 'V':
    case 'R':
    case 'B':
    case 'M':
    case 'N':
    case 'S':
    case 'L':
        return 2;
    default:
        return 0;
    }
}

} // namespace

void note_surplus_parameters(char** parameters, int first, int last, bool after_dashes) {
    if (last < 1) {
        return;
    }
    int taken = parameters_taken(command_letter(parameters[1]));
    if (taken == 0) {
        return;
    }
    for (int i = first > 2 + taken ? first : 2 + taken; i <= last; ++i) {
        note_surplus_word(parameters[i], after_dashes);
    }
}

int dispatch_command(int positional, char** parameters, char** command_line) {
    if (positional < 1) {
        print_usage();
    }
    for (int place = 2; place <= positional && place <= 3; ++place) {
        if (parameter_kind(parameters[1], place, positional) == ParameterKind::drive &&
            parameters[place][0] == '/') {
            print_usage_for_short_command(command_line);
        }
    }
    const char* p1 = positional >= 2 ? parameters[2] : nullptr;
    const char* p2 = positional >= 3 ? parameters[3] : nullptr;
    switch (command_letter(parameters[1])) {
    case 'V':
        if (p2 == nullptr) {
            print_usage_for_short_command(command_line);
        }
        if (settings.rescue) {
            return bios_rescue_image(p1, p2);
        }
        return through_disk_bios() ? bios_disk_to_image(p1, p2) : dos_disk_to_image(p1, p2);
    case 'R':
        if (p2 == nullptr) {
            print_usage_for_short_command(command_line);
        }
        return through_disk_bios() ? bios_image_to_disk(p1, p2) : dos_image_to_disk(p1, p2);
    case 'B':
        if (p1 == nullptr) {
            print_usage_for_short_command(command_line);
        }
        return p2 ? boot_file_to_disk(p1, p2) : boot_file_to_disk(settings.base_boot_file, p1);
    case 'M':
        if (p2 == nullptr) {
            print_usage_for_short_command(command_line);
        }
        print_media_line();
        return new_image_from_disk(p1, p2, settings.new_media);
    case 'N':
        if (p1 == nullptr) {
            print_usage_for_short_command(command_line);
        }
        print_media_line();
        return p2 ? new_image_from_image(p1, p2, settings.new_media)
                  : new_image_from_image(settings.base_boot_file, p1, settings.new_media);
    case 'L':
        if (p1 == nullptr) {
            print_usage_for_short_command(command_line);
        }
        return list_hurt_files(p1, p2);
    case 'S':
        if (p2 == nullptr) {
            print_usage_for_short_command(command_line);
        }
        return boot_disk_to_file(p1, p2);
    default:
        break;
    }
    print_usage();
}
