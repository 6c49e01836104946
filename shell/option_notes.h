#pragma once
// One line on the standard error stream for each piece of option text that the parsers ignore
// or read only in part, so that a mistyped option is seen before the run goes on without it.
// The lines come in the order of the parse, between the banner and the base boot sector line.

// A piece of option text: an option's token and, when its value was the token after it, that
// token too. Neither needs a terminator.
struct OptionText {
    const char* token = nullptr;
    int token_length = 0;
    const char* value = nullptr; // the value's own token, or nullptr
    int value_length = 0;
    bool from_quil = false; // the text came from the environment variable QUIL
};

// quillet: option "/X" is not known and was ignored.
void note_not_known(const OptionText& text);

// quillet: option "/D" has no value and was ignored.
void note_no_value(const OptionText& text);

// quillet: option "/Ux" read as /U; "x" ignored.  (ignored_length 0: without the second part)
void note_read_as(const OptionText& text, const char* read_as, const char* ignored,
                  int ignored_length);

// quillet: "-AT" follows the parameters and was ignored (options begin with "/").
// After "--" (after_dashes):
// quillet: "/AT" follows the parameters and was ignored (every word after "--" is a parameter).
void note_surplus_word(const char* word, bool after_dashes);
