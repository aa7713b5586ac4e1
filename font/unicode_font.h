// UNIFONT.16: the glyphs of the characters beyond the GB2312 set. 65536
// glyphs of 32 bytes in the font file's form, the glyph of U+XXXX at byte
// 32 x 0xXXXX, built by tools/mkcclib from Unifont and found as CCLIB.16 is
// (locateFont). A code point Unifont leaves without a glyph holds a box that
// shows its four hexadecimal digits; a character past U+FFFF is drawn as
// U+FFFD. The font is read glyph by glyph (readFontBytes), so a program's
// memory does not grow with it.
#pragma once

#include <cstdint>

#include "font/font_file.h"

constexpr const char* unicodeFontName = "UNIFONT.16";
constexpr uint32_t unicodeFontGlyphs = 0x10000;
constexpr uint32_t replacementCharacter = 0xFFFD;

// The box that stands for `character` (its low 16 bits as four hex digits,
// two over two, inside a frame).
void drawCodeBox(uint32_t character, uint8_t glyph[glyphBytes]);

// The glyph of `character` from an open UNIFONT.16 (a closed one, or a font
// cut short, gives the box). True when it is a glyph of its own: not a box,
// and not U+FFFD standing in for a character past the plane.
bool readUnicodeGlyph(const FontFile& font, uint32_t character, uint8_t glyph[glyphBytes]);
