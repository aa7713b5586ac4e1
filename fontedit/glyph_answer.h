// What an answer at hzfont's prompt names: a glyph by its number (as the
// prompt always took it), by a character, or by a four-digit GB2312 code.
//
//   "659", " 659x"  the number read as strtol reads it (0 ends the run)
//   "啊"            one character, read as HZ_ENCODING reads text: UTF-8, or
//                   the two bytes of its GB2312 code; its glyph's number
//   "B0A1", "b0a1"  the GB2312 code in hexadecimal; its glyph's number
//
// A code's glyph number is glyphIndexOf + 1, so "啊" is 659 like its number.
#pragma once

#include <cstdint>

#include "text/text_encoding.h"

struct GlyphAnswer {
    long number;         // the glyph number named, as a typed number would be
    uint32_t character;  // a character with no glyph in the font (not in GB2312), 0 when none:
                         // `number` is then -1, an answer that asks again
};

GlyphAnswer glyphAnswerOf(const char* line, EncodingMode mode);
