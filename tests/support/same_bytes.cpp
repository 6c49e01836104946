#include "tests/support/same_bytes.h"

#include <cstdio>

namespace {

constexpr size_t sector_bytes = 512;

std::string hex_byte(char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", static_cast<unsigned char>(byte));
    return text;
}

} // namespace

::testing::AssertionResult same_bytes(const char* first_text, const char* second_text,
                                      const std::string& first, const std::string& second) {
    size_t common = first.size() < second.size() ? first.size() : second.size();
    size_t at = 0;
    while (at < common && first[at] == second[at]) {
        ++at;
    }
    if (at == common && first.size() == second.size()) {
        return ::testing::AssertionSuccess();
    }
    auto failure = ::testing::AssertionFailure();
    failure << first_text << " and " << second_text << " differ first at offset " << at
            << " (sector " << at / sector_bytes << ", byte " << at % sector_bytes << " of it): ";
    if (at < common) {
        failure << hex_byte(first[at]) << " against " << hex_byte(second[at]);
    } else {
        failure << "one ends there";
    }
    return failure << "; lengths " << first.size() << " and " << second.size();
}
