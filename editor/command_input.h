// The command reader: every command of the editor comes through readCommand.
//
// It shows the mouse pointer and polls, keyboard first, until a key or a
// click gives a CommandCode; the caller hides the pointer at once after it
// returns. CommandCode values:
//   below -255   a two-byte character, lead byte in the low half (a glyph
//                picked in the palette, or two high key bytes typed together)
//   -20 .. -2    the 19 menu commands (seven also from extended keys)
//   -1           the empty tenth place of menu row 2
//   1            a click in the text area, which has already moved the cursor
//   1 .. 255     a key byte
//   closeRequestCode  the window was asked to close
// A click on the Ruler moves the palette and gives nothing: the reader goes
// on waiting, as it does for clicks above the menu and in the gap under it.
#pragma once

#include <cstdint>

#include "editor/editor_state.h"

constexpr CommandCode closeRequestCode = 256;  // beyond every key byte
constexpr CommandCode textClickCode = 1;

// What a click at (x, y) means, sorted by 8-pixel grid rows.
struct Click {
    enum Kind { nothing, menu, glyph, ruler, text } kind;
    CommandCode code;      // menu: its code; glyph: the two-byte code
    int16_t glyphNumber;   // glyph: paletteStart + x / 16
    int16_t paletteStart;  // ruler: where the strip moves
    int16_t column;        // text: 1-based column
    int16_t row;           // text: text row (may be off the screen)
};

Click classifyClick(int16_t x, int16_t y);

// The code of an extended key (the byte after a 0), or 0 for the keys the
// editor does not know.
CommandCode extendedKeyCode(int scanCode);

CommandCode readCommand();
