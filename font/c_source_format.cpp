// A C99 source of the glyphs, for microcontrollers: the bitmaps as one
// constant array (in flash on most targets), the code points sorted beside
// them, and a binary search.
#include <cstdio>

#include "font/exchange_formats.h"
#include "font/exchange_text.h"

static constexpr int bytesPerLine = 16;  // one glyph takes two lines of the array

// The glyphs must come in ascending order of character, as gatherGlyphs returns them: nothing here
// sorts, and the search in the written source would miss characters in an unsorted table.
std::string cSourceOf(const ExchangeGlyphs& glyphs, std::string_view from) {
    std::string out;
    out += "/* ";
    out += from;
    out += " as a C array, written by hzfont --export c.\n"
           " * Each glyph is 16 x 16 pixels in 32 bytes: 16 rows from the top, 2 bytes a\n"
           " * row, the first byte the left 8 pixels, the most significant bit leftmost.\n"
           " * Characters below U+0080 are 8 pixels wide, in the left byte of each row.\n"
           " * Declare the lookup where it is used as:\n"
           " *   const uint8_t *hz_glyph(uint32_t code_point);\n"
           " * It returns the glyph's 32 bytes, or NULL for a character the font lacks. */\n"
           "#include <stddef.h>\n"
           "#include <stdint.h>\n\n";
    char line[96];
    // Comes before the arrays because both are sized by it, and the search takes it as its upper
    // bound.
    std::snprintf(line, sizeof line, "#define HZ_GLYPH_COUNT %zu\n\n", glyphs.size());
    out += line;

    out += "static const uint32_t codePoints[HZ_GLYPH_COUNT] = {\n";
    for (size_t i = 0; i < glyphs.size(); ++i) {
        // Eight code points a line. The newline follows the eighth or the very last, so ten glyphs
        // make a line of eight and one of two.
        std::snprintf(line, sizeof line, "%s0x%04X,%s", i % 8 == 0 ? "    " : " ", glyphs[i].character,
                      i % 8 == 7 || i + 1 == glyphs.size() ? "\n" : "");
        out += line;
    }
    out += "};\n\nstatic const uint8_t glyphs[HZ_GLYPH_COUNT][32] = {\n";
    for (const ExchangeGlyph& glyph : glyphs) {
        std::snprintf(line, sizeof line, "    /* U+%04X */ {", glyph.character);
        out += line;
        for (int i = 0; i < glyphBytes; ++i) {
            if (i % bytesPerLine == 0) out += "\n        ";
            out += "0x";
            appendHexByte(out, glyph.rows[i]);
            // Byte 15 ends a line and gets a comma without a trailing blank; byte 31 is the
            // glyph's last and gets none; the others get a comma and a blank.
            out += i + 1 < glyphBytes ? (i % bytesPerLine == bytesPerLine - 1 ? "," : ", ") : "";
        }
        out += "},\n";
    }
    // The written search narrows [low, high) to the first code point not below the one asked for.
    // That can be the end of the table, so the index is tested before the array is read.
    out += "};\n\n"
           "const uint8_t *hz_glyph(uint32_t code_point);\n\n"
           "const uint8_t *hz_glyph(uint32_t code_point) {\n"
           "    size_t low = 0, high = HZ_GLYPH_COUNT;\n"
           "    while (low < high) {\n"
           "        size_t middle = low + (high - low) / 2;\n"
           "        if (codePoints[middle] < code_point) low = middle + 1;\n"
           "        else high = middle;\n"
           "    }\n"
           "    return low < HZ_GLYPH_COUNT && codePoints[low] == code_point ? glyphs[low] : NULL;\n"
           "}\n";
    return out;
}
