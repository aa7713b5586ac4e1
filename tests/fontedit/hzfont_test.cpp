// hzfont run as a program, with its keys and answers piped in: the font
// file's bytes afterwards, and the screens it drew (replayed on a small
// VT100 screen).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

// The built program gets a whole session on its standard input and is judged by the bytes left in
// the font file and by the text it wrote. The input mixes two kinds: answers at the prompt are
// lines ended by \n, while keys inside a glyph are raw bytes, \r to save and Esc to leave. glyphOf
// and rowsOf convert between font bytes and pictures, and screensOf replays the output so that a
// test can index the screens in turn. The fixture gives each test a folder of its own, and the
// test writes its font file before running the program.
const std::string hzfont = std::string(HZ_BIN_DIR) + "/hzfont";

// A run with `input` on standard input, closed after it; `asUser` not -1
// (the test being root) runs it under that user and group id.
ProgramRun runWithInput(const std::vector<std::string>& args, const std::string& input, int asUser = -1,
                        const EnvironmentChanges& environment = {}) {
    RunOptions options;
    options.input = input;
    options.asUser = asUser;
    options.environment = environment;
    return runProgram(args, options);
}

constexpr char shade = '\xB2';  // a set pixel on the grid

// --- keys as the console gives them from a pipe: DOS bytes ---------------
std::string ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }
// An arrow is two bytes, 0 and then the scan code, so up is 00 48 in hexadecimal.
const std::string up = ext(72), down = ext(80), left = ext(75), right = ext(77);
// Return is \r. A \n ends an answer at the prompt but is an ignored key inside a glyph.
const std::string space = " ", enter = "\r", esc = "\x1b";
std::string times(int n, const std::string& key) {
    std::string s;
    for (int i = 0; i < n; ++i) s += key;
    return s;
}

// --- glyphs as rows of strings --------------------------------------------
using Rows = std::vector<std::string>;

// Two bytes a row, the leftmost pixel in the highest bit: column 8 of row 0 is 0x80 of byte 1, and
// column 15 of row 15 is 0x01 of byte 2 * 15 + 1 = 31. A picture with fewer than 16 rows or
// columns makes at() throw.
std::string glyphOf(const Rows& rows) {
    std::string bytes(32, '\0');
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            if (rows.at(r).at(c) == '#') bytes[2 * r + c / 8] = static_cast<char>(bytes[2 * r + c / 8] | (0x80 >> (c % 8)));
    return bytes;
}

// The inverse of glyphOf. at() throws on fewer than 32 bytes, so a font file that came out too
// short fails the test.
Rows rowsOf(const std::string& glyph) {
    Rows rows;
    for (int r = 0; r < 16; ++r) {
        std::string row;
        for (int c = 0; c < 16; ++c)
            row += (static_cast<uint8_t>(glyph.at(2 * r + c / 8)) & (0x80 >> (c % 8))) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// A blank glyph with the pixels (column, row) set.
Rows blankWith(std::initializer_list<std::pair<int, int>> pixels) {
    // The pairs name the column first, while the picture is indexed by row first. Both must be 0
    // to 15, as [] does not check them.
    Rows rows(16, std::string(16, '.'));
    for (auto [c, r] : pixels) rows[r][c] = '#';
    return rows;
}

// Suits the bit order test: (0, 0) and (15, 15) are set, so a toggle must clear them, while column
// 8 of row 0 and column 10 of row 7 are clear, so a toggle must set them.
const Rows patternA = {
    "#...............", "................", "..##########....", "..#........#....",
    "..#........#....", "..##########....", "................", "...............#",
    "................", "................", "................", "................",
    "................", "................", "................", "#..............#",
};
const Rows patternB = {
    "################", "#..............#", "#..............#", "#..............#",
    "#..............#", "#..............#", "#..............#", "#..............#",
    "#..............#", "#..............#", "#..............#", "#..............#",
    "#..............#", "#..............#", "#..............#", "################",
};
const Rows patternC = blankWith({{5, 5}, {6, 6}});

// --- the screens hzfont drew ------------------------------------------------
struct Screen {
    std::vector<std::string> lines = std::vector<std::string>(25, std::string(80, ' '));
    int line = 0, column = 0;  // the cursor, from 0
    // Turns false at the first character drawn, a space included, so a screen that was cleared and
    // left untouched is not reported.
    bool blank = true;

    std::string text(int n) const {  // line n (from 1) without trailing blanks
        // On a line of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the result
        // is empty.
        std::string s = lines[n - 1];
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    // Turns the shade back into '#' and keeps other characters, so the result compares directly
    // with a Rows picture and stray text in the grid shows as itself.
    Rows grid() const {
        Rows rows;
        for (int r = 0; r < 16; ++r) {
            std::string row;
            for (char ch : lines[r].substr(0, 16)) row += ch == shade ? '#' : ch;
            rows.push_back(row);
        }
        return rows;
    }
};

// Every screen as it stood just before it was cleared, and the last one;
// screens that were blank when cleared are left out.
std::vector<Screen> screensOf(const std::string& out) {
    std::vector<Screen> screens;
    Screen s;
    for (size_t i = 0; i < out.size(); ++i) {
        char ch = out[i];
        if (ch == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
            // A sequence runs to its final byte in 40 to 7E; digits and semicolons lie below that
            // range. Output cut off inside a sequence leaves the final byte 0 and changes nothing.
            size_t j = i + 2;
            while (j < out.size() && !(out[j] >= 0x40 && out[j] <= 0x7E)) ++j;
            std::string params = out.substr(i + 2, j - i - 2);
            char final = j < out.size() ? out[j] : '\0';
            // Stored before the move is applied, so the screen keeps the cursor where the program
            // left it, as the cursor checks need. The fresh screen is blank, so the clear that
            // follows does not store it again.
            if (final == 'H' && out.compare(j + 1, 4, "\x1b[2J") == 0 && !s.blank) {
                // Home and clear: the screen is taken with the cursor where it stood.
                screens.push_back(s);
                s = Screen{};
            }
            if (final == 'H') {
                // A missing number means 1, and sscanf leaves these values alone when it finds
                // nothing to read. The sequence counts from 1, the cursor fields from 0.
                int l = 1, c = 1;
                std::sscanf(params.c_str(), "%d;%d", &l, &c);
                s.line = l - 1;
                s.column = c - 1;
            } else if (final == 'J' && params == "2") {
                if (!s.blank) screens.push_back(s);
                // A clear does not move the cursor, so its position is carried over to the fresh
                // screen.
                int l = s.line, c = s.column;
                s = Screen{};
                s.line = l;
                s.column = c;
            }
            // Goes on after the final byte. Sequences other than H and 2J pass without effect.
            i = j;
        } else if (ch == '\r') {
            s.column = 0;
        } else if (ch == '\n') {
            ++s.line;
        } else if (s.line < 25 && s.column < 80) {
            s.lines[s.line][s.column++] = ch;
            s.blank = false;
        }
    }
    if (!s.blank) screens.push_back(s);
    return screens;
}

// Searches the raw output, not a screen, so a text drawn on several screens counts each time.
int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class Hzfont : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in the string itself, so pattern then holds the real folder
        // name. The font file is only named here, not made.
        std::string pattern = ::testing::TempDir() + "hzfont_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        font = dir + "/font.16";
    }
    void TearDown() override {
        // Removed file by file: the tests make only these.
        for (const char* name : {"/font.16", "/sub/x", "/ro.16", "/hzfont"}) ::unlink((dir + name).c_str());
        ::rmdir((dir + "/sub").c_str());
        ::rmdir(dir.c_str());
    }

    // Cuts the old file first, so each case of a table starts afresh. The stream closes on return,
    // before the program is started.
    void writeFont(const std::string& bytes) {
        std::ofstream f(font, std::ios::binary | std::ios::trunc);
        f << bytes;
    }
    // Opens the file anew on each call and so sees what the program wrote. A missing file reads as
    // an empty string.
    std::string fontBytes() const {
        std::ifstream f(font, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Checks nothing, for runs that are expected to fail; the caller looks at finished and
    // exitStatus.
    ProgramRun edit(const std::string& input) { return runWithInput({hzfont, font}, input); }
    // Runs to the end, which must be a normal one.
    ProgramRun editOk(const std::string& input) {
        // The checks here do not stop the test, so the caller still compares screens and bytes
        // after a failed run.
        ProgramRun run = edit(input);
        EXPECT_TRUE(run.finished) << "hzfont hung on its input";
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        return run;
    }

    std::string dir, font;
};

// The patterns must stay defined above this line, since the objects of one file are initialised in
// order.
const std::string threeGlyphs = glyphOf(patternA) + glyphOf(patternB) + glyphOf(patternC);

TEST_F(Hzfont, ShowsThePromptAndTheGlyphGrid) {
    writeFont(threeGlyphs);
    // Opens glyph 2, leaves it unchanged with Esc and ends with 0, which makes three screens:
    // prompt, glyph, prompt.
    ProgramRun run = editOk("2\n" + esc + "0\n");
    auto screens = screensOf(run.out);
    ASSERT_EQ(screens.size(), 3u);

    const Screen& prompt = screens[0];
    EXPECT_EQ(prompt.text(1), "There are 3 characters in the character file");
    // text() would strip the blank after the colon, which is part of the prompt, so the raw line
    // is compared.
    EXPECT_EQ(prompt.lines[1].substr(0, 36), "Character to editing (1-4, 0=exit): ");
    EXPECT_EQ(prompt.text(3), "");

    const Screen& glyph = screens[1];
    EXPECT_EQ(glyph.grid(), patternB);
    EXPECT_EQ(glyph.lines[0].substr(0, 17), std::string(16, shade) + " ") << "the grid holds 16 columns";
    EXPECT_EQ(glyph.text(17), "");
    EXPECT_EQ(glyph.text(18), "Editing character 2");
    EXPECT_EQ(glyph.text(19), "Press Return to save, ESC to quit");
    EXPECT_EQ(glyph.text(20), "Use mouse or arrow and space keys to change pattern");
    EXPECT_EQ(glyph.line, 0);
    EXPECT_EQ(glyph.column, 0) << "the text cursor stands on the cell cursor";
    EXPECT_NE(run.out.find("\r\n"), std::string::npos);
    EXPECT_EQ(fontBytes(), threeGlyphs);
}

TEST_F(Hzfont, SpaceTogglesPixelsInTheGlyphsBitOrder) {
    // Row 0 column 0 is the MSB of byte 0, row 0 column 8 the MSB of byte 1,
    // row 15 column 15 the LSB of byte 31; a set pixel is switched off.
    writeFont(threeGlyphs);
    // From (0, 0), column first: clear it, go right to (8, 0) and set it, on to (15, 0), down to
    // (15, 15) and clear it, then left and up to (10, 7) and set it.
    std::string keys = space + times(8, right) + space + times(7, right) + times(15, down) + space +
                       times(5, left) + times(8, up) + space;
    ProgramRun run = editOk("1\n" + keys + enter + "0\n");
    std::string bytes = fontBytes();
    ASSERT_EQ(bytes.size(), 96u);
    Rows expected = {
        "........#.......", "................", "..##########....", "..#........#....",
        "..#........#....", "..##########....", "................", "..........#....#",
        "................", "................", "................", "................",
        "................", "................", "................", "#..............."};
    EXPECT_EQ(rowsOf(bytes.substr(0, 32)), expected);
    EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0x80);
    EXPECT_EQ(static_cast<uint8_t>(bytes[31]), 0x00) << "the LSB of byte 31 was set and is now clear";
    EXPECT_EQ(bytes.substr(32), threeGlyphs.substr(32)) << "the other glyphs stay as they were";

    // Each toggle draws the whole grid again.
    auto screens = screensOf(run.out);
    // Toggles redraw the grid in place without clearing the screen, so four of them still leave
    // one glyph screen, in its final state.
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_EQ(screens[1].grid(), expected);
    // Pixel (0, 0) is set at first, so the opening draw does not begin with eight dots. The first
    // toggle clears it, and from then on each redraw does.
    EXPECT_EQ(countOf(run.out, "\x1b[1;1H" + std::string(8, '.')), 4) << "four redraws begin with row 0";
}

TEST_F(Hzfont, ArrowsStopAtTheEdgesAndOtherKeysDoNothing) {
    struct Case {
        const char* name;
        std::string keys;
        int column, row;
    } cases[] = {
        {"up and left stay in the top-left cell", times(3, up) + times(3, left), 0, 0},
        {"right stops at column 15", times(20, right), 15, 0},
        {"down stops at row 15", times(20, down), 0, 15},
        {"back from the far corner", times(20, right) + times(20, down) + up + left, 14, 14},
        {"Home End PgUp PgDn Ins Del F1 F10 do nothing",
         right + down + ext(71) + ext(79) + ext(73) + ext(81) + ext(82) + ext(83) + ext(59) + ext(68), 1, 1},
        {"other keys do nothing", right + "a\t\x08\n\x01" + "x", 1, 0},
    };
    // Each case runs a new process on one blank glyph, so the cursor starts at (0, 0), and the
    // pixel toggled after the keys marks where they left it.
    for (const auto& c : cases) {
        writeFont(std::string(32, '\0'));
        editOk("1\n" + c.keys + space + enter + "0\n");
        EXPECT_EQ(rowsOf(fontBytes()), blankWith({{c.column, c.row}})) << c.name;
    }
}

TEST_F(Hzfont, ReturnWritesTheGlyphInPlace) {
    writeFont(threeGlyphs);
    // Reaches (2, 2), a clear pixel inside the frame of patternB, so exactly one pixel of the
    // middle glyph is added.
    ProgramRun run = editOk("2\n" + times(2, right) + times(2, down) + space + enter + "0\n");
    std::string bytes = fontBytes();
    ASSERT_EQ(bytes.size(), 96u) << "the file keeps its length";
    Rows expected = patternB;
    expected[2][2] = '#';
    EXPECT_EQ(rowsOf(bytes.substr(32, 32)), expected);
    EXPECT_EQ(bytes.substr(0, 32), threeGlyphs.substr(0, 32));
    EXPECT_EQ(bytes.substr(64), threeGlyphs.substr(64));
    auto screens = screensOf(run.out);
    EXPECT_EQ(screens.back().text(1), "There are 3 characters in the character file");
}

TEST_F(Hzfont, EscWritesNothing) {
    // Of three glyphs, answer 3 opens the last one and answer 4 starts a new one. Esc must drop
    // the toggled pixels in both cases and leave the count at 3.
    struct Case {
        const char* name;
        std::string answer;
    } cases[] = {{"an existing glyph", "3"}, {"a new glyph", "4"}};
    for (const auto& c : cases) {
        writeFont(threeGlyphs);
        ProgramRun run = editOk(c.answer + "\n" + space + right + space + esc + "0\n");
        EXPECT_EQ(fontBytes(), threeGlyphs) << c.name;
        auto screens = screensOf(run.out);
        ASSERT_EQ(screens.size(), 3u) << c.name;
        EXPECT_EQ(screens[2].text(1), "There are 3 characters in the character file") << c.name;
    }
}

TEST_F(Hzfont, ANumberPastTheLastGlyphAppendsOne) {
    const std::string twoGlyphs = threeGlyphs.substr(0, 64);
    struct Case {
        const char* name;
        std::string font;         // the file before
        std::string input;        // the whole run's answers and keys
        std::vector<int> counts;  // the glyph count each prompt shows, in turn
        std::vector<Rows> added;  // the new glyphs after the two old ones (or at the start of an empty file)
    } cases[] = {
        {"after the last glyph", twoGlyphs, "3\n" + space + enter + "0\n", {2, 3}, {blankWith({{0, 0}})}},
        {"over a partial tail, which goes", twoGlyphs + std::string(10, '\xFF'), "3\n" + space + enter + "0\n",
         {2, 3}, {blankWith({{0, 0}})}},
        {"into an empty file", "", "1\n" + times(15, right) + times(15, down) + space + enter + "0\n", {0, 1},
         {blankWith({{15, 15}})}},
        {"for any number above the range, each time at the new end", twoGlyphs,
         "99\n" + space + enter + "99\n" + down + space + enter + "0\n", {2, 3, 4},
         {blankWith({{0, 0}}), blankWith({{0, 1}})}},
    };
    // In the last case both answers are 99, but the count is 2 and then 3, so the glyphs become
    // numbers 3 and 4. The second one's pixel is (0, 1) because the cursor stays where the first
    // glyph left it.
    for (const auto& c : cases) {
        writeFont(c.font);
        ProgramRun run = editOk(c.input);
        auto screens = screensOf(run.out);
        // Each added glyph shows a prompt and a glyph screen, and the closing prompt makes one
        // more, so the prompts have the even indices.
        ASSERT_EQ(screens.size(), 2 * c.added.size() + 1) << c.name;
        for (size_t i = 0; i < c.counts.size(); ++i) {
            const Screen& prompt = screens[2 * i];
            int n = c.counts[i];
            EXPECT_EQ(prompt.text(1), "There are " + std::to_string(n) + " characters in the character file") << c.name;
            EXPECT_EQ(prompt.text(2), "Character to editing (1-" + std::to_string(n + 1) + ", 0=exit):") << c.name;
            if (i + 1 < c.counts.size()) {
                EXPECT_EQ(screens[2 * i + 1].text(18), "Adding new character to file") << c.name << ": no number named";
            }
        }
        EXPECT_EQ(run.out.find("99"), std::string::npos) << c.name << ": an answer above the range is never shown";
        std::string bytes = fontBytes();
        // Only whole glyphs are kept: 74 bytes hold two, and the new one is written from byte 64
        // over the tail, giving 96 bytes and not 106.
        size_t kept = c.font.empty() ? 0 : 64;
        ASSERT_EQ(bytes.size(), kept + 32 * c.added.size()) << c.name;
        EXPECT_EQ(bytes.substr(0, kept), twoGlyphs.substr(0, kept)) << c.name;
        for (size_t i = 0; i < c.added.size(); ++i)
            EXPECT_EQ(rowsOf(bytes.substr(kept + 32 * i, 32)), c.added[i]) << c.name << ": new glyph " << i;
    }
}

TEST_F(Hzfont, CellCursorIsKeptBetweenGlyphs) {
    writeFont(std::string(96, '\0'));
    // Moved in glyph 1 and left with Esc, moved on in glyph 2 and left with
    // Return: glyph 3 opens where glyph 2 was left.
    ProgramRun run = editOk("1\n" + times(3, right) + times(2, down) + esc + "2\n" + space + right + enter +
                            "3\n" + space + enter + "0\n");
    std::string bytes = fontBytes();
    ASSERT_EQ(bytes.size(), 96u);
    EXPECT_EQ(bytes.substr(0, 32), std::string(32, '\0'));
    // Glyph 1 left the cursor at (3, 2), so the first toggle in glyph 2 lands there. One step
    // right then gives (4, 2) for glyph 3.
    EXPECT_EQ(rowsOf(bytes.substr(32, 32)), blankWith({{3, 2}}));
    EXPECT_EQ(rowsOf(bytes.substr(64, 32)), blankWith({{4, 2}}));
    auto screens = screensOf(run.out);
    // Three glyph screens stand between four prompts, and index 5 is the one of glyph 3.
    ASSERT_EQ(screens.size(), 7u);
    EXPECT_EQ(screens[5].line, 2);
    EXPECT_EQ(screens[5].column, 4) << "the text cursor follows the cell cursor";
}

TEST_F(Hzfont, AnswersThatEndTheRun) {
    struct Case {
        const char* name;
        std::string input;
    } cases[] = {
        {"0", "0\n"},         {"an empty line", "\n"},       {"not a number", "abc\n"},
        {"blanks and 0", "  0\n"}, {"+0", "+0\n"},          {"a number after text", "x5\n"},
        {"no input at all", ""}, {"0 without a line end", "0"}, {"a line of blanks", "   \t \n"},
    };
    // A single prompt shows that the first answer ended the run and was not asked again.
    for (const auto& c : cases) {
        writeFont(threeGlyphs);
        ProgramRun run = editOk(c.input);
        EXPECT_EQ(countOf(run.out, "Character to editing"), 1) << c.name;
        EXPECT_EQ(countOf(run.out, "Editing character"), 0) << c.name;
        EXPECT_EQ(fontBytes(), threeGlyphs) << c.name;
    }
}

TEST_F(Hzfont, AnswersAreReadAsLeadingNumbers) {
    struct Case {
        const char* name;
        std::string answer;
        const char* shown;
    } cases[] = {
        {"blanks before the number", "   2", "Editing character 2"},
        {"text after the number", "3abc", "Editing character 3"},
        {"a plus sign", "+1", "Editing character 1"},
        {"a CR LF line end", "2\r", "Editing character 2"},
        {"a huge number appends", "99999999999999999999", "Adding new character to file"},
    };
    // The last number is too large for 64 bits. It must still count as above the range and not
    // wrap to a negative one, which would bring the prompt back.
    for (const auto& c : cases) {
        writeFont(threeGlyphs);
        ProgramRun run = editOk(c.answer + "\n" + esc + "0\n");
        auto screens = screensOf(run.out);
        ASSERT_EQ(screens.size(), 3u) << c.name;
        EXPECT_EQ(screens[1].text(18), c.shown) << c.name;
    }
}

// A glyph named by its character or its GB2312 code opens as its number
// does: 啊 (B0A1) is glyph 659.
TEST_F(Hzfont, AnAnswerMayBeACharacterOrItsCode) {
    struct Case {
        const char* name;
        std::string answer;
        const char* encoding;  // HZ_ENCODING; nullptr: unset
        const char* shown;     // what the glyph screen says; nullptr: the run ends at the prompt
    } cases[] = {
        {"a character in UTF-8", "\xE5\x95\x8A", nullptr, "Editing character 659"},
        {"a character in GB2312 bytes", "\xB0\xA1", nullptr, "Editing character 659"},
        {"GB2312 bytes read byte for byte", "\xA1\xA1", "GB2312", "Editing character 1"},
        {"a code", "B0A1", nullptr, "Editing character 659"},
        {"a code in small letters", "a1a2", "UTF-8", "Editing character 2"},
        {"UTF-8 read byte for byte is no character", "\xE5\x95\x8A", "GB2312", nullptr},
        {"GB2312 bytes where all is UTF-8", "\xB0\xA1", "UTF-8", nullptr},
        {"four digits that are no code are a number", "0659", nullptr, "Editing character 659"},
        {"a code with text after it", "B0A1x", nullptr, nullptr},
        {"two characters", "\xE5\x95\x8A\xE5\x95\x8A", nullptr, nullptr},
    };
    // 700 glyphs, so that number 659 exists and is opened. In a shorter file the same answer would
    // add a new glyph.
    const std::string blanks(700 * 32, '\0');
    // B0A1 is the glyph at 7 * 94 = 658 counted from 0, and answers count from 1, hence 659. The
    // answer 0659 is decimal in spite of its leading zero.
    for (const auto& c : cases) {
        writeFont(blanks);
        // nullopt removes the variable, so a value set where the tests are run does not reach the
        // program.
        EnvironmentChanges env = {{"HZ_ENCODING", c.encoding ? std::optional<std::string>(c.encoding) : std::nullopt}};
        ProgramRun run = runWithInput({hzfont, font}, c.answer + "\n" + esc + "0\n", -1, env);
        EXPECT_EQ(run.exitStatus, 0) << c.name << ": " << run.err;
        auto screens = screensOf(run.out);
        // Such an answer counts as no number and ends the run, so there is no glyph screen to
        // index.
        if (c.shown == nullptr) {
            EXPECT_EQ(countOf(run.out, "Editing character"), 0) << c.name;
            continue;
        }
        ASSERT_EQ(screens.size(), 3u) << c.name;
        EXPECT_EQ(screens[1].text(18), c.shown) << c.name;
    }

    // A character the font has no glyph for (traditional 體) is said, and asked again.
    writeFont(blanks);
    ProgramRun run = editOk("\xE9\xAB\x94\n2\n" + esc + "0\n");
    // The first prompt, the one after the character without a glyph, and the one after glyph 2 is
    // left.
    EXPECT_EQ(countOf(run.out, "Character to editing"), 3);
    EXPECT_EQ(countOf(run.out, "U+9AD4 has no glyph in the character file"), 1);
    EXPECT_EQ(countOf(run.out, "Editing character 2"), 1);
}

TEST_F(Hzfont, NegativeAnswerAsksAgain) {
    writeFont(threeGlyphs);
    // Both negatives ask again, 1 opens a glyph that Esc leaves, and 0 ends the run: four prompts.
    // The second negative is beyond 64 bits and must still count as negative.
    ProgramRun run = editOk("-1\n-99999999999999999999\n1\n" + space + esc + "0\n");
    EXPECT_EQ(countOf(run.out, "Character to editing (1-4, 0=exit): "), 4);
    EXPECT_EQ(countOf(run.out, "Editing character 1"), 1);
    EXPECT_EQ(fontBytes(), threeGlyphs);
}

TEST_F(Hzfont, AnswerLongerThan79CharactersIsCut) {
    writeFont(threeGlyphs);
    struct Case {
        const char* name;
        std::string line;
        int glyphsOpened;
    } cases[] = {
        {"79 characters are read whole", std::string(78, ' ') + "1", 1},
        {"the 80th character is cut off", std::string(79, ' ') + "1", 0},
    };
    // In the second case the digit is the 80th character. Once it is cut only blanks remain, and a
    // blank answer ends the run.
    for (const auto& c : cases) {
        ProgramRun run = editOk(c.line + "\n" + esc + "0\n");
        EXPECT_EQ(countOf(run.out, "Editing character 1"), c.glyphsOpened) << c.name;
    }
    // The rest of a long line is dropped, not taken as keys or as the next
    // answer: the space after the cut would switch a pixel.
    ProgramRun run = editOk("1" + std::string(78, 'x') + space + "5\n" + enter + "0\n");
    EXPECT_EQ(countOf(run.out, "Editing character 1"), 1);
    EXPECT_EQ(countOf(run.out, "Character to editing"), 2);
    // The 1 and 78 x's fill the 79 characters, so the space and the 5 are dropped and the first
    // key read is Return, which saves the glyph unchanged. A space taken as a key would have
    // cleared pixel (0, 0) in the file.
    EXPECT_EQ(fontBytes(), threeGlyphs);
}

TEST_F(Hzfont, EndOfInputEndsTheRun) {
    // Inside a glyph the end of input is Esc, then the prompt's answer 0.
    struct Case {
        const char* name;
        std::string input;
    } cases[] = {
        {"after toggles", "1\n" + space + right + space},
        {"in the middle of an extended key", "2\n" + space + std::string(1, '\0')},
        {"right after the answer", "3\n"},
    };
    for (const auto& c : cases) {
        writeFont(threeGlyphs);
        ProgramRun run = editOk(c.input);
        // The first prompt and the one reached when the glyph is left. The toggled pixels are lost
        // because no Return came.
        EXPECT_EQ(countOf(run.out, "Character to editing"), 2) << c.name;
        EXPECT_EQ(fontBytes(), threeGlyphs) << c.name;
    }
}

TEST_F(Hzfont, FailedWriteIsReportedOnThePromptScreen) {
    // A file size limit of 0 makes the append of the first glyph fail (EFBIG),
    // with SIGXFSZ ignored so that the write returns instead of ending the run.
    writeFont("");
    // The file size limit and the ignored signal both outlast the exec. Passing the two paths as
    // $0 and $1 spares quoting them inside the script.
    ProgramRun run = runWithInput({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 0; exec \"$0\" \"$1\"", hzfont, font},
                                  "1\n" + space + enter + "1\n" + esc + "0\n");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 1) << "a run that lost a glyph is no success";
    auto screens = screensOf(run.out);
    // Prompt, glyph, prompt with the report, glyph, prompt. The second round shows that the run
    // goes on after the failed write.
    ASSERT_EQ(screens.size(), 5u);
    EXPECT_EQ(screens[2].text(1), "There are 0 characters in the character file") << "nothing was added";
    EXPECT_EQ(screens[2].text(2), "Character to editing (1-1, 0=exit):");
    EXPECT_EQ(screens[2].text(4), "Character 1 was not saved: File too large");
    EXPECT_EQ(screens[4].text(4), "") << "the report is shown once";
    EXPECT_EQ(fontBytes(), "");
}

TEST_F(Hzfont, FontOf32768GlyphsOrMoreIsRefused) {
    writeFont("");
    // Lengthens the empty file with zero bytes to 32768 * 32 = 1048576, one glyph more than the
    // program accepts.
    ASSERT_EQ(::truncate(font.c_str(), 32768 * 32), 0);
    // The input would toggle and save a pixel of glyph 1 if the file were accepted, and the byte
    // comparison at the end would show it.
    ProgramRun run = edit("1\n" + space + enter + "0\n");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.out.find("holds 32768 characters; at most 32767 can be edited"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("Character to editing"), std::string::npos);
    EXPECT_EQ(fontBytes(), std::string(32768 * 32, '\0'));
}

TEST_F(Hzfont, FullFontTakesNoNewGlyph) {
    writeFont("");
    ASSERT_EQ(::truncate(font.c_str(), 32767 * 32), 0);
    // 32768 would add a glyph and is refused, so a second prompt follows at once without a glyph
    // screen. 32767 then opens the last glyph, which makes four screens in all.
    ProgramRun run = editOk("32768\n32767\n" + times(15, right) + times(15, down) + space +
                            enter + "0\n");
    auto screens = screensOf(run.out);
    ASSERT_EQ(screens.size(), 4u);
    EXPECT_EQ(screens[0].text(1), "There are 32767 characters in the character file");
    // The range ends at the count itself, not one above it as in a file that has room.
    EXPECT_EQ(screens[0].text(2), "Character to editing (1-32767, 0=exit):");
    EXPECT_EQ(screens[1].text(4), "The character file is full: it holds at most 32767 characters");
    EXPECT_EQ(screens[2].text(18), "Editing character 32767");
    std::string bytes = fontBytes();
    ASSERT_EQ(bytes.size(), 32767u * 32);
    // The first byte that is not zero must be the very last: pixel (15, 15) of glyph 32767 is bit
    // 0x01 of byte 1048543.
    EXPECT_EQ(bytes.find_first_not_of('\0'), bytes.size() - 1);
    EXPECT_EQ(static_cast<uint8_t>(bytes.back()), 0x01);
}

TEST_F(Hzfont, FurtherArgumentsAreIgnored) {
    writeFont(threeGlyphs);
    ProgramRun run = runWithInput({hzfont, font, "more", "args"}, "1\n" + space + enter + "0\n");
    EXPECT_EQ(run.exitStatus, 0);
    // Row 0 of patternA has only pixel (0, 0) set, so an empty row shows that the first argument
    // was the file edited.
    EXPECT_EQ(rowsOf(fontBytes().substr(0, 32))[0], "................");
}

// The usage repeats the path the program was started by, so the caller passes that path in.
const std::string usageFor(const std::string& program) {
    return "Change or add Chinese characers in font file (ex, CCLIB.16).\r\n"
           "Make sure that you have a backup of the font file\r\n\nUsage: " +
           program + " fontfile\r\n";
}

TEST_F(Hzfont, UsageTextWhenTheFileCannotBeOpened) {
    ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0644), 0);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string said;  // on standard error, before the usage
    } cases[] = {
        {"no argument", {hzfont}, ""},
        {"a missing file", {hzfont, dir + "/missing.16"}, "hzfont: " + dir + "/missing.16: No such file or directory\n"},
        {"an empty name", {hzfont, ""}, "hzfont: : No such file or directory\n"},
        {"a directory", {hzfont, dir + "/sub"}, "hzfont: " + dir + "/sub: Is a directory\n"},
        {"a device", {hzfont, "/dev/null"}, "hzfont: /dev/null: No such file or directory\n"},
        {"a FIFO with no writer", {hzfont, dir + "/fifo"}, "hzfont: " + dir + "/fifo: No such file or directory\n"},
    };
    // The input would edit and save glyph 1 if a file were opened. Instead the usage goes to
    // standard output, the reason to standard error, and the status is 2.
    for (const auto& c : cases) {
        ProgramRun run = runWithInput(c.args, "1\n \r0\n");
        // Opening a FIFO can wait for its other end, so in that case this also shows that the
        // program did not hang.
        ASSERT_TRUE(run.finished) << c.name;
        EXPECT_EQ(run.exitStatus, 2) << c.name;
        EXPECT_EQ(run.out, usageFor(hzfont)) << c.name;
        EXPECT_EQ(run.err, c.said) << c.name;
    }
    EXPECT_NE(::access((dir + "/missing.16").c_str(), F_OK), 0) << "a missing file is not created";
}

TEST_F(Hzfont, UsageTextForAReadOnlyFile) {
    // Root may write any file, so as root the program runs as nobody.
    constexpr int nobody = 65534;
    int asUser = ::geteuid() == 0 ? nobody : -1;
    std::string ro = dir + "/ro.16";
    {
        std::ofstream f(ro, std::ios::binary);
        f << threeGlyphs;
    }
    ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
    // mkdtemp makes the folder for its owner only, so it is opened here for the other user to
    // reach the font.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    // The folders above may still be closed to that user. cat finds out first, so that the usage
    // text below can only come from the missing write permission.
    ProgramRun readable = runWithInput({"/bin/cat", ro}, "", asUser);
    if (readable.out != threeGlyphs) GTEST_SKIP() << "the test folder cannot be read by the user it runs as";
    // The build folder may be closed to that user; a copy beside the font is not.
    std::string program = dir + "/hzfont";
    {
        std::ifstream from(hzfont, std::ios::binary);
        // The block closes the copy before the run, as Linux does not start a program that is
        // still open for writing.
        std::ofstream to(program, std::ios::binary);
        to << from.rdbuf();
    }
    // A file created through ofstream has no execute permission of its own.
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    ProgramRun run = runWithInput({program, ro}, "1\n \r0\n", asUser);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, usageFor(program));
    // fontBytes reads font.16, so this file is read by hand.
    std::ifstream f(ro, std::ios::binary);
    std::stringstream bytes;
    bytes << f.rdbuf();
    EXPECT_EQ(bytes.str(), threeGlyphs);
}

}  // namespace
