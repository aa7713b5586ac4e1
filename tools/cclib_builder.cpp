/*
 * Builds two bitmap fonts from one hex text, both as arrays of fixed-size glyphs found by position
 * alone. readHexGlyphs first checks the whole text and keeps each glyph's digits under its code
 * point; only then is the output sized and filled through parseGlyph. buildUnifont places glyphs
 * by code point, while buildCclib walks the GB2312 rows and asks iconv, through unicodeOf, which
 * code point each cell holds.
 */
#include "tools/cclib_builder.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <unordered_map>

#include "font/font_file.h"
#include "font/unicode_font.h"

namespace {

constexpr int wideDigits = glyphBytes * 2;      // hex digits of a 16 x 16 source glyph
constexpr int narrowDigits = wideDigits / 2;    // of an 8 x 16 one
constexpr int narrowShift = (glyphColumns - 8) / 2;  // centres an 8-pixel glyph in 16 columns

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Both accepted lengths are even, so reading digits in pairs stays inside the string. On false the
// glyph is left untouched.
bool parseGlyph(const std::string& digits, uint8_t glyph[glyphBytes]) {
    if (digits.size() != narrowDigits && digits.size() != wideDigits) return false;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        int high = hexValue(digits[i]);
        int low = hexValue(digits[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    for (size_t r = 0; r < glyphRows; ++r) {
        if (bytes.size() == wideDigits / 2) {
            glyph[2 * r] = bytes[2 * r];
            glyph[2 * r + 1] = bytes[2 * r + 1];
        } else {
            // A row of FF becomes 0x0FF0, stored as 0F F0: four blank columns on either side.
            unsigned word = static_cast<unsigned>(bytes[r]) << narrowShift;
            glyph[2 * r] = static_cast<uint8_t>(word >> 8);
            glyph[2 * r + 1] = static_cast<uint8_t>(word & 0xFF);
        }
    }
    return true;
}

// 0 when GB2312 has no character there.
uint32_t unicodeOf(iconv_t converter, uint8_t lead, uint8_t trail) {
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    unsigned char out[8] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = sizeof in;
    size_t outLeft = sizeof out;
    // Puts the converter back in its initial state, so that a code refused earlier cannot affect
    // this one.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) return 0;
    // Exactly one UTF-32 character is four bytes; the buffer has room for two, so a longer result
    // shows up here and is refused.
    if (inLeft != 0 || sizeof out - outLeft != 4) return 0;
    return out[0] | static_cast<uint32_t>(out[1]) << 8 | static_cast<uint32_t>(out[2]) << 16 |
           static_cast<uint32_t>(out[3]) << 24;
}

bool readHexGlyphs(const std::string& hexText, std::unordered_map<uint32_t, std::string>& glyphBits, std::string* err) {
    std::istringstream lines(hexText);
    std::string text;
    int lineNumber = 0;
    while (std::getline(lines, text)) {
        ++lineNumber;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.empty() || text[0] == '#') continue;
        size_t colon = text.find(':');
        uint8_t probe[glyphBytes];
        // One to eight hex digits always fit 32 bits, so the stoul below neither throws nor loses
        // bits.
        bool codeOk = colon != std::string::npos && colon > 0 && colon <= 8;
        for (size_t i = 0; codeOk && i < colon; ++i) codeOk = hexValue(text[i]) >= 0;
        // The probe is thrown away: parsing here proves the digits good, which lets the builders
        // ignore parseGlyph's result later.
        if (!codeOk || !parseGlyph(text.substr(colon + 1), probe)) {
            *err = "line " + std::to_string(lineNumber) + ": not a glyph: \"" + text.substr(0, 80) + "\"";
            return false;
        }
        // A code point given twice keeps its last glyph.
        glyphBits[static_cast<uint32_t>(std::stoul(text.substr(0, colon), nullptr, 16))] = text.substr(colon + 1);
    }
    return true;
}

}  // namespace

bool buildUnifont(const std::string& hexText, std::vector<uint8_t>& font, std::string* err) {
    std::unordered_map<uint32_t, std::string> glyphBits;
    if (!readHexGlyphs(hexText, glyphBits, err)) return false;
    font.assign(size_t{unicodeFontGlyphs} * glyphBytes, 0);
    // Code points past the font's end may stand in the source; they are never looked up.
    for (uint32_t c = 0; c < unicodeFontGlyphs; ++c) {
        uint8_t* glyph = &font[size_t{c} * glyphBytes];
        auto found = glyphBits.find(c);
        if (found != glyphBits.end()) parseGlyph(found->second, glyph);
        else drawCodeBox(c, glyph);
    }
    return true;
}

bool buildCclib(const std::string& hexText, std::vector<uint8_t>& font, std::string* err) {
    std::unordered_map<uint32_t, std::string> glyphBits;
    if (!readHexGlyphs(hexText, glyphBits, err)) return false;

    // Naming the byte order keeps iconv from writing a byte order mark, which would upset
    // unicodeOf's count of four bytes.
    iconv_t converter = iconv_open("UTF-32LE", "GB2312");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        *err = std::string("iconv cannot convert GB2312: ") + std::strerror(errno);
        return false;
    }
    font.assign(cclibSize, 0);
    size_t glyph = 0;
    auto addRow = [&](int lead) {
        // The glyph number advances for blank cells too, so each code keeps its place. Code BABA
        // is row 7 + 10 = 17, cell 25: glyph 17 * 94 + 25 = 1623, at byte 51936.
        for (int trail = 0xA1; trail <= 0xFE; ++trail, ++glyph) {
            uint32_t code = unicodeOf(converter, static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
            auto found = code ? glyphBits.find(code) : glyphBits.end();
            if (found != glyphBits.end()) parseGlyph(found->second, &font[glyph * glyphBytes]);
        }
    };
    for (int lead = 0xA1; lead <= 0xA7; ++lead) addRow(lead);
    // Rows A8 to AF take no space: row B0 follows A7 directly, as glyph 7 * 94 = 658.
    for (int lead = 0xB0; lead <= 0xF7; ++lead) addRow(lead);
    iconv_close(converter);
    return true;
}
