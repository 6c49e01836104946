#include "shell/option_notes.h"

#include <cstdio>

#include "host/shown_name.h"

// The option text is shown as every name is: a word of the command line may hold any byte.
namespace {

// Writes `quillet: option "TEXT"`, with " in QUIL" for the environment's text.
void write_start(const OptionText& text) {
    std::fputs("quillet: option \"", stderr);
    put_shown_name(stderr, text.token, static_cast<size_t>(text.token_length));
    if (text.value != nullptr) {
        std::fputc(' ', stderr);
        put_shown_name(stderr, text.value, static_cast<size_t>(text.value_length));
    }
    std::fputs(text.from_quil ? "\" in QUIL" : "\"", stderr);
}

} // namespace

void note_not_known(const OptionText& text) {
    write_start(text);
    std::fputs(" is not known and was ignored.\n", stderr);
}

void note_no_value(const OptionText& text) {
    write_start(text);
    std::fputs(" has no value and was ignored.\n", stderr);
}

void note_read_as(const OptionText& text, const char* read_as, const char* ignored,
                  int ignored_length) {
    write_start(text);
    std::fprintf(stderr, " read as %s", read_as);
    if (ignored_length > 0) {
        std::fputs("; \"", stderr);
        put_shown_name(stderr, ignored, static_cast<size_t>(ignored_length));
        std::fputs("\" ignored", stderr);
    }
    std::fputs(".\n", stderr);
}

void note_surplus_word(const char* word, bool after_dashes) {
    std::fputs("quillet: \"", stderr);
    put_shown_name(stderr, word);
    std::fputs(after_dashes
                   ? "\" follows the parameters and was ignored (every word after \"--\" is a "
                     "parameter).\n"
                   : "\" follows the parameters and was ignored (options begin with \"/\").\n",
               stderr);
}
