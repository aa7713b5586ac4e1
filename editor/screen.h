// Drawing the editor's screen.
//
// Order of calls: enterGraphicsMode once (the driver it finds chooses the
// renderer and the number of text rows), drawFirstScreen once (menu, frame
// lines, Ruler, prompt; from then on lines are drawn by exclusive-or), then
// drawPalette, drawTextFrom and drawCursorMark as the command loop needs
// them. Nothing is drawn that did not change: the text from an edited place
// down, the cursor mark as two exclusive-or lines, the strip when it moves.
//
// A glyph is drawn by one of two renderers: the image renderer (one
// putimage, green ink) on EGA and VGA, the pixel renderer (256 putpixel,
// white ink) on any other adapter. One-byte characters are drawn green with
// the library's 8 x 8 font in the lower half of their cell.
//
// What is drawn comes from the editor's state, handed in; what the drawing
// must remember (the renderer, where the mark stands) is kept there too.
#pragma once

#include <cstdint>

#include "editor/editor_state.h"
#include "editor/text_buffer.h"

// Graphics mode as the editor enters it: the linked-in driver registered,
// initgraph detecting the adapter, then the renderer (the image renderer for
// drivers 3, EGA, and 9, VGA; the pixel renderer for any other) and the
// number of text rows chosen by what it found. False when initgraph failed:
// the next drawing call then ends the program with the reason.
bool enterGraphicsMode(EditorState& editor);

// Menu, frame lines, Ruler (which sets glyphCount from the font) and the
// prompt line; from then on lines are drawn by exclusive-or.
void drawFirstScreen(EditorState& editor);
void drawPalette(const EditorState& editor, int16_t firstGlyph);

// Shows `text` on the prompt line, or the file name when `text` is null. The
// whole width of the line is cleared first.
void showPrompt(const EditorState& editor, const char* text);

// Draws the text from k's place down to the last text row, walking k
// forward; the end of the text clears the rest of the screen.
void drawTextFrom(const EditorState& editor, Cursor& k);

// Moves the cursor mark under k's cell.
void drawCursorMark(EditorState& editor, const Cursor& k);
