/*
 * Copies a value byte by byte into printable form, counting the limit in input bytes, so the
 * result may reach 160 characters plus the dots.
 */
#include "text/shown_value.h"

#include <cstdint>

std::string shownValue(std::string_view value) {
    constexpr size_t longest = 40;
    static const char hex[] = "0123456789ABCDEF";
    std::string shown;
    size_t k = 0;
    for (; k < value.size() && k < longest; ++k) {
        auto b = static_cast<uint8_t>(value[k]);
        // Escaping the backslash keeps a typed \x41 distinct from an escaped byte.
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
            shown.push_back(static_cast<char>(b));
        } else {
            shown += "\\x";
            shown.push_back(hex[b >> 4]);
            shown.push_back(hex[b & 15]);
        }
    }
    if (k < value.size()) shown += "...";
    return shown;
}
