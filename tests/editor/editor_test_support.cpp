/*
 * Brings the editor's global state to a known start for a test, and turns what the code under test
 * leaves in the buffer or on the screen into values a test can compare. Tests of text alone fill
 * the buffer directly; tests of drawing go through the fixture, which resets graphics and state,
 * sets the environment, and only then enters graphics mode and draws. Both work on the one global
 * editor, so each setup starts by resetting it.
 */
#include "editor_test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/mouse_service.h"
#include "editor/screen.h"
#include "editor/screen_layout.h"
#include "font/font_file.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_internal.h"
#include "platform/graphics/graphics_test_hooks.h"

EditorState editor;

std::string hanzi(int glyph) {
    HanziCode code = codeOfGlyph(glyph);
    return std::string{static_cast<char>(code.lead), static_cast<char>(code.trail)};
}

void setText(std::string_view text, int16_t rows) {
    EditorState screen = editor;  // what the screen is, as it was
    resetEditorState(editor);
    editor.rowCount = rows ? rows : screen.rowCount ? screen.rowCount : 15;
    editor.fileName = screen.fileName;
    editor.glyphCount = screen.glyphCount;
    editor.renderer = screen.renderer;
    editor.markColumn = screen.markColumn;
    editor.markY = screen.markY;
    // Nothing here checks the length, so the caller must pass a text that fits the buffer after
    // textStart.
    std::memcpy(editor.text.bytes + textStart, text.data(), text.size());
    editor.text.end = static_cast<Position>(textStart + text.size());
}

std::string currentText() {
    return std::string(reinterpret_cast<const char*>(editor.text.bytes + textStart), editor.text.end - textStart);
}

Cursor cursorAfter(int n) {
    Cursor k{1, 0, textStart};
    for (int i = 0; i < n; ++i) advance(editor.text, k);
    return k;
}

Place placeOf(const Cursor& k) { return Place{k.column, k.row, k.position - textStart}; }

bool operator==(const Place& a, const Place& b) {
    return a.column == b.column && a.row == b.row && a.position == b.position;
}

std::ostream& operator<<(std::ostream& out, const Place& p) {
    return out << "(column " << p.column << ", row " << p.row << ", position " << p.position << ")";
}

void HeadlessEditor::enterGraphics(const char* adapter, const std::string& script, bool mouse) {
    resetGraphicsForTest();
    resetEditorState(editor);
    mouseX = -1;
    mouseY = 0;
    scriptPath = ::testing::TempDir() + "editor_test_keys_" + std::to_string(::getpid()) + ".txt";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before graphics mode is entered.
    std::ofstream(scriptPath) << script;
    ::setenv("HZ_DISPLAY", "headless", 1);
    ::setenv("HZ_ADAPTER", adapter, 1);
    ::setenv("HZ_KEYS", scriptPath.c_str(), 1);
    ::unsetenv("HZ_SCREEN_DUMP");
    if (mouse)
        ::unsetenv("HZ_MOUSE");
    else
        ::setenv("HZ_MOUSE", "none", 1);
    // A font left open by an earlier test is used again.
    if (editor.font.fd < 0) {
        ASSERT_TRUE(openFont(editor.font, HZ_BIN_DIR "/CCLIB.16"));
    }
    ASSERT_TRUE(enterGraphicsMode(editor));
    editor.fileName = "test.txt";
    drawFirstScreen(editor);
}

void HeadlessEditor::TearDown() {
    resetGraphicsForTest();
    if (!scriptPath.empty()) ::unlink(scriptPath.c_str());
}

unsigned pixel(int x, int y) { return getpixel(x, y); }

std::string pixelRows(int x, int y, int width, int height, bool colours) {
    std::string out;
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            unsigned c = getpixel(x + i, y + j);
            // The mask keeps the index within the 16 digits.
            out += colours ? "0123456789ABCDEF"[c & 15] : (c ? '#' : '.');
        }
        out += '\n';
    }
    return out;
}

std::string glyphPicture(int glyph) {
    uint8_t g[glyphBytes];
    readGlyph(editor.font, static_cast<GlyphIndex>(glyph), g);
    std::string out;
    for (int r = 0; r < glyphRows; ++r) {
        // The first byte is the left half: 0x80 0x01 gives '#', fourteen dots, '#'.
        unsigned row = g[2 * r] << 8 | g[2 * r + 1];
        for (int c = 0; c < 16; ++c) out += (row & (0x8000u >> c)) ? '#' : '.';
        out += '\n';
    }
    return out;
}
