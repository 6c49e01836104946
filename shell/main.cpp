// quillet: moves whole MSX floppy disks between real drives and virtual disk files.
//
// Exit status: 0 when the command has been carried out; 1 for the usage text, for every failure
// (each with its one message on the standard error stream) and for an interrupt from the
// keyboard. The standard output carries only a command's own result: the list of L, and the
// text that --help, -h, --version and --drives ask for (status 0; 1 when it cannot be written).

#include <cstdio>
#include <cstdlib>
#include <new>

#include "commands/command_failure.h"
#include "commands/messages.h"
#include "disk/dos_sectors.h"
#include "host/process.h"
#include "host/shown_name.h"
#include "services/services.h"
#include "settings/settings.h"
#include "shell/dispatch.h"
#include "shell/help.h"
#include "shell/identification.h"
#include "shell/options.h"
#include "shell/parameters.h"
#include "shell/usage.h"

namespace {

// Everything after the start of the process; it never returns.
[[noreturn]] void run(int argc, char** argv) {
    if (asks_for_help(argc, argv)) {
        print_help(argv);
    }
    // Like --help, the list is the whole of the output: no banner, no machine started.
    if (asks_for_drives(argc, argv)) {
        print_drives();
    }
    // The usage text needs no machine: a run with no command starts none, so that a
    // description naming many disks (or one that cannot be used) does not hold it up.
    if (argc < 2) {
        std::fprintf(stderr, "%s", banner());
        print_usage();
    }
    machine_start();
    dos_start();

    std::fprintf(stderr, "%s", banner());

    settings_reset();
    if (const char* quil = std::getenv("QUIL")) {
        parse_option_string(quil);
    }
    CommandLine line = split_command_line(argc, argv);
    int positional = line.count;
    // What was ignored is named in the order of the command line, after QUIL's text: the words
    // before the options, the options, then the words after "--".
    note_surplus_parameters(line.parameters.data(), 1, line.before_dashes, false);
    if (line.first_option >= 0) {
        parse_option_args(line.options_end, argv, line.first_option);
    }
    note_surplus_parameters(line.parameters.data(), line.before_dashes + 1, positional, true);
    if (settings.base_boot_file_too_long) {
        std::fputs("Base boot sector file name is longer than 63 characters.\n", stderr);
        program_exit(1);
    }
    if (settings.flux_file_too_long) {
        std::fputs("quillet: the flux file's name (/K) is longer than a path can be.\n", stderr);
        program_exit(1);
    }

    std::fputs("Default Base boot sector file is ", stderr);
    put_shown_name(stderr, settings.base_boot_file);
    std::fputc('\n', stderr);
    // A handler that returns has carried out its command; 1 says some sector failed to verify.
    program_exit(dispatch_command(positional, line.parameters.data(), argv) == 0 ? 0 : 1);
}

} // namespace

int main(int argc, char** argv) {
    process_start();
    try {
        run(argc, argv);
    } catch (const std::bad_alloc&) {
        // The host had no memory for a container of the machine or the shell (a disk's sector
        // records, a description's names): the run ends as when the program's own heap is full.
        // Nothing is reported as done, and a file being written keeps what was written.
        command_fail(message_no_memory, nullptr);
    }
}
