// Builds CCLIB.16 from a .hex bitmap font ("CODEPOINT:HEXBITS" per line, 32 hex
// digits for an 8-wide glyph, 64 for a 16-wide one). Codes go in order, rows
// 0xA1..0xA7 and 0xB0..0xF7, cells 0xA1..0xFE; 8-wide glyphs are shifted right
// by 4 to stand centred; empty codes or glyphs missing in the source are blank.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "font/font_file.h"

constexpr int cclibGlyphCount = 7426;  // (7 + 72) rows of 94
constexpr int cclibSize = cclibGlyphCount * glyphBytes;
static_assert(cclibSize == 237632, "the full font is 237632 bytes");

// UNIFONT.16 (font/unicode_font.h): every code point of the plane, placed as
// for CCLIB.16, or the box of its digits where the source has none. Errors as
// buildCclib's.
bool buildUnifont(const std::string& hexText, std::vector<uint8_t>& font, std::string* err);

// On a malformed line, false with its number and text in `err`.
bool buildCclib(const std::string& hexText, std::vector<uint8_t>& font, std::string* err);
