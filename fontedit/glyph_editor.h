// hzfont: the glyph editor. It changes single 16 x 16 glyphs of a font file
// in place and appends new ones at its end, on the text console.
//
// Order of calls: runHzfont from main. It opens the font file, an ordinary
// file only (read and write, never created or emptied), then runs the
// prompt loop: the user names a glyph by its number, edits it on a grid of
// one character a pixel (arrows and space, or the mouse), and Return writes
// its 32 bytes at glyph x 32 while Esc drops it; 0 at the prompt ends the run.
//
// Error policy: a missing argument, or a file that cannot be opened or is no
// ordinary file (a folder, a FIFO, a device), gives the usage text (status
// 2), the file named with the reason on standard error first; an unknown
// HZ_ENCODING or a font too large to count gives a message (status 1); once editing has
// begun, a glyph that cannot be written is reported on the next prompt screen
// and the run goes on, to end with status 1.
#pragma once

#include <cstdint>

#include "platform/exit_status.h"

// glyphCount is signed 16-bit, as the whole suite holds it.
constexpr int maxGlyphCount = 32767;

// The number an answer at the prompt names: leading blanks skipped, an
// optional sign, then digits; 0 when there is none. Saturates far outside
// what a font can hold.
long answerOf(const char* line);

// Switches the pixel at (column, row) of a 32-byte glyph.
void toggleCell(uint8_t glyph[32], int column, int row);

// What readKeyOrClick read: a key byte (0 for an extended key, whose scan
// code the caller reads next) or a click, with the click's text cell.
struct KeyOrClick {
    int16_t key;     // the key byte, or keyClick
    int16_t column;  // of a click: the text column, from 0; 0 for a key
    int16_t line;    // of a click: the text line, from 0; 0 for a key
};
constexpr int16_t keyClick = -1;

// Waits for a key or a click. Shows the mouse pointer while it waits and
// hides it again before it returns; mouseX and mouseY keep the driver's units.
KeyOrClick readKeyOrClick();

int runHzfont(int argc, char** argv);
