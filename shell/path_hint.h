#pragma once
// The hint after the usage text for a command whose parameters were cut short by a path that
// was taken for an option: a drive given as a device's path, a file's path spelled as an option
// (/boot/game.dsk reads as /B), or a path after the options.

// When an argument taken as an option (not an option's value) names an existing file or folder,
// or a file in an existing folder other than the root, or a drive parameter given after "--"
// does, prints one line: the rule that decides, and the command written so that it runs. There
// such arguments stand among the parameters, a drive's path becomes A: with the path given to
// QUILLET_DRIVE_A before the command, the options follow the parameters, and "--" goes before
// the first file's path that is spelled as an option. Arguments are shown as every name is
// (shown_name.h). argv ends with a null pointer. Prints nothing otherwise.
void print_path_hint(char** argv);
