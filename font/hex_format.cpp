// Unifont's .hex: one glyph a line, "XXXX:" (the code point in hex) and the
// rows from the top, 2 hex digits a row for an 8-wide glyph, 4 for a 16-wide.
#include <cstdio>

#include "font/exchange_formats.h"
#include "font/exchange_text.h"

static constexpr size_t narrowDigits = glyphRows * 2;  // 32
static constexpr size_t wideDigits = glyphRows * 4;    // 64
static constexpr uint32_t lastCodePoint = 0x10FFFF;

std::string hexOf(const ExchangeGlyphs& glyphs) {
    std::string out;
    // The 6 are four code point digits, the colon and the line feed; a longer code point just lets
    // the string grow.
    out.reserve(glyphs.size() * (wideDigits + 6));
    for (const ExchangeGlyph& glyph : glyphs) {
        char name[12];
        std::snprintf(name, sizeof name, "%04X:", glyph.character);
        out += name;
        for (int r = 0; r < glyphRows; ++r) {
            appendHexByte(out, glyph.rows[2 * r]);
            if (glyph.width == glyphColumns) appendHexByte(out, glyph.rows[2 * r + 1]);
        }
        out += '\n';
    }
    return out;
}

// Stops at the first bad line; the glyphs read before it stay in the list.
bool readHex(std::string_view text, ExchangeGlyphs& glyphs, std::string* err) {
    glyphs.clear();
    std::string_view line;
    for (int number = 1; nextLine(text, line); ++number) {
        // Skipped lines still count, so an error names the line as an editor shows it.
        if (line.empty()) continue;
        size_t colon = line.find(':');
        // At most six digits keep the value within 0xFFFFFF, so the sum below cannot overflow.
        if (colon == 0 || colon > 6 || colon == std::string_view::npos) {
            *err = lineError(number, "no code point and colon at the start");
            return false;
        }
        uint32_t c = 0;
        for (size_t i = 0; i < colon; ++i) {
            int v = hexDigitValue(line[i]);
            if (v < 0) {
                *err = lineError(number, "the code point is not hexadecimal");
                return false;
            }
            // "4E00" runs 4, 78, 1248, 19968.
            c = c * 16 + static_cast<uint32_t>(v);
        }
        std::string_view digits = line.substr(colon + 1);
        if (c > lastCodePoint || digits.empty() || digits.size() % 2 != 0) {
            *err = lineError(number, c > lastCodePoint ? "the code point is past U+10FFFF" : "the glyph is no whole bytes");
            return false;
        }
        ExchangeGlyph glyph{c, glyphColumns, false, {}};
        // Every digit is checked before byteAt runs, since a -1 there would blend into a wrong
        // byte unnoticed.
        for (char ch : digits)
            if (hexDigitValue(ch) < 0) {
                *err = lineError(number, "the glyph is not hexadecimal");
                return false;
            }
        auto byteAt = [&](size_t i) {
            return static_cast<uint8_t>(hexDigitValue(digits[2 * i]) * 16 + hexDigitValue(digits[2 * i + 1]));
        };
        if (digits.size() == wideDigits) {
            for (size_t i = 0; i < glyphBytes; ++i) glyph.rows[i] = byteAt(i);
        } else if (digits.size() == narrowDigits) {
            glyph.width = narrowWidth;
            // Byte r goes to the left half of row r, so byte 5 lands in rows[10]; the right halves
            // keep the zeros from the initializer.
            for (int r = 0; r < glyphRows; ++r) glyph.rows[2 * r] = byteAt(static_cast<size_t>(r));
        } else {
            // A 24-wide glyph, with 96 digits, comes here: it stays in the list with blank rows,
            // and reading goes on.
            glyph.outside = true;  // another width: no place in a 16 x 16 font
        }
        glyphs.push_back(glyph);
    }
    return true;
}
