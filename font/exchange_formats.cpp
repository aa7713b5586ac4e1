// What the readers and writers of the exchange formats share: the names of
// the formats, and the hex digits and lines of the two text formats.
#include "font/exchange_formats.h"

#include "font/exchange_text.h"

// The match is exact, case included. `format` is left alone when the name is unknown.
bool exchangeFormatNamed(std::string_view name, ExchangeFormat& format) {
    static constexpr struct {
        const char* name;
        ExchangeFormat format;
    } names[] = {{"bdf", ExchangeFormat::bdf}, {"psf", ExchangeFormat::psf}, {"hex", ExchangeFormat::hex},
                 {"c", ExchangeFormat::c},     {"raw94", ExchangeFormat::raw94}};
    for (const auto& n : names)
        if (name == n.name) {
            format = n.format;
            return true;
        }
    return false;
}

int hexDigitValue(char ch) {
    // The -1 lets a caller check and convert with one function, as readBdf does for bitmap rows.
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

void appendHexByte(std::string& out, uint8_t byte) {
    static constexpr char digits[] = "0123456789ABCDEF";
    // High digit first and always two of them: 10 gives "0A".
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

bool nextLine(std::string_view& text, std::string_view& line) {
    // Takes the line off the front of `text`, so calling until false walks the whole of it. A
    // newline at the very end starts no further line, and a last line without one still counts.
    if (text.empty()) return false;
    size_t end = text.find('\n');
    line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Drops the CR of a CRLF ending, only one and only at the line's end.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
}

std::string lineError(int line, const std::string& reason) { return "line " + std::to_string(line) + ": " + reason; }
