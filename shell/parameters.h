#pragma once
// Which words of the command line are the parameters (the command, P1, P2, ...) and which are
// the options. A word that begins with "/" starts the options, except where the command takes a
// file (P2 of V, M and S; P1 of R, and of B when a drive follows; P1 and P2 of N and L): there a
// word that is spelled as no option (options.h) and names an existing file, or a file in an
// existing folder other than the root, is the file's path. A word "--" ends the options, as in
// GNU programs: every word after it is a parameter, taken after those before the options. An
// option's value that stands apart (/B --) is the option's, as the option parser reads it.

#include <vector>

struct CommandLine {
    // argv[0], the parameters in order, then a null pointer: laid out as argv is, so that
    // parameters.data() serves where the command and its parameters are looked up.
    std::vector<char*> parameters;
    int count = 0;         // the parameters, the command included
    int before_dashes = 0; // the parameters (the command included) that came before "--"
    int first_option = -1; // argv index of the first option, or -1 for none
    int options_end = 0;   // argv index one past the last option: the "--" that ended them
    bool dashes = false;   // a "--" ended the options (or stood among the parameters)
};

// Splits argv (argc words, argv[0] the program) as the rules above say.
CommandLine split_command_line(int argc, char** argv);

// What a command takes at a place of its command line (1 the command, 2 P1, 3 P2) when the
// line has `parameters` parameters, the command included.
enum class ParameterKind { none, drive, file };
ParameterKind parameter_kind(const char* command, int place, int parameters);

// True when the argument names an existing file or folder, or a file in an existing folder
// other than the root: an option such as /M28 lies in the root folder, and is no path.
bool names_a_path(const char* argument);

// True for the word "--".
bool is_dashes(const char* argument);
