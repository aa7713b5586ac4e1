// The command loop on the headless screen: the scroll check and redraw,
// the notices on the prompt line, the palette paging, and whole turns driven
// by an input script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "editor/command_input.h"
#include "editor/command_loop.h"
#include "editor/page_print.h"
#include "editor/screen.h"
#include "editor/screen_layout.h"
#include "editor_test_support.h"
#include "font/ascii_font.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_internal.h"

namespace {

// The bytes 0xB0 0xA1, which the scripts below type as keys 176 and 161.
const std::string H = hanzi(658);

// The ink of a one-byte character's 8 x 8 shape, as rows of '.' and '#'.
std::string shapeOf(char ch) {
    std::string out;
    for (int r = 0; r < 8; ++r) {
        // The cast keeps a character of 0x80 or more from becoming a negative index. Each shape
        // takes 8 bytes, so 'A' (65) starts at byte 520, and bit 7 is the leftmost pixel.
        uint8_t bits = asciiFont[static_cast<uint8_t>(ch) * 8 + r];
        for (int c = 0; c < 8; ++c) out += (bits & (0x80 >> c)) ? '#' : '.';
        out += '\n';
    }
    return out;
}

// The prompt line's first `n` characters as shapes, from the screen.
bool promptStartsWith(const std::string& text) {
    // Compares a prefix only: whatever follows on the line is ignored, and an empty text matches
    // any screen.
    for (size_t i = 0; i < text.size(); ++i)
        if (pixelRows(static_cast<int>(8 * i), 0, 8, 8) != shapeOf(text[i])) return false;
    return true;
}

// The top text row starts with `text` (one-byte characters).
bool rowShows(int row, const std::string& text) {
    // A text row is 24 pixels high from y 104, and the shape is compared from 8 pixels below its
    // top: y 112 for row 0, y 448 for row 14, the last on the screen.
    for (size_t i = 0; i < text.size(); ++i)
        if (pixelRows(static_cast<int>(8 * i), 104 + 24 * row + 8, 8, 8) != shapeOf(text[i])) return false;
    return true;
}

class LoopTest : public HeadlessEditor {};

// Rows 0 to 14 are on the screen, so 15 and -1 are the nearest rows off it on either side.
TEST_F(LoopTest, ScrollCheckBringsTheCursorsRowToTheTop) {
    enterGraphics("vga");
    std::string text;
    for (int i = 10; i < 60; ++i) text += "line " + std::to_string(i) + "\n";
    struct Case {
        const char* name;
        int line;   // the cursor's line
        int row;    // its row as a motion left it
    } cases[] = {
        {"a row below the screen", 20, 15},
        {"a row above the screen", 3, -1},
    };
    for (const auto& c : cases) {
        setText(text);
        // Byte 4 of the line is column 5, which the scroll has to keep while it changes the row.
        editor.cursor = cursorAfter(8 * c.line + 4);
        // Overrides the row that cursorAfter worked out, as if a motion had just carried the
        // cursor off the screen.
        editor.cursor.row = static_cast<int16_t>(c.row);
        // Column 0 stands for no redraw pending, so the one seen below comes from the scroll check
        // itself.
        editor.redrawFrom.column = 0;
        scrollAndRedraw(editor);
        EXPECT_EQ(editor.cursor.row, 0) << c.name;
        EXPECT_EQ(editor.cursor.column, 5) << c.name;
        EXPECT_EQ(editor.redrawFrom.column, 0) << c.name << ": the redraw is done";
        EXPECT_TRUE(rowShows(0, "line " + std::to_string(10 + c.line))) << c.name;
        EXPECT_TRUE(rowShows(14, "line " + std::to_string(10 + c.line + 14))) << c.name;
    }
}

TEST_F(LoopTest, ARowOnTheScreenRedrawsNothingButTheMark) {
    enterGraphics("vga");
    setText("abc\ndef");
    scrollAndRedraw(editor);
    // Makes sure the row was drawn to begin with; otherwise the untouched pixel at the end would
    // prove nothing.
    ASSERT_TRUE(rowShows(1, "def"));
    setfillstyle(SOLID_FILL, 5);
    bar(0, 128, 7, 143);  // over the 'd': only a redraw would restore it
    // The fill style outlasts the call to bar, so it is set back before the editor draws again.
    setfillstyle(SOLID_FILL, black);
    // Down brings the cursor from row 0 onto the painted cell itself, so even drawing the mark
    // there must leave the corner pixel alone.
    dispatchCommand(editor, menuDown);
    scrollAndRedraw(editor);
    EXPECT_EQ(getpixel(0, 128), 5u);
}

TEST_F(LoopTest, AFullTextRefusesInsertionWithANotice) {
    // The key is for the commandLoop call at the end; dispatchCommand is handed its codes directly
    // and the key stays unread until then.
    enterGraphics("vga", "key 27\n");
    setText(std::string(textCapacity, 'x'));
    editor.fileName = "test.txt";
    // A typed byte, Enter and a two-byte character, each of which must leave the text's length and
    // the modified flag as they were.
    for (CommandCode code : {CommandCode{'a'}, CommandCode{keyEnter}, packCharacter(HanziCode{0xB0, 0xA1})}) {
        // Takes the last pass's notice off the prompt line, so that each code has to put up its
        // own.
        showPrompt(editor, nullptr);
        editor.noticeShown = false;
        dispatchCommand(editor, code);
        EXPECT_EQ(editor.text.end - textStart, textCapacity) << code;
        EXPECT_FALSE(editor.modified) << code;
        EXPECT_TRUE(editor.noticeShown) << code;
        EXPECT_TRUE(promptStartsWith(textFullNotice)) << code;
    }
    // Paste of a clip that does not fit is refused the same way.
    editor.noticeShown = false;
    // One byte is the smallest clip that doesn't fit a full text.
    editor.clipboard.count = 1;
    editor.clipboard.bytes[0] = 'y';
    dispatchCommand(editor, menuPaste);
    EXPECT_TRUE(editor.noticeShown);
    // The next command read brings the file name back.
    EXPECT_EQ(commandLoop(editor), leaveWithoutSaving);
    EXPECT_TRUE(promptStartsWith("test.txt"));
    EXPECT_FALSE(editor.noticeShown);
}

// The same close request is sent before and after an edit. Unchanged text ends the loop as Quit
// does; changed text is kept, with a notice, and the program goes on. Esc then leaves in spite of
// the changes.
TEST_F(LoopTest, ClosingTheWindow) {
    enterGraphics("vga", "key 27\n");
    setText("abc");
    editor.fileName = "test.txt";
    EXPECT_EQ(dispatchCommand(editor, closeRequestCode), leaveWithoutSaving) << "nothing changed: ends as Quit";
    dispatchCommand(editor, 'x');
    // Puts the file name back first, so the notice found below must come from the close request.
    showPrompt(editor, nullptr);
    EXPECT_EQ(dispatchCommand(editor, closeRequestCode), keepGoing) << "changes: goes on";
    EXPECT_TRUE(promptStartsWith(unsavedNotice));
    EXPECT_EQ(currentText(), "xabc");
    EXPECT_EQ(commandLoop(editor), leaveWithoutSaving);
    EXPECT_TRUE(promptStartsWith("test.txt"));
}

// The title names the file, with "*" from the first edit on; "(UTF-8)"
// when Save writes UTF-8. Motions change nothing of it.
TEST_F(LoopTest, TheWindowTitleShowsUnsavedChangesAndTheEncoding) {
    // The bytes E2 80 93 in the titles are the en dash in UTF-8.
    enterGraphics("vga");
    struct Case {
        const char* name;
        TextEncoding encoding;
        CommandCode code;
        const char* before;
        const char* after;
    } cases[] = {
        {"a character typed", TextEncoding::gb2312, 'x', "notes.txt \xE2\x80\x93 hzedit",
         "*notes.txt \xE2\x80\x93 hzedit"},
        {"a deletion, in UTF-8", TextEncoding::utf8, menuDel, "notes.txt (UTF-8) \xE2\x80\x93 hzedit",
         "*notes.txt (UTF-8) \xE2\x80\x93 hzedit"},
        {"a motion", TextEncoding::gb2312, menuRight, "notes.txt \xE2\x80\x93 hzedit", "notes.txt \xE2\x80\x93 hzedit"},
    };
    for (const Case& c : cases) {
        // The second case expects a title without "*" although the first one edited the text, so
        // each case relies on setText to start unmodified.
        setText("abc");
        editor.fileName = "some/folder/notes.txt";
        editor.encoding = c.encoding;
        // Called by hand only for the title before the command; afterwards dispatchCommand must
        // have brought it up to date by itself.
        showWindowTitle(editor);
        EXPECT_EQ(windowRequests().title, c.before) << c.name;
        dispatchCommand(editor, c.code);
        EXPECT_EQ(windowRequests().title, c.after) << c.name;
    }
}

TEST_F(LoopTest, ACloseReadInsideAnotherCommandIsTheNextCommand) {
    enterGraphics("vga");
    setText("abc");
    // `deferred` holds a command that came in while another was waiting for input. No script is
    // given here, so the loop can end only by taking this code first.
    editor.deferred = closeRequestCode;
    EXPECT_EQ(commandLoop(editor), leaveWithoutSaving) << "read without waiting for input";
}

// A page moves by 32 glyphs while the strip shows 640 / 16 = 40, so 8 stay in view. Cnext moves
// only while start + 40 is below the count: 7360 + 40 = 7400 is below 7426 and gives 7392, but
// 7392 + 40 = 7432 is not. A font of just 40 glyphs never moves.
TEST_F(LoopTest, PalettePaging) {
    enterGraphics("vga");
    struct Case {
        const char* name;
        int start, glyphs;
        CommandCode code;
        int expected;
    } cases[] = {
        {"Cprev at 0 does nothing", 0, 7426, menuCprev, 0},
        {"Ctrl-R at 0 does nothing", 0, 7426, ctrlKey('R'), 0},
        {"Cprev", 64, 7426, menuCprev, 32},
        {"Ctrl-R", 64, 7426, ctrlKey('R'), 32},
        {"Cnext", 0, 7426, menuCnext, 32},
        {"Ctrl-F", 32, 7426, ctrlKey('F'), 64},
        {"Cnext while start + 40 is below the count", 7360, 7426, menuCnext, 7392},
        {"Cnext once start + 40 reaches the count", 7392, 7426, menuCnext, 7392},
        {"Cnext with a small font", 0, 40, menuCnext, 0},
    };
    for (const auto& c : cases) {
        editor.paletteStart = static_cast<int16_t>(c.start);
        editor.glyphCount = static_cast<int16_t>(c.glyphs);
        // Draws the strip at the case's start, so that the picture check also holds for commands
        // that must change nothing.
        drawPalette(editor, editor.paletteStart);
        dispatchCommand(editor, c.code);
        EXPECT_EQ(editor.paletteStart, c.expected) << c.name;
        EXPECT_EQ(pixelRows(0, paletteY, 16, 16), glyphPicture(c.expected)) << c.name;
    }
}

// `expectedPosition` counts bytes from the start of the text, so a Chinese character counts as
// two.
struct TurnCase {
    const char* name;
    std::string text;
    std::string script;
    LoopResult result;
    std::string expectedText;
    int expectedPosition;
};

TEST_F(LoopTest, WholeTurnsFromAScript) {
    const std::string G0 = hanzi(0), G1 = hanzi(1);  // the palette's first places at start
    // Positions show how far each turn went. In "ab" G0 "c" G0 G1 the glyph G0 is at bytes 2 and
    // 5, and 5 shows that the second search began past the first match. The arrow that answers
    // Jump is the bytes 0 and 72: the 0 ends the question with a jump to the start, and 72 is then
    // typed as 'H'. Copy takes one character and steps on, so two copies at the start of "abc"
    // collect "ab", and Paste puts it in at byte 2, leaving the cursor at 4.
    const TurnCase cases[] = {
        {"typing then Ctrl-Z", "", "text hi\nkey 13 26\n", saveAndLeave, "hi\n", 3},
        {"Esc leaves without saving", "ab", "text x\nkey 27\n", leaveWithoutSaving, "xab", 1},
        {"menu Save", "ab", "click 0 16\n", saveAndLeave, "ab", 0},
        {"menu Quit", "ab", "click 64 16\n", leaveWithoutSaving, "ab", 0},
        {"a palette pick is inserted lead byte first", "", "click 5 50\nkey 27\n", leaveWithoutSaving,
         "\xA9\xA1", 2},
        {"two high key bytes are one character", "", "key 176 161 27\n", leaveWithoutSaving, H, 2},
        {"a lone high key byte inserts nothing", "", "key 176 65 27\n", leaveWithoutSaving, "A", 1},
        {"Search for a typed character", "abcabc", "click 130 16\ntext c\nkey 27\n", leaveWithoutSaving,
         "abcabc", 2},
        {"Search for a picked glyph, twice", "ab" + G0 + "c" + G0 + G1,
         "click 130 16\nclick 10 50\nclick 130 16\nclick 10 50\nkey 27\n", leaveWithoutSaving,
         "ab" + G0 + "c" + G0 + G1, 5},
        {"a click in the text while Search waits: nothing searched", "abc\nabc",
         "click 130 16\nclick 8 130\nkey 27\n", leaveWithoutSaving, "abc\nabc", 5},
        {"Jump to 5", "0123456789", "click 192 16\ntext 5\nkey 27\n", leaveWithoutSaving, "0123456789", 5},
        {"Jump answered with an arrow: start, then 'H' typed", "0123456789",
         "key 0 77 0 77\nclick 192 16\nkey 0 72\nkey 27\n", leaveWithoutSaving, "H0123456789", 1},
        {"End from the menu", "ab\ncd", "click 576 16\nkey 27\n", leaveWithoutSaving, "ab\ncd", 5},
        {"Home from the menu", "ab\ncd", "click 576 16\nclick 512 16\nkey 27\n", leaveWithoutSaving, "ab\ncd", 0},
        {"Copy and Paste from the menu", "abc", "click 192 24\nclick 192 24\nclick 256 24\nkey 27\n",
         leaveWithoutSaving, "ababc", 4},
    };
    for (const auto& c : cases) {
        // A new display and script for each case, so the palette is at its first places again for
        // the clicks that pick G0.
        enterGraphics("vga", c.script);
        setText(c.text);
        // saveAndLeave is only the loop's answer; no file is looked at here.
        EXPECT_EQ(commandLoop(editor), c.result) << c.name;
        EXPECT_EQ(currentText(), c.expectedText) << c.name;
        EXPECT_EQ(editor.cursor.position - textStart, c.expectedPosition) << c.name;
    }
}

}  // namespace
