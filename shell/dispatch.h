#pragma once
// The command letter and its parameters.

// Runs the command named by parameters[1] with the parameters parameters[2] and parameters[3].
// positional is the number of parameters, the command included; command_line is the whole
// argument vector (null-terminated), for the hint after the usage text. Gives the handler's
// result; a command line that cannot be dispatched ends the program with the usage text, and
// so does a drive parameter that begins with "/" (one given after "--"): it would be DOS's
// current drive, not the device it names.
int dispatch_command(int positional, char** parameters, char** command_line);

// Names each of parameters[first] to parameters[last] that follows the last parameter that
// parameters[1]'s command takes: a word such as "-AT" or "extra" there is ignored. after_dashes
// says the words came after "--". A command letter that is not known notes nothing (the usage
// text follows).
void note_surplus_parameters(char** parameters, int first, int last, bool after_dashes);
