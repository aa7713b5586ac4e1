// The command reader: the click bands, and keys and clicks from an input
// script on the headless display.
#include <gtest/gtest.h>

#include <string>

#include "editor/command_codes.h"
#include "editor/command_input.h"
#include "editor/command_loop.h"
#include "platform/mouse_service.h"
#include "editor/screen.h"
#include "editor/screen_layout.h"
#include "editor_test_support.h"
#include "platform/graphics/graphics.h"
#include "platform/mouse_driver.h"

namespace {

// One point and the click it has to give. For Click::nothing the two numbers are fillers, because
// the test then compares the kind alone.
struct ClickCase {
    const char* name;
    int x, y;
    Click::Kind kind;
    int value;  // menu / glyph: the code; ruler: paletteStart; text: column
    int row;    // text: the row
};

// The points sit on both sides of each border, so a band that shifts by one pixel fails by name.
// The menu fills y 16 to 31 in two rows of 8, the palette y 40 to 71 and the Ruler y 72 to 103,
// and text rows of 24 start at y 104. A menu place is 64 wide and codes count up along a row: x
// 576 is place 9, so the first row gives -20 + 9 = -11.
TEST(ClickBands, EveryBandEdge) {
    resetEditorState(editor);
    // The Ruler's answers depend on this count: x 639 gives 639 * 7426 / 640 = 7414, and down to a
    // multiple of 32 that is 7392.
    editor.glyphCount = 7426;
    editor.paletteStart = 0;
    const ClickCase cases[] = {
        {"y 15: above the menu", 10, 15, Click::nothing, 0, 0},
        {"y 0", 10, 0, Click::nothing, 0, 0},
        {"y 16, x 0: Save", 0, 16, Click::menu, -20, 0},
        {"x 63: still Save", 63, 16, Click::menu, -20, 0},
        {"x 64: Quit", 64, 16, Click::menu, -19, 0},
        {"y 23, x 576: End", 576, 23, Click::menu, -11, 0},
        {"y 23, x 639: End", 639, 23, Click::menu, -11, 0},
        {"y 24, x 0: Pgup", 0, 24, Click::menu, -10, 0},
        {"x 512: Cnext", 512, 24, Click::menu, -2, 0},
        {"x 575: Cnext", 575, 31, Click::menu, -2, 0},
        {"x 576: the empty place", 576, 24, Click::menu, -1, 0},
        {"y 31, x 639: the empty place", 639, 31, Click::menu, -1, 0},
        {"y 32: the gap", 10, 32, Click::nothing, 0, 0},
        {"y 39: the gap", 10, 39, Click::nothing, 0, 0},
        {"y 40, x 0: glyph 0", 0, 40, Click::glyph, -24151, 0},
        {"x 15: glyph 0", 15, 59, Click::glyph, -24151, 0},
        {"x 16: glyph 1", 16, 71, Click::glyph, -23895, 0},
        {"y 72, x 0: Ruler at 0", 0, 72, Click::ruler, 0, 0},
        {"y 103, x 639: Ruler at 7392", 639, 103, Click::ruler, 7392, 0},
        {"x 320: Ruler at 3712", 320, 80, Click::ruler, 3712, 0},
        {"y 104, x 0: column 1 of row 0", 0, 104, Click::text, 1, 0},
        {"x 7: column 1", 7, 110, Click::text, 1, 0},
        {"y 127, x 632: column 80", 632, 127, Click::text, 80, 0},
        {"x 639: column 80", 639, 127, Click::text, 80, 0},
        {"y 128: row 1", 8, 128, Click::text, 2, 1},
        {"y 479: row 15, off the screen", 8, 479, Click::text, 2, 15},
    };
    for (const auto& c : cases) {
        Click click = classifyClick(editor, static_cast<int16_t>(c.x), static_cast<int16_t>(c.y));
        EXPECT_EQ(click.kind, c.kind) << c.name;
        // Only the members that belong to the expected kind are compared. The row matters for text
        // alone.
        switch (c.kind) {
            case Click::menu:
            case Click::glyph: EXPECT_EQ(click.code, c.value) << c.name; break;
            case Click::ruler: EXPECT_EQ(click.paletteStart, c.value) << c.name; break;
            case Click::text:
                EXPECT_EQ(click.column, c.value) << c.name;
                EXPECT_EQ(click.row, c.row) << c.name;
                break;
            case Click::nothing: break;
        }
    }
}

// A pick is paletteStart plus x / 16, whatever the y within the band. Codes run through 94 trail
// bytes from 0xA1 for each lead byte from 0xA9 on, with the trail in the high byte. Glyph 658 is 7
// * 94, so its lead is 0xB0 and its trail 0xA1: 0xA1B0, or -24144 as a signed number. Glyph 8177
// is 86 * 94 + 93, lead 0xFF and trail 0xFE; one glyph further the lead would no longer fit a
// byte.
TEST(ClickBands, GlyphPicksFollowThePalette) {
    resetEditorState(editor);
    editor.glyphCount = 7426;
    struct Case {
        const char* name;
        int paletteStart, x;
        Click::Kind kind;
        int code;
    } cases[] = {
        {"glyph 658 is the first hanzi", 640, 16 * 18, Click::glyph, -24144},
        {"glyph 8177 is the last with a code", 8160, 16 * 17, Click::glyph, -257},
        {"glyph 8178 has none: nothing", 8160, 16 * 18, Click::nothing, 0},
        {"a place past the font still picks its number", 7424, 16 * 5, Click::glyph,
         static_cast<int16_t>(0xA4F8)},  // glyph 7429: lead 0xF8, trail 0xA4
    };
    for (const auto& c : cases) {
        // The strip is never drawn here: classifyClick works from the editor's numbers, not from
        // the screen.
        editor.paletteStart = static_cast<int16_t>(c.paletteStart);
        Click click = classifyClick(editor, static_cast<int16_t>(c.x), 50);
        EXPECT_EQ(click.kind, c.kind) << c.name;
        if (c.kind == Click::glyph) {
            EXPECT_EQ(click.code, c.code) << c.name;
        }
    }
    // Without glyphs the Ruler takes the strip to glyph 0.
    editor.glyphCount = 0;
    // With a count of 0 the same sum gives 600 * 0 / 640 = 0.
    EXPECT_EQ(classifyClick(editor, 600, 80).paletteStart, 0);
}

// `mouse` defaults to true, so only the case without a mouse has to spell it out.
struct ReadCase {
    const char* name;
    std::string script;
    CommandCode expected;
    bool mouse = true;
};

class ReadCommandTest : public HeadlessEditor {
protected:
    // Starts the display anew for each script, so input left over from one case can't reach the
    // next, and reads exactly one command.
    CommandCode read(const std::string& script, bool mouse = true) {
        enterGraphics("vga", script, mouse);
        CommandCode code = readCommand(editor);
        mouseService(mouseHide);
        return code;
    }
};

// Where an event must give nothing, the script goes on with a key or click that has a code of its
// own; getting that code shows that the reader skipped the first and went on waiting. A high byte
// waits for a second one: in 176 255 161 the 255 is no partner for 176 but takes its place as
// lead, and 161 completes it, hence 0xA1FF with the lead in the low byte.
TEST_F(ReadCommandTest, KeysAndClicksGiveTheirCodes) {
    const ReadCase cases[] = {
        {"a key byte", "key 65\n", 65},
        {"Ctrl-A reads as 1", "key 1\n", 1},
        {"an arrow", "key 0 72\n", -14},
        {"Del", "key 0 83\n", -8},
        {"Home and End keys are dropped", "key 0 71 0 79 27\n", 27},
        {"two high bytes make one character", "key 176 161\n", -24144},
        {"a high byte and a low one: the low one alone", "key 176 65\n", 65},
        {"a high byte, then an extended key", "key 200 0 72\n", -14},
        {"a high byte and 255: 255 looks for its own partner", "key 176 255 161\n",
         static_cast<CommandCode>(0xA1FF)},
        {"a high byte with nothing after it does nothing", "key 176\nclick 0 16\n", -20},
        {"a menu click", "click 64 16\n", -19},
        {"a palette click", "click 5 50\n", -24151},
        {"the right button acts as the left", "click 64 24 right\n", -9},
        {"the middle button alone does nothing", "click 64 24 middle\nkey 27\n", 27},
        {"clicks above the menu and in the gap do nothing", "click 0 0\nclick 0 35\nkey 27\n", 27},
        {"a key waiting is taken before a click", "key 13\nclick 64 16\n", 13},
        {"no mouse: clicks are skipped", "click 64 16\nkey 13\n", 13, false},
        {"a drag counts where the button was last down", "down 64 16\nmove 0 16\nup\n", -20},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.script, c.mouse), c.expected) << c.name;
}

// At paletteStart 8160, x 288 is place 18, glyph 8178, and x 272 is place 17, glyph 8177. The
// first click must not end the read, or the code of the second would not come back.
TEST_F(ReadCommandTest, APickPastTheLastCodeIsRefused) {
    enterGraphics("vga", "click 288 50\nclick 272 50\n");
    editor.paletteStart = 8160;
    EXPECT_EQ(readCommand(editor), -257) << "glyph 8178 gives nothing, glyph 8177 its code";
}

TEST_F(ReadCommandTest, ARulerClickMovesThePaletteAndWaitsOn) {
    // The Ruler click is used up inside readCommand, so the key is what lets the call return.
    enterGraphics("vga", "click 100 80\nkey 27\n");
    drawPalette(editor, 0);
    EXPECT_EQ(readCommand(editor), 27);
    EXPECT_EQ(editor.paletteStart, 1152);  // 7426 * 100 / 640 = 1160, down to a multiple of 32
    // The number alone could change without a redraw; the pixels of the first place show that the
    // strip was drawn from the new start.
    EXPECT_EQ(pixelRows(0, paletteY, 16, 16), glyphPicture(1152));
}

// A Place lists column, row and position, with columns from 1 and the others from 0. The click at
// 20, 130 is column 20 / 8 + 1 = 3 of row (130 - 104) / 24 = 1, and the 'i' there is byte 7 + 2 =
// 9 of the text.
TEST_F(ReadCommandTest, ATextClickMovesTheCursor) {
    struct Case {
        const char* name;
        std::string script;
        Place expected;
    } cases[] = {
        {"a click on a character", "click 20 130\n", {3, 1, 9}},
        {"a drag from the menu into the text", "down 10 20\nmove 20 140\nup\n", {3, 1, 9}},
        {"a click past the end of a line: its LF", "click 600 110\n", {7, 0, 6}},
        {"a click below the last row: nothing moves", "click 20 470\n", {1, 0, 0}},
    };
    for (const auto& c : cases) {
        enterGraphics("vga", c.script);
        setText("abcdef\nghi", editor.rowCount);
        // A text click ends the read with code 1, the value Ctrl-A also gives, even when the
        // cursor stays where it was.
        EXPECT_EQ(readCommand(editor), 1) << c.name;
        mouseService(mouseHide);
        EXPECT_EQ(placeOf(editor.cursor), c.expected) << c.name;
    }
}

// A click on the menu place of `code`, as an input script line.
std::string menuClick(CommandCode code) {
    // The 5 pixels keep the click inside the place rather than on its border: Quit, one place from
    // the left, is clicked at x 69.
    int x = menuPlaceWidth * menuPlaceOf(code) + 5;
    int y = menuRowOf(code) == 1 ? menuRow1Y : menuRow2Y;
    return "click " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

// Compares what a key does with what its menu item does, by running the whole command loop for
// both, so the test holds whatever codes they share.
TEST_F(ReadCommandTest, ExtendedKeysActAsTheirMenuItems) {
    const std::string text = "abc\n" + std::string(100, 'x') + "\n" + hanzi(658) + "yz\nlast";
    struct Case {
        const char* name;
        ScanCode key;
        std::string instead;  // what the key stands for: a menu click, or nothing
    } cases[] = {
        {"Up", scanUp, menuClick(menuUp)},           {"Down", scanDown, menuClick(menuDown)},
        {"Left", scanLeft, menuClick(menuLeft)},     {"Right", scanRight, menuClick(menuRight)},
        {"PgUp", scanPgUp, menuClick(menuPgup)},     {"PgDn", scanPgDn, menuClick(menuPgdn)},
        {"Del", scanDel, menuClick(menuDel)},        {"Home does nothing", scanHome, ""},
        {"End does nothing", scanEnd, ""},           {"Ins does nothing", scanIns, ""},
        {"F1 does nothing", scanF1, ""},
    };
    // Where a script leaves the text and the cursor that starts on the
    // second line's 60th character.
    auto outcome = [&](const std::string& script) {
        // The closing Esc ends the loop after the one command under test, without saving.
        enterGraphics("vga", script + "key 27\n");
        setText(text);
        editor.cursor = cursorAfter(64);
        EXPECT_EQ(commandLoop(editor), leaveWithoutSaving);
        return std::make_pair(currentText(), placeOf(editor.cursor));
    };
    // The result of Esc alone, against which a key that should act is measured.
    const auto untouched = outcome("");
    for (const auto& c : cases) {
        auto byKey = outcome("key 0 " + std::to_string(c.key) + "\n");
        // An empty `instead` makes this a run of Esc alone, so a key that should do nothing is
        // compared with no key.
        auto byMenu = outcome(c.instead);
        EXPECT_EQ(byKey.first, byMenu.first) << c.name;
        EXPECT_EQ(byKey.second, byMenu.second) << c.name;
        // Without this check a key and a menu item that both did nothing would agree and pass.
        if (!c.instead.empty()) {
            EXPECT_FALSE(byKey == untouched) << c.name << ": the key does something";
        }
    }
}

}  // namespace
