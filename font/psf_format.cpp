// PSF2, the Linux console's font file: a 32-byte header of little-endian
// words, the glyphs (height rows of (width + 7) / 8 bytes, the most
// significant bit leftmost: for 16 x 16 the font file's own 32 bytes), then
// the Unicode table, each glyph's character in UTF-8 closed by 0xFF.
#include <cstring>

#include "font/exchange_formats.h"

static constexpr uint32_t psf2Magic = 0x864AB572;
static constexpr uint32_t psf2HeaderSize = 32;
static constexpr uint32_t psf2HasUnicodeTable = 1;
static constexpr uint8_t psf2Separator = 0xFF;  // ends a glyph's entry in the table

static void appendWord(std::string& out, uint32_t word) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(word >> (8 * i) & 0xFF);
}

static void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string psfOf(const ExchangeGlyphs& glyphs) {
    std::string out;
    appendWord(out, psf2Magic);
    appendWord(out, 0);  // version
    appendWord(out, psf2HeaderSize);
    appendWord(out, psf2HasUnicodeTable);
    appendWord(out, static_cast<uint32_t>(glyphs.size()));
    appendWord(out, glyphBytes);
    appendWord(out, glyphRows);
    appendWord(out, glyphColumns);
    for (const ExchangeGlyph& glyph : glyphs) out.append(reinterpret_cast<const char*>(glyph.rows), glyphBytes);
    for (const ExchangeGlyph& glyph : glyphs) {
        appendUtf8(out, glyph.character);
        out += static_cast<char>(psf2Separator);
    }
    return out;
}
