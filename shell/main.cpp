// quillet: moves whole MSX floppy disks between real drives and virtual disk files.
//
// Exit status: 0 when the command has been carried out; 1 for the usage text, for every failure
// (each with its one message on the standard error stream) and for an interrupt from the
// keyboard. Only the list of L, the command's result, is written to the standard output.

#include <cstdio>
#include <cstdlib>

#include "disk/dos_sectors.h"
#include "platform/process.h"
#include "platform/services.h"
#include "shell/dispatch.h"
#include "shell/identification.h"
#include "shell/options.h"
#include "shell/settings.h"
#include "shell/usage.h"

int main(int argc, char** argv) {
    process_start();
    machine_start();
    dos_start();

    std::fprintf(stderr, "%s", banner());
    if (argc < 2) {
        print_usage();
    }

    settings_reset();
    if (const char* quil = std::getenv("QUIL")) {
        parse_option_string(quil);
    }
    int positional_end = argc;
    int first_option = find_first_option(argc, argv);
    if (first_option >= 0) {
        parse_option_args(argc, argv, first_option);
        positional_end = first_option;
    }
    if (settings.base_boot_file_too_long) {
        std::fputs("Base boot sector file name is longer than 63 characters.\n", stderr);
        program_exit(1);
    }

    std::fprintf(stderr, "Default Base boot sector file is %s\n", settings.base_boot_file);
    dispatch_command(positional_end - 1, argv);
    program_exit(0);
}
