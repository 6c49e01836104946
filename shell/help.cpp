#include "shell/help.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "host/process.h"
#include "services/services.h"
#include "shell/identification.h"
#include "shell/usage.h"

namespace {

const char additions_text[] =
    "Added by quillet:\n"
    "/V   R and B read back every sector they write and name each one that differs or\n"
    "     cannot be read (\"Verify Error in sector N.\"); the run then ends with status 1.\n"
    "/U   with V and /98 or /AT: read again only the sectors the error image marks.\n"
    "/K   with V from a flux board: also keep the flux of every track read (its last read)\n"
    "     as an SCP capture in the file named (/Kgame.scp or /K game.scp); each track\n"
    "     is then read from the index (two turns), not for a turn from anywhere.\n"
    "L    List files hurt by bad sectors. P1:Virtual disk file name (list on standard output)\n"
    "     P2 (may be left out): a file for an SVG picture of the error image, each sector a\n"
    "     cell coloured by its code, with the codes' counts and the list beside it; a P2\n"
    "     ending in .json or .csv gets the error image as JSON or CSV instead: each marked\n"
    "     sector's number, cylinder, head, sector, code, meaning and files hurt.\n"
    "Disks of every MSX floppy format are copied, as the FAT's media byte says (else the\n"
    "     boot sector's parameter block, else with /98 or /AT the tracks found): 2DD and\n"
    "     1DD (80 cylinders, two sides or one), 2D and 1D (40), 9 or 8 sectors a track;\n"
    "     the lines name the format (\"1DD 9 sector formated.\").\n"
    "R, N and B read a D88 image as the disk it holds (its sectors in logical order).\n"
    "R, N, B and L read an XSA image (the compressed form, \"PCK\" and 08h) as the raw\n"
    "     image it holds; a damaged one is refused with the reason. Nothing writes XSA.\n"
    "V into a file named .dmk writes a DMK image: each track as the disk records it\n"
    "     (IDs, CRC errors, deleted marks, odd sizes, tracks past 79), for openMSX.\n"
    "R, N, B and L read a DMK image as the disk it holds; R writes its tracks\n"
    "     whole onto a flux board, and onto another drive names each track it\n"
    "     cannot write as the DMK lays it out. A DMK is a disk of the machine too.\n"
    "R refuses, before it writes, a file whose boot sector or D88 tracks give another\n"
    "     geometry than the disk's (\"Virtual disk file is 2HD 18 sector, the disk is 2DD 9\n"
    "     sector.\"), and says with /D how many disks a file too short holds.\n"
    "On a terminal, V and R show one line of progress: disk, track, sectors not moved so\n"
    "far, time left; at the end, one closing line of what was moved and how well. Neither\n"
    "appears when standard error is a file or a pipe. Ctrl-C in a run of several disks\n"
    "(/D) ends there with what the file holds (\"quillet: the file holds disk 1 of 3.\");\n"
    "R says \"disk 1 of 3 was written.\", /U \"disk 1 of 3 was read again.\"\n"
    "V, S, M and N sync the file they wrote (and the folder of a file they made) before\n"
    "they end: a crash afterwards leaves it whole. A sync that fails ends them with\n"
    "\"Can't write Virtual disk file.\" and status 1. V's error image is replaced whole.\n"
    "Environment: QUIL holds default options, read before the command line's.\n"
    "             QUILLET_MACHINE names a machine description (TOML); unset, the host's\n"
    "             floppy drives (/dev/fd0, /dev/fd1, then USB floppy drives, then flux\n"
    "             boards) are A, B, ...\n"
    "             QUILLET_DRIVE_A to QUILLET_DRIVE_D name a device or image for a letter:\n"
    "             a block device, an image file, a flux capture (SCP, HFE, or any file\n"
    "             of a KryoFlux stream set; never written) or a flux board's serial line.\n"
    "A drive that cannot be used says why in one line before the command's message.\n"
    "A file that cannot be opened is named, with the system's reason, after the message:\n"
    "     quillet: out/x.dsk: No such file or directory\n"
    "So is a drive parameter that is no drive (R A: game.dsk) or names no drive of the\n"
    "machine, after \"Source disk isn't 2DD 9/8 sector format.\", and V through DOS that\n"
    "cannot read says that /AT or /98 goes on past unreadable sectors and marks them.\n"
    "A file made under a drive's name (B:) or \"-\" is named: \"quillet: made a file named B:\".\n"
    "An argument beginning with \"/\" starts the options, except a file's path where the\n"
    "     command takes a file (P2 of V, M, S; P1 of R, and of B before a drive; N's and\n"
    "     L's) that names a file or a file in a folder, unless it is an option spelled\n"
    "     whole: /98 /AT /V /U, /M or /D alone or with digits, /B or /K with anything\n"
    "     (so /boot/x.dsk is /B). \"--\" ends the options: quillet V A: /AT -- /boot/x.dsk\n"
    "Option text that is ignored, or read only in part, is named in one line each.\n"
    "quillet --drives lists the drive letters: what stands behind each (a floppy drive,\n"
    "     a device or image named by QUILLET_DRIVE_x, or the units of QUILLET_MACHINE's\n"
    "     description) and whether a disk is in it, seen without taking the drive.\n"
    "quillet --help (or -h) prints this text, quillet --version the banner.\n"
    "The manual: man quillet (docs/quillet.1 in the source).\n";

bool is(const char* argument, const char* word) { return std::strcmp(argument, word) == 0; }

// Writes the pieces on the standard output stream and ends the program: status 0, or 1 with one
// line on standard error that names the first failure's reason (a later call may fail for
// another or not at all).
[[noreturn]] void print_and_exit(std::initializer_list<const char*> pieces) {
    int write_error = 0;
    for (const char* text : pieces) {
        if (write_error == 0 && std::fputs(text, stdout) == EOF) {
            write_error = errno;
        }
    }
    if (write_error == 0 && std::fflush(stdout) != 0) {
        write_error = errno;
    }
    if (write_error == 0 && std::ferror(stdout)) {
        write_error = EIO;
    }
    if (write_error != 0) {
        std::fprintf(stderr, "quillet: can't write standard output: %s\n",
                     std::strerror(write_error));
        program_exit(1);
    }
    program_exit(0);
}

} // namespace

bool asks_for_help(int argc, char** argv) {
    return argc >= 2 && (is(argv[1], "--help") || is(argv[1], "-h") || is(argv[1], "--version"));
}

void print_help(char** argv) {
    if (is(argv[1], "--version")) {
        print_and_exit({banner()});
    }
    print_and_exit({banner(), usage_text, additions_text});
}

bool asks_for_drives(int argc, char** argv) { return argc >= 2 && is(argv[1], "--drives"); }

void print_drives() {
    std::string lines;
    machine_drive_lines(lines);
    print_and_exit({lines.c_str()});
}
