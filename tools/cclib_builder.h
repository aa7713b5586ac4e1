// Builds the font file CCLIB.16 from a Unicode bitmap font in the .hex form
// ("CODEPOINT:HEXBITS" a line, 32 hex digits for an 8-pixel-wide glyph, 64 for
// a 16-pixel-wide one, 16 rows each).
//
// For each code of rows 0xA1..0xA7 and 0xB0..0xF7, cells 0xA1..0xFE, in that
// order, the glyph of the Unicode character that iconv gives for the GB2312
// code: 16-wide glyphs as they are, 8-wide ones shifted right by 4 to stand in
// the middle; codes GB2312 leaves empty, or with no glyph in the source, blank.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "font/font_file.h"

constexpr int cclibGlyphCount = 7426;  // (7 + 72) rows of 94
constexpr int cclibSize = cclibGlyphCount * glyphBytes;
static_assert(cclibSize == 237632, "the full font is 237632 bytes");

// Fills `font` with UNIFONT.16 (font/unicode_font.h): every code point of the
// plane, its glyph placed as for CCLIB.16, or the box of its digits where the
// source has none. Errors as buildCclib's.
bool buildUnifont(const std::string& hexText, std::vector<uint8_t>& font, std::string* err);

// Fills `font` with cclibSize bytes. On a malformed line returns false with
// the line number and the offending text in `err`.
bool buildCclib(const std::string& hexText, std::vector<uint8_t>& font, std::string* err);
