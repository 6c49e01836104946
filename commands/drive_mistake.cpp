#include "commands/drive_mistake.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "commands/command_failure.h"
#include "disk/dos_sectors.h"
#include "host/shown_name.h"

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A drive parameter as a user names a drive: A:, or the letter alone.
bool spelled_as_drive(const char* drive) {
    return looks_like_drive(drive) || (is_letter(drive[0]) && drive[1] == '\0');
}

} // namespace

bool looks_like_drive(const char* parameter) {
    return is_letter(parameter[0]) && parameter[1] == ':' && parameter[2] == '\0';
}

void note_made_file(const char* name, const char* drive_clause) {
    bool drive = looks_like_drive(name);
    if (!drive && std::string_view(name) != "-") {
        return;
    }
    std::fputs("quillet: made a file named ", stderr);
    put_shown_name(stderr, name);
    std::fprintf(stderr, "; %s.\n",
                 drive ? drive_clause
                       : "a file parameter names a file, never standard input or output");
}

void fail_no_disk_in_drive(const char* message, const char* drive, const char* file,
                           bool drive_first) {
    std::string lines = message;
    if (file != nullptr && looks_like_drive(file) && !spelled_as_drive(drive)) {
        lines += "quillet: \"" + shown_name(drive) + "\" is no drive: " +
                 (drive_first ? "the drive comes first, then the file.\n"
                              : "the file comes first, then the drive.\n");
    } else if (is_letter(drive[0]) && !dos_drive_known(dos_drive_number(drive))) {
        std::string letter = {upper(drive[0]), ':'};
        lines += spelled_as_drive(drive) ? "quillet: the machine has no drive " + letter
                                         : "quillet: \"" + shown_name(drive) + "\" names drive " +
                                               letter + ", which the machine does not have";
        lines += " (quillet --drives lists its drives).\n";
    }
    command_fail(lines.c_str(), nullptr);
}
