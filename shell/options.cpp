// Both parsers turn their source into tokens and hand each token, with the token after it (for
// an option whose value stands apart), to apply_option. What a token does to the settings never
// depends on the notes: they only say which of its text had no effect.

#include "shell/options.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "settings/settings.h"
#include "shell/option_notes.h"

namespace {

struct Token {
    const char* text = nullptr; // nullptr: no such token
    int length = 0;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

char fold_case(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// True when the token starts with name, letters compared without regard to case; a token
// shorter than the name never matches.
bool starts_with(Token token, const char* name) {
    int length = static_cast<int>(std::strlen(name));
    if (token.length < length) {
        return false;
    }
    for (int i = 0; i < length; ++i) {
        if (fold_case(token.text[i]) != fold_case(name[i])) {
            return false;
        }
    }
    return true;
}

struct DecimalReading {
    int16_t value = 0;    // the number, wrapped around to 16 bits
    bool digits = false;  // at least one digit was read
    bool wrapped = false; // the number written is not the one read
    int end = 0;          // where the reading stopped in the value's text
};

// Blanks and tabs, an optional sign, then digits; the result wraps around to 16 bits.
DecimalReading read_decimal(Token value) {
    int i = 0;
    while (i < value.length && is_blank(value.text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < value.length && (value.text[i] == '+' || value.text[i] == '-')) {
        negative = value.text[i] == '-';
        ++i;
    }
    DecimalReading reading;
    uint16_t number = 0;
    bool beyond_16_bits = false;
    for (; i < value.length && value.text[i] >= '0' && value.text[i] <= '9'; ++i) {
        int next = number * 10 + (value.text[i] - '0');
        beyond_16_bits = beyond_16_bits || next > 0xFFFF;
        number = static_cast<uint16_t>(next);
        reading.digits = true;
    }
    if (negative) {
        number = static_cast<uint16_t>(0x10000 - number);
    }
    reading.value = static_cast<int16_t>(number);
    // Any number beyond 16 bits, and one that wraps to the other sign: 40000 gives -25536.
    reading.wrapped = beyond_16_bits || (reading.value < 0) != (negative && reading.value != 0);
    reading.end = i;
    return reading;
}

// The canonical name of the media value's first two characters, or nullptr for none; "29" is
// named although it selects nothing, since it is the default's own name.
const char* media_name(Token value) {
    for (const char* name : {"/M19", "/M18", "/M28", "/M29"}) {
        if (starts_with(value, name + 2)) {
            return name;
        }
    }
    return nullptr;
}

// A token that is an option's name followed by more text: the rest had no effect.
void note_rest(const OptionText& text, const char* name) {
    int length = static_cast<int>(std::strlen(name));
    if (text.token_length > length) {
        note_read_as(text, name, text.token + length, text.token_length - length);
    }
}

void note_media(const OptionText& text, Token value) {
    const char* name = media_name(value);
    if (name == nullptr) {
        note_not_known(text);
    } else if (value.length > 2) {
        note_read_as(text, name, value.text + 2, value.length - 2);
    }
}

void note_disk_count(const OptionText& text, Token value) {
    DecimalReading reading = read_decimal(value);
    if (reading.digits && reading.end == value.length && !reading.wrapped) {
        return;
    }
    char read_as[16];
    std::snprintf(read_as, sizeof read_as, "/D%d", reading.value);
    // Without a digit, a sign means nothing either: the whole value was ignored.
    int ignored_from = reading.digits ? reading.end : 0;
    note_read_as(text, read_as, value.text + ignored_from, value.length - ignored_from);
}

void set_media(Token value) {
    if (starts_with(value, "19")) {
        settings.new_media = MEDIA_1DD9;
    }
    if (starts_with(value, "18")) {
        settings.new_media = MEDIA_1DD8;
    }
    if (starts_with(value, "28")) {
        settings.new_media = MEDIA_2DD8;
    }
}

// A name that does not fit is never shortened: another file than the one named could give a
// disk the wrong boot sector. The run is refused instead, once the options are read.
void set_base_boot_file(Token value) {
    if (value.length >= base_boot_file_size) {
        settings.base_boot_file_too_long = true;
        return;
    }
    std::memcpy(settings.base_boot_file, value.text, static_cast<size_t>(value.length));
    settings.base_boot_file[value.length] = '\0';
    settings.base_boot_file_too_long = false;
}

// As the boot file's name: a name that does not fit is refused, never shortened.
void set_flux_file(Token value) {
    if (value.length >= flux_file_size) {
        settings.flux_file_too_long = true;
        return;
    }
    std::memcpy(settings.flux_file, value.text, static_cast<size_t>(value.length));
    settings.flux_file[value.length] = '\0';
    settings.flux_file_too_long = false;
}

// Applies one token and notes what of it had no effect. Gives the number of tokens used: 1, 2
// when the value was the next token, or 0 when a value was wanted and none is left, which ends
// the parse. The option names differ in their second character, so the order of the tests does
// not matter.
int apply_option(Token token, Token next, bool from_quil) {
    OptionText text;
    text.token = token.text;
    text.token_length = token.length;
    text.from_quil = from_quil;
    if (starts_with(token, "/98")) {
        settings.disk_bios = DISKBIOS_PC98;
        note_rest(text, "/98");
        return 1;
    }
    if (starts_with(token, "/AT")) {
        settings.disk_bios = DISKBIOS_PCAT;
        note_rest(text, "/AT");
        return 1;
    }
    if (starts_with(token, "/V")) {
        settings.verify = true;
        note_rest(text, "/V");
        return 1;
    }
    if (starts_with(token, "/U")) {
        settings.rescue = true;
        note_rest(text, "/U");
        return 1;
    }
    char option = starts_with(token, "/M")   ? 'M'
                  : starts_with(token, "/B") ? 'B'
                  : starts_with(token, "/D") ? 'D'
                  : starts_with(token, "/K") ? 'K'
                                             : 0;
    if (option == 0) {
        note_not_known(text);
        return 1;
    }
    // "/M28" carries its value; "/M 28" takes the next token, whatever it begins with.
    Token value = {token.text + 2, token.length - 2};
    int used = 1;
    if (token.length == 2) {
        if (next.text == nullptr) {
            note_no_value(text);
            return 0;
        }
        value = next;
        used = 2;
        text.value = next.text;
        text.value_length = next.length;
    }
    if (option == 'M') {
        set_media(value);
        note_media(text, value);
    } else if (option == 'B') {
        set_base_boot_file(value);
    } else if (option == 'K') {
        set_flux_file(value);
    } else {
        settings.disk_count = read_decimal(value).value;
        note_disk_count(text, value);
    }
    return used;
}

Token token_at(const char* position) {
    const char* start = next_token(position);
    if (start == nullptr) {
        return {};
    }
    return {start, token_length(start)};
}

Token argument_token(int argc, char** argv, int index) {
    if (index >= argc) {
        return {};
    }
    return {argv[index], static_cast<int>(std::strlen(argv[index]))};
}

} // namespace

int find_first_option(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '/') {
            return i;
        }
    }
    return -1;
}

bool spelled_as_option(const char* argument) {
    Token word = {argument, static_cast<int>(std::strlen(argument))};
    for (const char* whole : {"/98", "/AT", "/V", "/U"}) {
        if (starts_with(word, whole) && word.length == static_cast<int>(std::strlen(whole))) {
            return true;
        }
    }
    if (starts_with(word, "/B") || starts_with(word, "/K")) {
        return true;
    }
    int i = 2;
    if (starts_with(word, "/D") && i < word.length && (argument[i] == '+' || argument[i] == '-')) {
        ++i;
    } else if (!starts_with(word, "/M") && !starts_with(word, "/D")) {
        return false;
    }
    while (i < word.length && argument[i] >= '0' && argument[i] <= '9') {
        ++i;
    }
    return i == word.length;
}

bool takes_next_argument(const char* argument) {
    Token word = {argument, static_cast<int>(std::strlen(argument))};
    return word.length == 2 && (starts_with(word, "/M") || starts_with(word, "/B") ||
                                starts_with(word, "/D") || starts_with(word, "/K"));
}

const char* next_token(const char* position) {
    while (is_blank(*position)) {
        ++position;
    }
    return *position == '\0' ? nullptr : position;
}

int token_length(const char* position) {
    int length = 0;
    while (position[length] != '\0' && !is_blank(position[length])) {
        ++length;
    }
    return length;
}

void parse_option_string(const char* text) {
    Token token = token_at(text);
    while (token.text != nullptr) {
        Token next = token_at(token.text + token.length);
        int used = apply_option(token, next, true);
        if (used == 0) {
            return;
        }
        token = used == 1 ? next : token_at(next.text + next.length);
    }
}

void parse_option_args(int argc, char** argv, int first) {
    int index = first;
    while (index < argc) {
        int used = apply_option(argument_token(argc, argv, index),
                                argument_token(argc, argv, index + 1), false);
        if (used == 0) {
            return;
        }
        index += used;
    }
}
