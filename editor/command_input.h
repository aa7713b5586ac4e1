// The command reader: every command of the editor comes through readCommand.
//
// It shows the mouse pointer and polls, keyboard first, then the window's
// close request, then the mouse, until one of them gives a CommandCode
// (command_codes.h); the caller hides the pointer at once after it returns.
// A high key byte counts only with a high byte (up to 254) waiting right
// after it: the two are one two-byte character. A click on the Ruler moves
// the palette and gives nothing: the reader goes on waiting, as it does for
// clicks above the menu and in the gap under it.
#pragma once

#include <cstdint>

#include "editor/command_codes.h"
#include "editor/editor_state.h"

// What a click at (x, y) means, sorted by 8-pixel grid rows.
struct Click {
    enum Kind { nothing, menu, glyph, ruler, text } kind;
    CommandCode code;      // menu: its code; glyph: the two-byte code
    int16_t glyphNumber;   // glyph: paletteStart + x / 16
    int16_t paletteStart;  // ruler: where the strip moves
    int16_t column;        // text: 1-based column
    int16_t row;           // text: text row (may be off the screen)
};

Click classifyClick(const EditorState& editor, int16_t x, int16_t y);

// Reads one command. A click in the text area moves the edit cursor, one on
// the Ruler the palette, before the reader returns or goes on waiting.
CommandCode readCommand(EditorState& editor);
