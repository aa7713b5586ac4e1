// hzfont: edits single 16 x 16 glyphs of a font file in place, or appends new
// ones, on the text console. The font must be an ordinary file (opened read and
// write, never created or emptied). At the prompt a glyph number; edit on a
// grid (arrows and space, or the mouse); Return writes its 32 bytes at glyph x
// 32, Esc drops it; 0 ends. A bad argument or unopenable file gives the usage
// (status 2) after the reason; a bad HZ_ENCODING or uncountable font, status 1;
// a failed write is shown on the next prompt and the run ends with status 1.
#pragma once

#include <cstdint>

#include "platform/exit_status.h"

// Signed 16-bit, as the whole suite holds glyphCount.
constexpr int maxGlyphCount = 32767;

// Leading blanks, an optional sign, digits; 0 when none. Saturates far outside
// a font's range.
long answerOf(const char* line);

void toggleCell(uint8_t glyph[32], int column, int row);

// A key byte (0 for an extended key; its scan code comes next) or a click with
// its text cell.
struct KeyOrClick {
    int16_t key;     // the key byte, or keyClick
    int16_t column;  // of a click: the text column, from 0; 0 for a key
    int16_t line;    // of a click: the text line, from 0; 0 for a key
};
constexpr int16_t keyClick = -1;

// Shows the pointer only while waiting; mouseX and mouseY keep driver units.
KeyOrClick readKeyOrClick();

int runHzfont(int argc, char** argv);
