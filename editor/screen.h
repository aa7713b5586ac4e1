// Drawing the editor's screen. Order: enterGraphicsMode, drawFirstScreen,
// then drawPalette, drawTextFrom and drawCursorMark as needed; only what
// changed is redrawn. Glyphs use the image renderer (one putimage, green) on
// EGA and VGA, else the pixel renderer (256 putpixel, white); one-byte
// characters are green 8 x 8 in the lower half of their cell. All state,
// including the renderer and the mark's place, lives in the editor's record.
#pragma once

#include <cstdint>

#include "editor/editor_state.h"
#include "editor/text_buffer.h"

// The detected driver (3 EGA, 9 VGA: image renderer) picks the renderer and
// the text rows. False when initgraph failed: the next drawing call then ends
// the program with the reason.
bool enterGraphicsMode(EditorState& editor);

// The Ruler sets glyphCount from the font; from here on lines are drawn by
// exclusive-or.
void drawFirstScreen(EditorState& editor);
void drawPalette(const EditorState& editor, int16_t firstGlyph);

// A null `text` shows the file name; the whole line is cleared first.
void showPrompt(const EditorState& editor, const char* text);

// Walks k forward to the last text row; past the text's end the rest of the
// screen is cleared.
void drawTextFrom(const EditorState& editor, Cursor& k);

void drawCursorMark(EditorState& editor, const Cursor& k);
