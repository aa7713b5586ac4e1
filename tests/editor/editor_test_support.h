// Helpers shared by the editor's unit tests: texts put straight into the
// editor's buffer, and the headless screen with the real font.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "editor/editor_state.h"

// The editor's state for the tests, as hzedit has its one.
extern EditorState editor;

// The two bytes of the GB2312 character with glyph number g (0xB0 0xA1 for 658).
std::string hanzi(int glyph = 658);

// Puts `text` into the editor as if just loaded, the edit cursor at the
// start. What belongs to the screen stays (the renderer, the mark, the glyph
// count, the file name; rowCount: `rows` when given, else as it was, else 15).
void setText(std::string_view text, int16_t rows = 0);
std::string currentText();

// A cursor walked from the start over n characters.
Cursor cursorAfter(int n);

struct Place {
    int column, row, position;  // position counted from the text's start, 0 the first byte
};
Place placeOf(const Cursor& k);
bool operator==(const Place& a, const Place& b);
std::ostream& operator<<(std::ostream& out, const Place& p);

// A fixture with graphics mode entered on the headless display, the editor
// state reset, the font CCLIB.16 of the build open, and the first screen
// drawn. `script` is the
// input script (HZ_KEYS) for the test; it must hold every event the test
// reads, since a script that runs out ends the test program.
class HeadlessEditor : public ::testing::Test {
protected:
    void enterGraphics(const char* adapter = "vga", const std::string& script = "", bool mouse = true);
    void TearDown() override;
    std::string scriptPath;
};

// A pixel's colour on the screen.
unsigned pixel(int x, int y);

// The pixels of a rectangle as rows of characters: '.' for colour 0, '#' for
// any other (or the colour's hex digit with `colours`).
std::string pixelRows(int x, int y, int width, int height, bool colours = false);

// A glyph of the font as rows of '.' and '#'.
std::string glyphPicture(int glyph);
