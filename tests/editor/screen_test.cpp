// The screen as drawn on the headless display, read back with getpixel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "editor/command_loop.h"
#include "editor/screen.h"
#include "editor/screen_layout.h"
#include "editor_test_support.h"
#include "font/ascii_font.h"
#include "font/glyph_cache.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_internal.h"

namespace {

// Glyph 658 is the sample two-byte character of these tests: a text holds it as H, and
// glyphPicture(658) gives the picture its 16 x 16 cell must show. It takes two columns, so the
// character after it stands 16 pixels further on.
const std::string H = hanzi(658);

// The 8 x 16 cell of a one-byte character: blank above, its shape below.
std::string asciiCell(char ch) {
    // Eight blank rows come first, each of 8 dots and a place for its line break, 72 characters in
    // all. Callers that check 8-pixel-high text, as in the menu, the prompt line and the Ruler,
    // cut these off with substr(8 * 9) and keep the shape alone.
    std::string out(8 * 9, '.');
    for (int r = 0; r < 8; ++r) out[static_cast<size_t>(r * 9 + 8)] = '\n';
    for (int r = 0; r < 8; ++r) {
        // The font holds 8 bytes for a character, top row first, with the leftmost pixel in the
        // high bit: row 0 of 'A' (65) is byte 520. The cast to an unsigned byte keeps a code from
        // 0x80 up from becoming a negative index.
        uint8_t bits = asciiFont[static_cast<uint8_t>(ch) * 8 + r];
        for (int c = 0; c < 8; ++c) out += (bits & (0x80 >> c)) ? '#' : '.';
        out += '\n';
    }
    return out;
}

// Whether every pixel of the rectangle has colour c.
bool allColour(int x, int y, int width, int height, unsigned c) {
    // The search ends at the first pixel of another colour. A rectangle of no width or no height
    // passes, so callers must give real sizes for the check to mean anything.
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            if (getpixel(x + i, y + j) != c) return false;
    return true;
}

// Whether the rectangle holds colour c somewhere, and no colour but c and 0.
bool inkOnly(int x, int y, int width, int height, unsigned c) {
    // An empty black rectangle must fail, or a label that was not drawn would pass; so at least
    // one pixel of c has to be met, besides no third colour being there.
    bool any = false;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            unsigned p = getpixel(x + i, y + j);
            if (p != 0 && p != c) return false;
            any = any || p == c;
        }
    return any;
}

// Each test calls enterGraphics first, with the name of the display it wants. The row count and
// the renderer are settled by that call, and every pixel is read from the screen it sets up.
class ScreenTest : public HeadlessEditor {};

// Text row r has its cells at y 104 + 24 * r, 16 pixels high. The fifteenth row therefore covers
// 440 to 455, the frame line stands at 460, and the 19 pixel lines from 461 to 479 stay black.
TEST_F(ScreenTest, FirstScreenOnVga) {
    enterGraphics("vga");
    EXPECT_EQ(editor.rowCount, 15);
    EXPECT_EQ(editor.glyphCount, 7426);
    EXPECT_EQ(editor.renderer, Renderer::image);
    struct Line {
        const char* name;
        int y;
    } frames[] = {{"under the menu", 36}, {"under the palette", 68}, {"under the Ruler", 100}, {"under row 15", 460}};
    for (const auto& f : frames) EXPECT_TRUE(allColour(0, f.y, 640, 1, frameColour)) << f.name;
    EXPECT_TRUE(allColour(0, 461, 640, 19, black));
    // Menu labels in light grey at their places.
    EXPECT_EQ(pixelRows(0, 16, 8, 8), asciiCell('S').substr(8 * 9));
    // The menu has ten places of 64 pixels across and two rows, at y 16 and 24. The tenth place
    // starts at 9 * 64 = 576 and the ninth at 512.
    EXPECT_TRUE(inkOnly(576, 16, 64, 8, menuColour));   // "End"
    EXPECT_TRUE(inkOnly(512, 24, 64, 8, menuColour));   // "Cnext"
    EXPECT_TRUE(allColour(576, 24, 64, 8, black));      // the empty tenth place
    EXPECT_EQ(pixelRows(64 * 5, 24, 8, 8), asciiCell('H').substr(8 * 9));  // "Hpjet"
    // The prompt line shows the file name in brown.
    EXPECT_EQ(pixelRows(0, 0, 8, 8), asciiCell('t').substr(8 * 9));
    EXPECT_TRUE(inkOnly(0, 0, 64, 8, promptColour));
}

TEST_F(ScreenTest, RulerMarksStandAtTheirGlyphs) {
    enterGraphics("vga");
    // With 7426 glyphs: x = glyph * 640 / 7426, labels at y 75 and 84 in turn.
    struct Mark {
        const char* label;
        int x;
        int labelY;
    } marks[] = {
        {"*", 0, 75},   {"*", 16, 84},  {"A", 56, 75},  {"B", 59, 84},  {"C", 75, 75},  {"D", 95, 84},
        {"E", 111, 75}, {"F", 113, 84}, {"G", 124, 75}, {"H", 137, 84}, {"J", 153, 75}, {"K", 178, 84},
        {"L", 187, 75}, {"M", 208, 84}, {"N", 221, 75}, {"O", 228, 84}, {"P", 229, 75}, {"Q", 239, 84},
        {"R", 253, 75}, {"S", 258, 84}, {"T", 283, 75}, {"W", 296, 84}, {"X", 306, 75}, {"Y", 326, 84},
        {"Z", 352, 75}, {"*", 386, 84}, {"", 639, 75},
    };
    // A mark is one pixel wide and runs the whole height of the Ruler, both ends included. The
    // pixels just above and below are checked too, so a line one pixel too long fails. For the
    // formula: glyph 658 gives 421120 / 7426, cut down to 56, the x of the mark labelled A.
    for (const auto& m : marks) {
        EXPECT_TRUE(allColour(m.x, rulerTop, 1, rulerBottom - rulerTop + 1, rulerColour)) << m.label << m.x;
        EXPECT_EQ(getpixel(m.x, rulerTop - 1), 0u) << m.label << m.x;
        EXPECT_EQ(getpixel(m.x, rulerBottom + 1), 0u) << m.label << m.x;
    }
    // Each label just right of its mark, with the ticks of close marks
    // running through it.
    for (const auto& m : marks) {
        // The last mark, at x 639, is the right edge of the screen and has no label; there is no
        // room for one beside it.
        if (!*m.label) continue;
        std::string expected;
        const std::string shape = asciiCell(m.label[0]).substr(8 * 9);
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                // A mark crosses the labels at both heights, so the expected picture is the letter
                // with full columns laid over it. N stands at 221 and its label covers 222 to 229;
                // the marks of O at 228 and P at 229 fill its last two columns.
                bool tick = false;
                for (const auto& other : marks) tick = tick || other.x == m.x + 1 + c;
                expected += tick ? '#' : shape[static_cast<size_t>(r * 9 + c)];
            }
            expected += '\n';
        }
        EXPECT_EQ(pixelRows(m.x + 1, m.labelY, 8, 8), expected) << m.label << m.x;
        EXPECT_TRUE(inkOnly(m.x + 1, m.labelY, 8, 8, rulerColour)) << m.label << m.x;
    }
    // Between marks the Ruler is empty.
    EXPECT_TRUE(allColour(400, rulerTop, 200, 24, black));
}

// The x of a mark is found by dividing by the number of glyphs, so a font of none is the edge
// case: the count must come out as 0 and neither the Ruler nor the palette may draw anything.
TEST_F(ScreenTest, ARulerWithoutGlyphsHasNoMarks) {
    enterGraphics("vga");
    // Redraw the first screen over an empty font; the real one stays open
    // aside (opening over it would close it).
    FontFile real = editor.font;
    // mkstemp writes the chosen name over the six X's, so this has to be a writable array and not
    // a pointer to a literal. The descriptor is closed at once, as openFont opens the file again
    // by its name.
    char pattern[] = "/tmp/hzedit_empty_font_XXXXXX";
    int fd = ::mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ::close(fd);
    editor.font = FontFile{};
    ASSERT_TRUE(openFont(editor.font, pattern));
    bar(0, 0, 639, 479);  // fill style black: a clean screen
    // COPY_PUT makes lines replace what is under them. Lines drawn in exclusive-or mode would
    // instead depend on the pixels already there.
    setwritemode(COPY_PUT);
    drawFirstScreen(editor);
    EXPECT_EQ(editor.glyphCount, 0);
    EXPECT_TRUE(allColour(0, rulerTop, 640, 24, black));
    drawPalette(editor, 0);
    EXPECT_TRUE(allColour(0, paletteY, 640, 16, black));
    closeFont(editor.font);
    ::unlink(pattern);
    // The real font was set aside unclosed, so putting its record back gives the editor the font
    // it had when the test began.
    editor.font = real;
}

// A glyph is 16 rows of 2 bytes, 32 bytes. Of 100 bytes, 96 make three glyphs and 4 make two rows
// of the fourth; of 99, the 3 left over make one row, and the odd byte must not show as half a
// row.
TEST_F(ScreenTest, APaletteOfAShortFontShowsTheWholeRowsItRead) {
    enterGraphics("vga");
    struct Case {
        const char* name;
        int length;  // bytes of a font of all ink
        int lastRows;  // rows the fourth place shows
    } cases[] = {
        {"100 bytes: three glyphs and two rows of the fourth", 100, 2},
        {"99 bytes: a half row is not shown", 99, 1},
    };
    FontFile real = editor.font;
    for (const auto& c : cases) {
        char pattern[] = "/tmp/hzedit_short_font_XXXXXX";
        int fd = ::mkstemp(pattern);
        ASSERT_GE(fd, 0);
        ::close(fd);
        std::ofstream(pattern, std::ios::binary) << std::string(static_cast<size_t>(c.length), '\xFF');
        // A blank record is put in before each opening, so that openFont has no open font to close
        // and the real one survives both rounds.
        editor.font = FontFile{};
        ASSERT_TRUE(openFont(editor.font, pattern));
        drawPalette(editor, 0);
        // With every bit set, what was read shows as solid blocks: three glyphs fill x 0 to 47,
        // the fourth place is inked for lastRows rows and black below, and from 64 on all is
        // black.
        EXPECT_TRUE(allColour(0, paletteY, 48, 16, textColour)) << c.name;
        EXPECT_TRUE(allColour(48, paletteY, 16, c.lastRows, textColour)) << c.name;
        EXPECT_TRUE(allColour(48, paletteY + c.lastRows, 16, 16 - c.lastRows, black)) << c.name;
        EXPECT_TRUE(allColour(64, paletteY, 576, 16, black)) << c.name;
        closeFont(editor.font);
        ::unlink(pattern);
    }
    editor.font = real;
}

// Each prompt is shown over another one, shorter after longer included, since a line that only
// drew its own characters would leave the tail of the one before.
TEST_F(ScreenTest, PromptLineIsClearedAcrossItsWidth) {
    enterGraphics("vga");
    showPrompt(editor, "One char search: ");
    // The prompt has 17 characters, so its ink lies within 17 * 8 = 136 pixels, and the other 504
    // must be black.
    EXPECT_TRUE(inkOnly(0, 0, 136, 8, promptColour));
    EXPECT_TRUE(allColour(136, 0, 504, 8, black));
    showPrompt(editor, "A prompt long enough to run far past the middle of the line");
    EXPECT_TRUE(inkOnly(400, 0, 80, 8, promptColour));
    showPrompt(editor, nullptr);  // the file name again
    EXPECT_EQ(pixelRows(0, 0, 8, 8), asciiCell('t').substr(8 * 9));
    EXPECT_TRUE(allColour(64, 0, 576, 8, black));
}

TEST_F(ScreenTest, PaletteShowsFortyGlyphs) {
    enterGraphics("vga");
    drawPalette(editor, 0);
    // The places are 16 pixels wide, so 40 fill the 640. The first two and the last, at x 624, are
    // compared bit by bit.
    for (int i : {0, 1, 39}) EXPECT_EQ(pixelRows(16 * i, paletteY, 16, 16), glyphPicture(i)) << i;
    EXPECT_TRUE(inkOnly(0, paletteY, 640, 16, textColour));
    drawPalette(editor, 658);
    EXPECT_EQ(pixelRows(0, paletteY, 16, 16), glyphPicture(658));
}

TEST_F(ScreenTest, PaletteNearTheFontsEndShowsBlankPlaces) {
    enterGraphics("vga");
    // A full palette is drawn first, so that the places past the last glyph have old ink to clear.
    // Glyphs 7418 to 7425 then fill eight places, 128 pixels, and the other 32 places must be
    // black.
    drawPalette(editor, 0);
    drawPalette(editor, 7426 - 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(pixelRows(16 * i, paletteY, 16, 16), glyphPicture(7418 + i)) << i;
    EXPECT_TRUE(allColour(128, paletteY, 512, 16, black));
}

TEST_F(ScreenTest, TextCellsAndGlyphs) {
    enterGraphics("vga");
    setText("A" + H + "b\n" + std::string(78, 'x') + H, 15);
    Cursor k = editor.cursor;
    // drawTextFrom moves the cursor it is given. The text has just two rows, but k ends on row 15
    // because the rows below the text are gone through and cleared as well, while its position
    // stops at the end of the text.
    drawTextFrom(editor, k);
    EXPECT_EQ(k.row, 15);
    EXPECT_EQ(k.position, editor.text.end);
    EXPECT_EQ(pixelRows(0, 104, 8, 16), asciiCell('A'));
    EXPECT_TRUE(inkOnly(0, 104, 8, 16, textColour));
    EXPECT_EQ(pixelRows(8, 104, 16, 16), glyphPicture(658));
    EXPECT_TRUE(inkOnly(8, 104, 16, 16, textColour));
    EXPECT_EQ(pixelRows(24, 104, 8, 16), asciiCell('b'));
    // A two-byte character in column 79 covers x 624 to 639 of row 1.
    EXPECT_EQ(pixelRows(624, 128, 16, 16), glyphPicture(658));
    // Nothing is drawn in the gaps between rows.
    EXPECT_TRUE(allColour(0, 120, 640, 8, black));
}

// hzfont rewriting a glyph while the editor runs: the editor draws from its
// glyph cache, and the cell shows the new glyph at its first redraw after the
// next check of the font, also when the file changes again at once.
TEST_F(ScreenTest, AGlyphRewrittenInTheFontShowsAtTheNextRedrawOfItsCell) {
    enterGraphics("vga");
    const std::string path = ::testing::TempDir() + "screen_test_font_" + std::to_string(::getpid());
    std::filesystem::copy_file(HZ_BIN_DIR "/CCLIB.16", path, std::filesystem::copy_options::overwrite_existing);
    const std::string before = glyphPicture(658);
    const FontFile buildFont = editor.font;
    FontFile font;
    ASSERT_TRUE(openFont(font, path.c_str()));
    ASSERT_TRUE(cacheGlyphs(font));
    editor.font = font;
    // Only a file left alone for a while is trusted to hold what was read.
    std::this_thread::sleep_for(std::chrono::milliseconds(settledSeconds * 1000 + 100));

    auto rewrite = [&](uint8_t left, uint8_t right) {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(658 * glyphBytes);
        for (int r = 0; r < glyphRows; ++r) file.put(static_cast<char>(left)).put(static_cast<char>(right));
    };
    auto picture = [](uint8_t left, uint8_t right) {
        std::string out;
        for (int r = 0; r < glyphRows; ++r) {
            for (int c = 0; c < 16; ++c) out += ((c < 8 ? left << c : right << (c - 8)) & 0x80) ? '#' : '.';
            out += '\n';
        }
        return out;
    };
    auto draw = [] {
        Cursor k = editor.cursor;
        drawTextFrom(editor, k);
    };
    auto redraw = [&] {
        checkFont(editor.font);  // once a turn
        draw();
    };
    auto cell = [] { return pixelRows(0, 104, 16, 16); };  // column 1 of the top row

    setText(H, 15);
    redraw();
    EXPECT_EQ(cell(), before);
    rewrite(0xF0, 0x0F);
    // Within the turn the cell is drawn from the cache, with no read.
    draw();
    EXPECT_EQ(cell(), before);
    redraw();
    EXPECT_EQ(cell(), picture(0xF0, 0x0F));
    rewrite(0x81, 0x42);  // at once, maybe within the same tick of the file's clock
    redraw();
    EXPECT_EQ(cell(), picture(0x81, 0x42));

    editor.font = buildFont;
    closeFont(font);
    std::filesystem::remove(path);
}

TEST_F(ScreenTest, LineEndsAndTheTextsEndClear) {
    enterGraphics("vga");
    // Paint the whole text area, then draw over it.
    setfillstyle(SOLID_FILL, 5);
    bar(0, 104, 639, 459);
    setfillstyle(SOLID_FILL, black);
    setText("ab\n\nlast", 15);
    Cursor k = editor.cursor;
    drawTextFrom(editor, k);
    EXPECT_TRUE(allColour(16, 104, 624, 16, black)) << "the LF clears its row from its own column";
    EXPECT_TRUE(allColour(0, 128, 640, 16, black)) << "an LF in column 1 clears the whole row";
    EXPECT_TRUE(allColour(32, 152, 608, 16, black)) << "the end clears the rest of its row";
    for (int r = 3; r < 15; ++r) EXPECT_TRUE(allColour(0, 104 + 24 * r, 640, 16, black)) << "row " << r;
    // The gaps are not touched.
    EXPECT_EQ(getpixel(0, 120), 5u);
}

// A one-byte character goes no further than column 79; column 80, x 632 to 639, is used just by
// the second half of a two-byte character. When a row wraps without one, no cell covers that
// column, and it has to be cleared on its own.
TEST_F(ScreenTest, ARowThatWrapsLeavesColumn80Clean) {
    enterGraphics("vga");
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"a one-byte character in column 79", std::string(79, 'x') + "next"},
        {"a two-byte character in columns 78 and 79", std::string(77, 'x') + H + "next"},
        {"the text ends in column 79", std::string(79, 'x')},
        {"a lone lead byte in column 79", std::string(78, 'x') + "\xB0"},
    };
    for (const auto& c : cases) {
        // A glyph in columns 79-80 first, as an earlier screen had it.
        setText(std::string(78, 'y') + H);
        Cursor first = editor.cursor;
        drawTextFrom(editor, first);
        // The old glyph must really have ink in column 80; without it the check below would pass
        // even if nothing were cleared.
        ASSERT_FALSE(allColour(632, 104, 8, 16, black)) << c.name;
        setText(c.text);
        Cursor k = editor.cursor;
        drawTextFrom(editor, k);
        EXPECT_TRUE(allColour(632, 104, 8, 16, black)) << c.name;
    }
}

TEST_F(ScreenTest, ARowEndedByATrailByteLFIsClearedToItsEnd) {
    // A lead byte takes the LF after it as its trail byte: the pair ends its
    // row, and no LF cell is drawn to clear the rest of it.
    enterGraphics("vga");
    struct Case {
        const char* name;
        std::string text;
        int clearFromX;  // the first pixel column that must be black in row 0
    } cases[] = {
        {"a pair in columns 3 and 4", "ab\xB0\ncd", 32},
        {"a pair at the start of the row", "\xB0\ncd", 16},
        {"a pair in columns 77 and 78", std::string(76, 'x') + "\xB0\ncd", 624},
    };
    for (const auto& c : cases) {
        setfillstyle(SOLID_FILL, 5);
        bar(0, 104, 639, 459);
        setfillstyle(SOLID_FILL, black);
        setText(c.text);
        Cursor k = editor.cursor;
        drawTextFrom(editor, k);
        // Two columns are 16 pixels: after "ab" the pair covers x 16 to 31, so black must begin at
        // 32. In the third case column 79 is still free, so it is the LF in the pair that ends the
        // row, not the width.
        EXPECT_TRUE(allColour(c.clearFromX, 104, 640 - c.clearFromX, 16, black)) << c.name;
        EXPECT_EQ(pixelRows(0, 128, 8, 16), asciiCell('c')) << c.name;
    }
}

TEST_F(ScreenTest, ALoneLeadByteShowsBlank) {
    enterGraphics("vga");
    setText("abX");
    Cursor first = editor.cursor;
    drawTextFrom(editor, first);
    // Bytes past the end are left from a longer text; they must not be read.
    setText("ab\xB0");
    // 0xB0 followed by this 0xA1 would be glyph 658. If the drawing looked past the end for a
    // trail byte, that glyph would appear where a blank is expected.
    editor.text.bytes[editor.text.end] = 0xA1;
    Cursor k = editor.cursor;
    drawTextFrom(editor, k);
    EXPECT_TRUE(allColour(16, 104, 8, 16, black));
    EXPECT_TRUE(allColour(24, 104, 8, 16, black));
    EXPECT_EQ(pixelRows(8, 104, 8, 16), asciiCell('b'));
}

TEST_F(ScreenTest, CodesThatNameNoGlyphShowBlank) {
    enterGraphics("vga");
    struct Case {
        const char* name;
        std::string code;
    } cases[] = {
        {"an index that stays negative", "\x80\x80"},
        {"a glyph past the font's end", "\xFF\xFE"},
    };
    // H is drawn first, so a code that was merely skipped would leave its ink in the cell; blank
    // here means cleared.
    for (const auto& c : cases) {
        setText(H);
        Cursor first = editor.cursor;
        drawTextFrom(editor, first);
        setText(c.code);
        Cursor k = editor.cursor;
        drawTextFrom(editor, k);
        EXPECT_TRUE(allColour(0, 104, 16, 16, black)) << c.name;
    }
}

// The mark is 9 pixels wide and one high, 18 pixels below the top of its cell, so it lies in the
// gap between rows. Drawing it a second time with exclusive or takes it away, which is how the old
// mark goes when the cursor moves.
TEST_F(ScreenTest, CursorMarkIsAnExclusiveOrLine) {
    enterGraphics("vga");
    setText("abc\ndef");
    Cursor k = editor.cursor;
    drawTextFrom(editor, k);
    drawCursorMark(editor, cursorAfter(0));
    EXPECT_TRUE(allColour(0, 122, 9, 1, markColour));
    EXPECT_EQ(getpixel(9, 122), 0u);
    EXPECT_EQ(getpixel(0, 121), 0u);
    EXPECT_EQ(getpixel(0, 123), 0u);
    drawCursorMark(editor, cursorAfter(6));  // column 3 of row 1
    EXPECT_TRUE(allColour(0, 122, 9, 1, black)) << "the old mark is gone";
    EXPECT_TRUE(allColour(16, 146, 9, 1, markColour));
    // Drawn again in the same place it stays: removed, then drawn anew.
    drawCursorMark(editor, cursorAfter(6));
    EXPECT_TRUE(allColour(16, 146, 9, 1, markColour));
    // The text is not touched.
    EXPECT_EQ(pixelRows(16, 128, 8, 16), asciiCell('f'));
}

TEST_F(ScreenTest, TheCursorMarkTellsThePlatformWhereTheInputMethodComposes) {
    enterGraphics("vga");
    setText("abc\ndef" + H);
    struct Case {
        const char* name;
        int characters;  // the cursor after this many
        int x, y;        // its cell, screen pixels
    } cases[] = {
        {"column 1 of row 0", 0, 0, 104},
        {"column 3 of row 1", 6, 16, 128},
        {"on a hanzi: its first column", 7, 24, 128},
    };
    for (const Case& c : cases) {
        drawCursorMark(editor, cursorAfter(c.characters));
        // The place reported is the top left corner of the cursor's cell and not that of the mark.
        // The size is one column even on a two-byte character.
        const WindowRequests& r = windowRequests();
        EXPECT_EQ(r.cursorX, c.x) << c.name;
        EXPECT_EQ(r.cursorY, c.y) << c.name;
        EXPECT_EQ(r.cursorWidth, cellWidth) << c.name;
        EXPECT_EQ(r.cursorHeight, cellHeight) << c.name;
    }
}

// The tenth row covers y 320 to 335 and the frame line stands at 340. An eleventh row would begin
// at 344 and run to 359, past the last line, 349.
TEST_F(ScreenTest, EgaHasTenRows) {
    enterGraphics("ega");
    EXPECT_EQ(getmaxy(), 349);
    EXPECT_EQ(editor.rowCount, 10);
    EXPECT_EQ(editor.renderer, Renderer::image);
    EXPECT_TRUE(allColour(0, 340, 640, 1, frameColour));
    EXPECT_TRUE(allColour(0, 341, 640, 9, black));
    setText("a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\n");
    Cursor k = editor.cursor;
    drawTextFrom(editor, k);
    EXPECT_EQ(k.row, 10);
    // Each of the ten rows drawn is a letter and its LF, 2 bytes, so the cursor stops 20 bytes
    // into the text, with the rest left undrawn.
    EXPECT_EQ(k.position - textStart, 20) << "row 10 ('k') is the first not drawn";
    EXPECT_TRUE(allColour(0, 341, 640, 9, black));
}

TEST_F(ScreenTest, PixelRendererDrawsWhiteOnBlack) {
    enterGraphics("other");
    EXPECT_NE(editor.graphDriver, EGA);
    EXPECT_NE(editor.graphDriver, VGA);
    EXPECT_EQ(editor.renderer, Renderer::pixel);
    // The cell starts out in colour 5, so the pixel renderer must also blacken the places where
    // the glyph has no ink: a leftover 5 would make inkOnly fail.
    setfillstyle(SOLID_FILL, 5);
    bar(0, 104, 639, 119);
    setfillstyle(SOLID_FILL, black);
    setText(H + "a");
    Cursor k = editor.cursor;
    drawTextFrom(editor, k);
    EXPECT_EQ(pixelRows(0, 104, 16, 16), glyphPicture(658));
    EXPECT_TRUE(inkOnly(0, 104, 16, 16, pixelInk));
    EXPECT_TRUE(inkOnly(16, 104, 8, 16, textColour)) << "one-byte characters stay green";
    drawPalette(editor, 0);
    EXPECT_EQ(pixelRows(16, paletteY, 16, 16), glyphPicture(1));
    EXPECT_TRUE(inkOnly(0, paletteY, 640, 16, pixelInk));
}

}  // namespace
