// The command reader: every editor command comes through readCommand. It
// shows the pointer and polls keyboard, close request, then mouse for a
// CommandCode; the caller hides the pointer right after. A high key byte
// counts only with a high byte (up to 254) right after it. Ruler clicks move
// the palette and, like clicks above or just under the menu, give nothing.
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

// A text click moves the edit cursor before the reader returns.
CommandCode readCommand(EditorState& editor);
