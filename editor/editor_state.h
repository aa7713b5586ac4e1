// The editor's state: one record, one instance, for the whole run.
//
// Start-up fills it in (file name, text, font, screen size), the command loop
// and the operations it dispatches change it, leaving reads it to save. The
// drawing layer keeps its own few fields (renderer, glyph buffers, cursor
// mark) in screen.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "editor/clipboard.h"
#include "editor/text_buffer.h"
#include "font/font_file.h"

using CommandCode = int16_t;

struct EditorState {
    const char* fileName = "";  // the text file, as given on the command line
    TextBuffer text{};          // the text, with its LF sentinel
    Cursor cursor{};            // the edit cursor: where typing goes
    Cursor redrawFrom{};        // where the pending redraw begins; column 0: none pending
    Clipboard clipboard{};      // the clip of Copy / Del, pasted by Paste
    FontFile font{};            // CCLIB.16, open for the whole run
    int graphDriver = 0;        // driver number initgraph found: 3 EGA, 9 VGA, other
    int graphMode = 0;          // mode number initgraph set
    int16_t rowCount = 0;       // text rows on the screen: 15 at 480 lines, 10 at 350
    int16_t paletteStart = 0;   // first glyph of the strip, a multiple of 32
    int16_t glyphCount = 0;     // glyphs in the font: its length / 32, low 16 bits
    bool modified = false;      // the text changed since it was loaded
    bool noticeShown = false;   // a notice is on the prompt line until the next command is read
    bool fileTooLong = false;   // the file held more text than the buffer: only its start is here
    std::string fileTail;       // then the file's raw bytes after the last one taken, written back on save
    CommandCode deferred = 0;   // a command read inside another one (a close request), run next turn
};

extern EditorState editor;

// Puts the state back as start-up finds it: empty text with its sentinel,
// cursors at column 1 of row 0, empty clipboard. The font is not touched.
void resetEditorState();
