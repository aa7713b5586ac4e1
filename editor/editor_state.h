// The editor's state: one record with one instance (editor_main.cpp's), handed
// to every operation by reference. Start-up fills it, the command loop changes
// it, leaving saves from it; nothing of the editor is stored anywhere else.
#pragma once

#include <cstdint>
#include <string>

#include "editor/clipboard.h"
#include "editor/command_codes.h"
#include "editor/file_identity.h"
#include "editor/text_buffer.h"
#include "font/font_file.h"
#include "text/own_codes.h"
#include "text/text_encoding.h"

// One putimage per glyph on EGA and VGA, pixel by pixel on any other adapter.
enum class Renderer : uint8_t { image, pixel };

struct EditorState {
    const char* fileName = "";  // the text file, as given on the command line (or chosen at Save as)
    bool untitled = false;      // started without a file: Save asks for its name first
    std::string chosenName;     // the name Save as took, which fileName then points at
    TextBuffer text{};          // the text, with its LF sentinel
    Cursor cursor{};            // the edit cursor: where typing goes
    Cursor redrawFrom{};        // where the pending redraw begins; column 0: none pending
    Clipboard clipboard{};      // the clip of Copy / Del, pasted by Paste
    FontFile font{};            // CCLIB.16, open for the whole run
    FontFile unicodeFont{};     // UNIFONT.16, for the characters beyond the set; closed: boxes
    int graphDriver = 0;        // driver number initgraph found: 3 EGA, 9 VGA, other
    int graphMode = 0;          // mode number initgraph set
    Renderer renderer = Renderer::image;  // chosen once by the driver number
    int16_t rowCount = 0;       // text rows on the screen: 15 at 480 lines, 10 at 350
    int16_t paletteStart = 0;   // first glyph of the strip, a multiple of 32
    int16_t glyphCount = 0;     // glyphs in the font: its length / 32, low 16 bits
    int16_t markColumn = 0;     // column of the cursor mark on the screen; 0: none drawn
    int16_t markY = 0;          // its y, so that drawing it there again removes it
    bool modified = false;      // the text changed since it was loaded
    bool noticeShown = false;   // a notice is on the prompt line until the next command is read
    bool fileTooLong = false;   // the file held more text than the buffer: only its start is here
    std::string fileTail;       // the file's raw bytes after the text (the rest of a long file, or from its
                                // Ctrl-Z on), written back after it on save
    bool fileRead = false;      // the file was there and was read (an empty text may then be saved)
    bool heldText = false;      // the text has not been empty at some time since loading
    FileIdentity loadedFile;    // the file as it was when read: Save replaces only that one
    TextEncoding encoding = TextEncoding::gb2312;  // how Save writes the text
    EncodingMode readMode = EncodingMode::automatic;  // HZ_ENCODING as the text was read
    LineEnds lineEnds = LineEnds::crlf;  // the file's own line ends (GB2312 mode always writes CR LF)
    bool byteOrderMark = false; // UTF-8: the file began with U+FEFF, which Save writes back first
    OwnCodes ownCodes{};        // the text's own codes, for its characters beyond the GB2312 set
    CommandCode deferred = 0;   // a command read inside another one (a close request), run next turn
};

// Back to the start-up state (empty text, cursors at column 1 of row 0); the
// font is not touched.
void resetEditorState(EditorState& editor);
