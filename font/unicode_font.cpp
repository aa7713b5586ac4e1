/*
 * Fetches one glyph from the Unicode font at the offset its code point gives, and draws a box of
 * hex digits when the bytes cannot be read in full. The same drawing tells a real glyph from a
 * filler: the bytes read are compared with a freshly drawn box, so the pixels set here must match
 * the boxes stored in the font bit for bit.
 */
#include "font/unicode_font.h"

#include <cstring>

namespace {

// Hex digits of 3 x 5 pixels, one row a byte, the leftmost pixel at 0x4.
constexpr uint8_t digitRows[16][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}, {7, 5, 7, 5, 5}, {6, 5, 6, 5, 6},
    {7, 4, 4, 4, 7}, {6, 5, 5, 5, 6}, {7, 4, 7, 4, 7}, {7, 4, 7, 4, 4},
};

void setPixel(uint8_t glyph[glyphBytes], int row, int column) {
    glyph[2 * row + column / 8] = static_cast<uint8_t>(glyph[2 * row + column / 8] | 0x80 >> (column % 8));
}

}  // namespace

void drawCodeBox(uint32_t character, uint8_t glyph[glyphBytes]) {
    std::memset(glyph, 0, glyphBytes);
    // Starting at 1 and stopping one short leaves the four corners blank. One counter serves rows
    // and columns because the glyph is square.
    for (int k = 1; k < glyphColumns - 1; ++k) {
        setPixel(glyph, 0, k);
        setPixel(glyph, glyphRows - 1, k);
        setPixel(glyph, k, 0);
        setPixel(glyph, k, glyphColumns - 1);
    }
    for (int place = 0; place < 4; ++place) {
        // Highest digit first: U+4E2D gives 4, E, 2, D for places 0 to 3.
        const uint32_t digit = character >> (12 - 4 * place) & 0xF;
        const int top = place < 2 ? 3 : 9, left = place % 2 == 0 ? 4 : 9;
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 3; ++c)
                if (digitRows[digit][r] >> (2 - c) & 1) setPixel(glyph, top + r, left + c);
    }
}

bool readUnicodeGlyph(const FontFile& font, uint32_t character, uint8_t glyph[glyphBytes]) {
    const bool beyondPlane = character >= unicodeFontGlyphs;
    const uint32_t shown = beyondPlane ? replacementCharacter : character;
    if (readFontBytes(font, int64_t{shown} * glyphBytes, glyph, glyphBytes) != glyphBytes) {
        drawCodeBox(shown, glyph);
        return false;
    }
    if (beyondPlane) return false;
    uint8_t box[glyphBytes];
    drawCodeBox(shown, box);
    return std::memcmp(box, glyph, glyphBytes) != 0;
}
