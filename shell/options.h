#pragma once
// The options of the environment variable QUIL and of the command line. An unknown token or
// value changes nothing; each piece of text that had no effect is named on the standard error
// stream as it is parsed (shell/option_notes.h).

// The index of the first argument after the program's name that begins with "/", or -1.
int find_first_option(int argc, char** argv);

// True when the argument is spelled as an option that the parsers read whole, letters in any
// case: /98, /AT, /V and /U alone; /M alone or followed by digits; /D alone or followed by a
// sign, digits or both; /B and /K followed by anything (their value). A file parameter that is
// spelled so is taken as the option, never as a path.
bool spelled_as_option(const char* argument);

// True when the argument is an option whose value is the next argument: /M, /B, /D or /K alone.
bool takes_next_argument(const char* argument);

// Applies every option of a QUIL value to settings.
void parse_option_string(const char* text);

// Applies the options among argv[first] to argv[argc - 1] to settings.
void parse_option_args(int argc, char** argv, int first);

// Skips blanks and tabs; gives the start of the next token, or nullptr at the end of the text.
const char* next_token(const char* position);

// The number of characters from position to the next blank, tab or the end of the text.
int token_length(const char* position);
