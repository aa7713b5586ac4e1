// The layout rule and the cursor motions, on texts put straight into the
// buffer; no screen is needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/command_loop.h"
#include "editor/editor_state.h"
#include "editor/text_buffer.h"
#include "editor_test_support.h"

namespace {

// Both bytes of this pair are high, so either could begin a character when seen alone. Where the
// characters start can be told just by pairing them up from the left.
const std::string H = hanzi(658);  // 0xB0 0xA1
const std::string H2 = hanzi(659);
const std::string lone = "\xB0";   // a lead byte with nothing after it

// A count of 0 or less gives an empty string. The count is of copies, not bytes: repeat(H, 40) is
// 80 bytes and 80 columns.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The motions on the test's text.
void left(Cursor& k) { stepBack(editor.text, k); }
void right(Cursor& k) { advance(editor.text, k); }
void up(Cursor& k) { lineUp(editor.text, k); }
void down(Cursor& k) { lineDown(editor.text, k); }

// Where character n of the text stands, walking from the start.
struct LayoutCase {
    const char* name;
    std::string text;
    int characters;  // advances from the start
    // A Place is the column, counted from 1, the row, counted from 0, and the byte offset from the
    // start of the text: {79, 0, 78} is column 79 of the first row, 78 bytes in.
    Place expected;
};

// A row holds 79 columns of one-byte characters, and just a two-byte one starting in column 79 may
// reach column 80. So 40 pairs fill a row, while the 80th one-byte character goes to the next, and
// so does an LF after 79 of them, which then has a row to itself.
TEST(Layout, CharactersFallIntoRowsOf80Columns) {
    const LayoutCase cases[] = {
        {"79th one-byte character in column 79", repeat("a", 100), 78, {79, 0, 78}},
        {"80th one-byte character wraps to column 1", repeat("a", 100), 79, {1, 1, 79}},
        {"40th two-byte character in columns 79-80", repeat(H, 45), 39, {79, 0, 78}},
        {"41st two-byte character wraps", repeat(H, 45), 40, {1, 1, 80}},
        {"two-byte character after 78 takes 79-80", repeat("a", 78) + H + "b", 79, {1, 1, 80}},
        {"LF alone after a line of 79", repeat("a", 79) + "\nb", 79, {1, 1, 79}},
        {"the line after that LF", repeat("a", 79) + "\nb", 80, {1, 2, 80}},
        {"LF of a short line stands where it ends", "abc\nd", 3, {4, 0, 3}},
        {"after the LF column 1 of the next row", "abc\nd", 4, {1, 1, 4}},
        {"advance at end changes nothing", "ab", 5, {3, 0, 2}},
        {"a lone lead byte at the end is one column", "ab" + lone, 3, {4, 0, 3}},
        {"a lone lead byte at the end is stepped over whole", "ab" + lone, 9, {4, 0, 3}},
        {"a pair of high bytes at the end is one character", "ab" + H, 3, {5, 0, 4}},
        {"a lone lead byte in column 79 wraps", repeat("a", 78) + lone, 79, {1, 1, 79}},
    };
    for (const auto& c : cases) {
        // The walk may be longer than the text: advance at the end leaves the cursor alone, so 5
        // steps over "ab" still give {3, 0, 2}.
        setText(c.text, 15);
        EXPECT_EQ(placeOf(cursorAfter(c.characters)), c.expected) << c.name;
    }
}

// A motion from a cursor walked over `from` characters.
struct MotionCase {
    const char* name;
    std::string text;
    // This counts characters, not bytes, so after "a" and a pair, 2 means byte offset 3.
    int from;
    std::function<void(Cursor&)> motion;
    Place expected;
};

TEST(Motions, MoveAsTheLayoutSays) {
    // The first line is 10 digits and an LF, so the second starts after 11 characters and 11 + 39
    // is its column 40. Up finds no column 40 above and stops on the LF, {11, 0, 10}.
    const std::string shortThenLong = "0123456789\n" + repeat("x", 60);
    // The LFs are at offsets 60 and 61, so the y's start at 62. Down from column 40 passes the
    // empty row and lands at 62 + 39 = 101; from column 1 it stops on the empty row, which has a
    // column 1.
    const std::string longEmptyLong = repeat("x", 60) + "\n\n" + repeat("y", 60);
    const MotionCase cases[] = {
        {"stepBack at start", "abc", 0, left, {1, 0, 0}},
        {"stepBack over a one-byte character", "abc", 2, left, {2, 0, 1}},
        {"Left over a two-byte character moves two columns", "a" + H + "b", 2, left, {2, 0, 1}},
        {"Right over a two-byte character moves two columns", "a" + H + "b", 1, right, {4, 0, 3}},
        {"stepBack across a wrapped row", repeat("a", 100), 79, left, {79, 0, 78}},
        {"stepBack from the next line lands on the lone LF", repeat("a", 79) + "\nb", 80, left, {1, 1, 79}},
        {"stepBack from a line start onto the LF before", "abc\nd", 4, left, {4, 0, 3}},
        {"stepBack over a lone lead byte at the end", "ab" + lone, 3, left, {3, 0, 2}},
        {"stepBack over a lone lead after a pair", H + lone, 2, left, {3, 0, 2}},
        {"stepBack over a final pair", "a" + H, 2, left, {2, 0, 1}},
        {"stepBack onto a pair whose trail byte is LF", "a\xB0\nb", 2, left, {2, 0, 1}},
        {"stepBack onto such a pair at the start", "\xB0\nb", 1, left, {1, 0, 0}},
        {"stepBack onto such a pair after a full row", repeat("a", 79) + "\xB0\nb", 80, left, {1, 1, 79}},
        {"stepBack over a pair whose trail byte is below 0x80", "a\xB0" "Ab", 2, left, {2, 0, 1}},
        {"stepBack over such a pair after a pair", H + "\xB0" "A", 2, left, {3, 0, 2}},
        {"stepBack over a byte below 0x80 after a pair", H + "A", 2, left, {3, 0, 2}},
        {"stepBack over such a pair at the start", "\xB0" "Ab", 1, left, {1, 0, 0}},
        {"Up into a shorter line lands on its LF", shortThenLong, 11 + 39, up, {11, 0, 10}},
        {"Up keeps the column", shortThenLong + "\n" + repeat("z", 60), 11 + 61 + 20, up, {21, 1, 31}},
        {"Up on the top line goes to start", "abcdef", 4, up, {1, 0, 0}},
        {"Up from column 1 of a wrapped row", repeat("a", 100), 79, up, {1, 0, 0}},
        {"Down skips an empty line from column 40", longEmptyLong, 39, down, {40, 2, 101}},
        {"Down from column 1 lands on the empty line", longEmptyLong, 0, down, {1, 1, 61}},
        {"Down on the last line goes to end", "abc\ndef", 5, down, {4, 1, 7}},
        {"Down into a wrapped row keeps the column", repeat("a", 100), 10, down, {11, 1, 89}},
        {"Down over a two-byte character lands after it", repeat(H, 10) + "\n" + "a" + H + "bc", 1, down,
         {4, 1, 24}},
    };
    for (const auto& c : cases) {
        setText(c.text, 15);
        // The starting cursor comes from the forward walk, so its column and row agree with its
        // position. The motions take this for granted, as they count on from the values they are
        // given.
        Cursor k = cursorAfter(c.from);
        c.motion(k);
        EXPECT_EQ(placeOf(k), c.expected) << c.name;
    }
}

TEST(Motions, NoCursorEverPassesEnd) {
    // Texts whose last byte is a lead byte, or which end inside a pair.
    const std::string texts[] = {lone, "a" + lone, H + lone, repeat(H, 3) + lone, "\n" + lone, repeat("a", 78) + lone};
    for (const auto& text : texts) {
        setText(text, 15);
        Cursor k{1, 0, textStart};
        // The longest of these texts is 79 bytes, so 200 steps go well past either end and show
        // that the further steps change nothing.
        for (int i = 0; i < 200; ++i) advance(editor.text, k);
        EXPECT_EQ(k.position, editor.text.end) << text.size();
        for (int i = 0; i < 200; ++i) {
            stepBack(editor.text, k);
            // The bounds are checked after each step and not just at the end, as a cursor that
            // strayed outside and came back would otherwise pass.
            ASSERT_GE(k.position, textStart);
            ASSERT_LE(k.position, editor.text.end);
        }
        EXPECT_EQ(placeOf(k), (Place{1, 0, 0})) << text.size();
    }
}

// Whether the byte at p is the trail of a pair: the high bytes right before
// it pair up from the character start before them, so an odd run of them
// ends in its lead.
bool pairsWithTheByteBefore(const TextBuffer& t, Position p) {
    // The run stops at a byte that is not high, and such a byte ends a character whether it stands
    // alone or is a trail. So the run begins at a character start. Before 'A' in B0 A1 B0 'A' the
    // run is 3, and 'A' is a trail; in B0 A1 'A' it is 2, and 'A' stands alone.
    int run = 0;
    while (p - run > textStart && isLeadByte(t.bytes[p - run - 1])) ++run;
    return run % 2 == 1;
}

// The step back that lays the logical line out again from its start at
// every row start it crosses, as the editor always stepped back; the cursor
// walks of the editor must land exactly where this one does.
void stepBackRelayingTheLine(const TextBuffer& t, Cursor& k) {
    if (k.position <= textStart) return;
    // Within a row a step back is one byte and one column, or two of each for a pair. This is done
    // first; just when the column falls to 0 or below was the row start crossed, and then the
    // column has to be found anew.
    --k.position;
    if (pairsWithTheByteBefore(t, k.position)) {
        --k.position;
        --k.column;
    }
    --k.column;
    if (k.column > 0) return;
    Position p = k.position;
    int16_t r = k.row;
    // The scan for the start of the line has no test for textStart: it counts on a line feed
    // standing right before the text. An LF that is a trail byte stops it too, which does no harm,
    // as such a pair also ends its row.
    Position q = p;
    while (t.bytes[q - 1] != lineFeed) --q;
    k = Cursor{1, r, q};
    Cursor before = k;
    // The column in the row above depends on all that stands before it in the line, so it is
    // walked out from column 1. In 100 a's, stepping back from offset 79 gives p = 78, and 78
    // advances from the start put it in column 79.
    while (k.position < p) {
        before = k;
        advance(t, k);
    }
    // Should the walk jump over p, the character that holds p is the one wanted, and its start was
    // kept in `before`.
    if (k.position > p) k = before;
    // The walk began with a row number that was just a placeholder and may have counted up over
    // several rows. The true row is the one above the row the step started from.
    k.row = static_cast<int16_t>(r - 1);
}

bool sameCursor(const Cursor& a, const Cursor& b) {
    return a.column == b.column && a.row == b.row && a.position == b.position;
}

// Texts where a row's start is hard to find again: rows of 79 one-byte
// characters and their lone LF, pairs in column 79, pairs whose trail byte is
// an LF or another byte below 0x80, lone lead bytes at the end, long lines.
std::vector<std::pair<const char*, std::string>> trickyTexts() {
    std::string mixed;  // bytes drawn from the troublesome ones, the same every run
    // A fixed seed makes a failure come back the same on each run. The arithmetic is unsigned, so
    // the multiplication wraps around by rule, and the choice uses the upper bits because the low
    // bits of such a generator repeat after a short cycle.
    uint32_t seed = 12345;
    // A list of single characters has no closing zero, so sizeof is the number of choices, 7. 'a'
    // is there three times to make stretches of plain text between the others, and the two high
    // bytes can meet in either order.
    const char pieces[] = {'a', 'a', 'a', '\n', '\xB0', '\xA1', 'A'};
    for (int i = 0; i < 900; ++i) {
        seed = seed * 1103515245 + 12345;
        mixed += pieces[(seed >> 16) % sizeof pieces];
    }
    return {
        {"lines of 79 one-byte characters", repeat(repeat("a", 79) + "\n", 3) + repeat("b", 79)},
        {"pairs in column 79", repeat(repeat("a", 78) + H, 5) + repeat("c", 3) + repeat(H, 50)},
        {"pairs shifted by one", "a" + repeat(H, 200)},
        {"pairs whose trail byte is LF", repeat("x", 77) + "\xB0\n" + repeat("y", 100) + repeat("\xB0\n", 20) + "z"},
        {"pairs whose trail byte is below 0x80", repeat(repeat("x", 50) + "\xB0" "A" + repeat("y", 27), 6)},
        {"a lone lead byte at the end of a long line", repeat("a", 300) + H + "\xB0"},
        {"a lone lead byte after pairs", repeat(H, 79) + "\xB0"},
        {"a mix of all of them", mixed},
    };
}

TEST(StepBack, LandsWhereLayingTheLineOutAgainAtEveryRowLands) {
    for (const auto& [name, text] : trickyTexts()) {
        setText(text, 15);
        const TextBuffer& t = editor.text;
        std::vector<Cursor> starts;  // every character start, and end, as a walk from the start finds them
        // The cursor is stored before the test for the end, so the end itself is in the list, and
        // an empty text would still give one entry.
        for (Cursor k{1, 0, textStart};; advance(t, k)) {
            starts.push_back(k);
            if (k.position >= t.end) break;
        }
        // From every place back to the start of the text, as Home walks,
        // step by step, with one layout for the whole walk.
        for (const Cursor& from : starts) {
            // Both cursors set out from the same place and take the same steps. They are compared
            // after each one, so a failure names the first step that went apart and not just a
            // wrong landing. The layout is new for each starting place and then kept over all the
            // rows the walk crosses.
            Cursor fast = from, slow = from;
            LineLayout layout;
            while (slow.position > textStart) {
                stepBackRelayingTheLine(t, slow);
                stepBack(t, fast, layout);
                ASSERT_TRUE(sameCursor(fast, slow)) << name << ": from " << placeOf(from) << " to " << placeOf(slow)
                                                    << ", not " << placeOf(fast);
            }
        }
        // Back and forth at random, one layout throughout, as locate walks.
        Cursor fast = starts.back(), slow = starts.back();
        LineLayout layout;
        uint32_t seed = 99;
        for (int i = 0; i < 3000; ++i) {
            seed = seed * 1103515245 + 12345;
            // Seven steps in ten go back. From the end that is a drift of about 1200 characters
            // over 3000 steps, enough to reach the start of each of these texts and go on moving
            // about there, where a step back changes nothing.
            if ((seed >> 16) % 10 < 7) {
                stepBackRelayingTheLine(t, slow);
                stepBack(t, fast, layout);
            } else {
                advance(t, slow);
                // advance is not given the layout, so the layout is not told that the cursor moved
                // forward. The next step back must still land right with what it kept from before.
                advance(t, fast);
            }
            ASSERT_TRUE(sameCursor(fast, slow)) << name << ": step " << i << " to " << placeOf(slow) << ", not "
                                                << placeOf(fast);
        }
    }
}

// Here the measure is the forward walk alone, not the slower step back. A mistake that both ways
// of stepping back had in common would show in this test.
TEST(StepBack, LandsOnTheCharacterBefore) {
    // Every step back from a character lands where the walk from the start
    // put the character before it: never on a trail byte, whatever it is.
    for (const auto& [name, text] : trickyTexts()) {
        setText(text, 15);
        const TextBuffer& t = editor.text;
        std::vector<Cursor> starts;
        for (Cursor k{1, 0, textStart};; advance(t, k)) {
            starts.push_back(k);
            if (k.position >= t.end) break;
        }
        // The first entry is the start of the text, with nothing before it, so the checks begin at
        // the second; the last one checked is the end.
        for (size_t i = 1; i < starts.size(); ++i) {
            Cursor k = starts[i];
            stepBack(t, k);
            ASSERT_TRUE(sameCursor(k, starts[i - 1])) << name << ": from " << placeOf(starts[i]) << " to "
                                                      << placeOf(k) << ", not " << placeOf(starts[i - 1]);
        }
    }
}

TEST(StepBack, TheWalksBackLandAsStepByStep) {
    // Home, Jump back, Up, Pgup and a click on a row above share one layout
    // over many steps; each lands where its steps one at a time land.
    for (const auto& [name, text] : trickyTexts()) {
        setText(text, 15);
        const TextBuffer& t = editor.text;
        Cursor end{1, 0, textStart};
        advanceTo(t, end, t.end);
        // The second target is a byte offset a third of the way in and may fall inside a pair. The
        // walk goes on while the position is greater than the target, so it then stops on the
        // start of that pair, one byte before.
        for (Position target : {Position{textStart}, static_cast<Position>(textStart + (t.end - textStart) / 3)}) {
            Cursor fast = end, slow = end;
            stepBackTo(t, fast, target);
            while (slow.position > target) stepBackRelayingTheLine(t, slow);
            EXPECT_TRUE(sameCursor(fast, slow)) << name << ": back to " << target;
        }
        Cursor fast = end, slow = end;
        pageUp(t, fast, 15);
        // One row up is two walks: back until the row number changes, which lands on the last
        // character of the row above, then back to column c or less. c is read anew for each row,
        // so after a short row the cursor keeps the smaller column.
        for (int i = 0; i < 15; ++i) {
            int16_t c = slow.column, r = slow.row;
            while (slow.row == r && slow.position > textStart) stepBackRelayingTheLine(t, slow);
            while (slow.column > c && slow.position > textStart) stepBackRelayingTheLine(t, slow);
        }
        EXPECT_TRUE(sameCursor(fast, slow)) << name << ": Pgup to " << placeOf(slow) << ", not " << placeOf(fast);
        fast = end;
        // Cursor rows count from the top of the screen, so changing the row alone slides the
        // screen over the text while the position stays. With 15 rows the bottom one is 14; a text
        // with fewer rows keeps its own row number. The template argument is needed because 14 is
        // an int and the row is an int16_t.
        fast.row = std::min<int16_t>(end.row, 14);  // on the bottom row, the rows above it on the screen
        slow = fast;
        locate(t, fast, 5, 0, 15);
        while (slow.row > 0) stepBackRelayingTheLine(t, slow);
        while (slow.column > 5 && slow.column > 1) stepBackRelayingTheLine(t, slow);
        // The walk back may stop short of column 5, so it goes forward again. With pairs in
        // columns 4-5 and 6-7 it stops at 4, and one advance gives 6: a click on the second half
        // of a pair picks the character after it. If the row ends first, the last place on the row
        // is taken instead.
        if (slow.column < 5) {
            Cursor saved = slow;
            while (slow.row == 0 && slow.position < t.end && slow.column < 5) {
                saved = slow;
                advance(t, slow);
            }
            if (slow.row != 0) slow = saved;
        }
        EXPECT_TRUE(sameCursor(fast, slow)) << name << ": a click on the top row, " << placeOf(slow) << ", not "
                                            << placeOf(fast);
    }
}

struct LocateCase {
    const char* name;
    std::string text;
    int column, row;
    Place expected;
};

TEST(Locate, PutsTheCursorOnTheClickedCell) {
    // The first line is 7 bytes and the second 31, so "last" starts at offset 38. A click in
    // column 2 below the text gives 39, and one past its end gives 42, the end of the text.
    const std::string twoLines = "abcdef\n" + repeat("x", 30) + "\nlast";
    const LocateCase cases[] = {
        {"on a character", twoLines, 3, 0, {3, 0, 2}},
        {"past the end of a line: its LF", twoLines, 40, 0, {7, 0, 6}},
        {"a row below the text: the row that holds end", twoLines, 2, 9, {2, 2, 39}},
        {"past the end of the last line: end", twoLines, 60, 2, {5, 2, 42}},
        {"second column of a two-byte character: the one after", "a" + H + "b", 3, 0, {4, 0, 3}},
        {"first column of a two-byte character", "a" + H + "b", 2, 0, {2, 0, 1}},
        {"a row off the screen changes nothing", twoLines, 3, 15, {1, 0, 0}},
        {"a negative row changes nothing", twoLines, 3, -1, {1, 0, 0}},
        {"column 80 of a full row: its last character", repeat("a", 100), 80, 0, {79, 0, 78}},
    };
    for (const auto& c : cases) {
        setText(c.text, 15);
        // setText leaves the cursor at {1, 0, 0}, which is why the two clicks outside rows 0 to 14
        // expect that place: nothing may move.
        locate(editor.text, editor.cursor, static_cast<int16_t>(c.column), static_cast<int16_t>(c.row), editor.rowCount);
        EXPECT_EQ(placeOf(editor.cursor), c.expected) << c.name;
    }
}

// Commands of the loop that only move or edit, from a cursor walked over
// `from` characters; `steps` codes in turn.
struct CommandCase {
    const char* name;
    std::string text;
    int from;
    // A two-byte character is a single code with its lead byte in the low half: 0xA1B0 inserts
    // 0xB0 and then 0xA1. Menu and key codes share the same type.
    std::vector<CommandCode> codes;
    std::string expectedText;
    Place expected;
};


TEST(Commands, MotionsAndEditsOfTheLoop) {
    std::string lines;  // 40 lines of 8 bytes
    // Counting from 10 keeps each number at two digits, so row r starts at offset 8 * r. Pgup from
    // 20 * 8 + 3, column 4 of row 20, must then give 5 * 8 + 3, the same column 15 rows higher.
    for (int i = 10; i < 50; ++i) lines += "line " + std::to_string(i) + "\n";
    const CommandCase cases[] = {
        {"Home from the end", "abc\ndef\nghi", 11, {menuHome}, "abc\ndef\nghi", {1, 0, 0}},
        {"End from the start", "abc\ndef\nghi", 0, {menuEnd}, "abc\ndef\nghi", {4, 2, 11}},
        {"Pgdn stops on the first row below the screen", lines, 0, {menuPgdn}, lines, {1, 15, 15 * 8}},
        {"Pgdn near the end stops at end", "ab\ncd", 0, {menuPgdn}, "ab\ncd", {3, 1, 5}},
        {"Pgup goes rowCount rows up", lines, 20 * 8 + 3, {menuPgup}, lines, {4, 5, 5 * 8 + 3}},
        {"Pgup near the start goes to start", lines, 3 * 8 + 2, {menuPgup}, lines, {1, 0, 0}},
        {"Backspace after a one-byte after a two-byte", H + "a", 2, {keyBackspace}, H, {3, 0, 2}},
        {"Backspace after a two-byte character", "a" + H, 2, {keyBackspace}, "a", {2, 0, 1}},
        {"Backspace at start does nothing", "abc", 0, {keyBackspace}, "abc", {1, 0, 0}},
        {"Backspace joins two lines", "ab\ncd", 3, {keyBackspace}, "abcd", {3, 0, 2}},
        {"Backspace over a lone lead byte", "ab" + lone, 3, {keyBackspace}, "ab", {3, 0, 2}},
        {"Backspace after a pair whose trail byte is LF deletes the pair", "a\xB0\nb", 2, {keyBackspace}, "ab",
         {2, 0, 1}},
        {"Home over a pair whose trail byte is LF", "a\xB0\nb", 3, {menuHome}, "a\xB0\nb", {1, 0, 0}},
        {"Pgup over pairs whose trail bytes are LF", repeat("\xB0\n", 20), 20, {menuPgup}, repeat("\xB0\n", 20),
         {1, 5, 10}},
        {"Enter inserts one LF", "abcd", 2, {keyEnter}, "ab\ncd", {1, 1, 3}},
        {"typing inserts at the cursor", "ad", 1, {'b', 'c'}, "abcd", {4, 0, 3}},
        {"a two-byte code inserts lead then trail", "ab", 1,
         {static_cast<CommandCode>(0xA1B0)}, "a" + H + "b", {4, 0, 3}},
        {"Tab and Ctrl-Enter do nothing", "ab", 1, {9, 10, 0, -1, 28, -21, 300}, "ab", {2, 0, 1}},
        {"typing after a lone lead completes its pair", "a" + lone, 2, {'A'}, "a\xB0" "A", {4, 0, 3}},
        {"Left after typing after a lone lead lands on the pair", "a" + lone, 2, {'A', menuLeft}, "a\xB0" "A",
         {2, 0, 1}},
        {"Backspace after a pair whose trail byte is below 0x80 deletes the pair", "a\xB0" "Ab", 2,
         {keyBackspace}, "ab", {2, 0, 1}},
        {"Del at end does nothing", "ab", 2, {menuDel}, "ab", {3, 0, 2}},
        {"Del deletes a two-byte character whole", "a" + H + "b", 1, {menuDel}, "ab", {2, 0, 1}},
        {"Del deletes a lone lead byte", "ab" + lone, 2, {menuDel}, "ab", {3, 0, 2}},
    };
    for (const auto& c : cases) {
        setText(c.text, 15);
        editor.cursor = cursorAfter(c.from);
        // None of these codes may end the loop, those it does not know included; each has to
        // return keepGoing before text and cursor are looked at.
        for (CommandCode code : c.codes) EXPECT_EQ(dispatchCommand(editor, code), keepGoing) << c.name;
        EXPECT_EQ(currentText(), c.expectedText) << c.name;
        EXPECT_EQ(placeOf(editor.cursor), c.expected) << c.name;
    }
}

TEST(Commands, EditsMarkTheRedrawAndTheChange) {
    setText("abcdef", 15);
    editor.cursor = cursorAfter(3);
    // Column 0 is no real column and here means that nothing has to be redrawn. It is set before
    // each command, so that a value found afterwards was put there by that command.
    editor.redrawFrom.column = 0;
    dispatchCommand(editor, 'x');
    EXPECT_EQ(placeOf(editor.redrawFrom), (Place{4, 0, 3}));
    EXPECT_TRUE(editor.modified);

    setText("abcdef", 15);
    editor.cursor = cursorAfter(5);
    editor.redrawFrom.column = 0;
    dispatchCommand(editor, keyBackspace);
    // The redraw starts where the deleted 'e' stood, one character before the old cursor, since
    // everything from there on has moved left.
    EXPECT_EQ(placeOf(editor.redrawFrom), (Place{5, 0, 4}));

    // A motion changes nothing that needs a redraw.
    setText("abcdef", 15);
    editor.redrawFrom.column = 0;
    for (CommandCode code : {menuRight, menuRight, menuLeft, menuEnd, menuHome}) dispatchCommand(editor, code);
    EXPECT_EQ(editor.redrawFrom.column, 0);
    // The edits above set the change mark, so this also depends on setText having cleared it along
    // with the old text.
    EXPECT_FALSE(editor.modified);
}

TEST(Commands, InsertAfterLoneLeadRedrawsFromThePair) {
    // The typed byte becomes the lead byte's trail: the pair is drawn whole.
    setText("a" + lone, 15);
    editor.cursor = cursorAfter(2);
    dispatchCommand(editor, 'A');
    // The cursor stood at offset 2, after the lone byte, but a redraw from there would leave the
    // blank drawn for that byte. It has to begin one character earlier, at offset 1.
    EXPECT_EQ(placeOf(editor.redrawFrom), (Place{2, 0, 1}));
}

// The whole insertion is measured against the room left before a byte is stored. With room for one
// byte, a pair is refused and not cut to its lead, which would leave half a character in the text.
TEST(Insert, RefusedWholeWhenTheTextWouldPassItsCapacity) {
    struct Case {
        const char* name;
        int length;
        std::string insert;
        bool accepted;
    } cases[] = {
        {"one byte into a full text", textCapacity, "a", false},
        {"two bytes with room for one", textCapacity - 1, H, false},
        {"one byte with room for one", textCapacity - 1, "a", true},
        {"two bytes with room for two", textCapacity - 2, H, true},
    };
    for (const auto& c : cases) {
        setText(std::string(static_cast<size_t>(c.length), 'x'), 15);
        Cursor k = cursorAfter(5);
        // An empty result means refused; otherwise it holds the place to redraw from. The
        // insertion is made after five characters and not at the end, so an accepted one also has
        // to move the rest of the text up.
        std::optional<Cursor> redrawFrom =
            insertBytes(editor.text, k, reinterpret_cast<const uint8_t*>(c.insert.data()), static_cast<int>(c.insert.size()));
        EXPECT_EQ(redrawFrom.has_value(), c.accepted) << c.name;
        if (redrawFrom) {
            // cursorAfter walks the text as it is after the insertion, but the five x's before
            // that place are untouched, so it gives the same place as before.
            EXPECT_EQ(placeOf(*redrawFrom), placeOf(cursorAfter(5))) << c.name << ": from the insertion";
        }
        // A refused insertion must leave the length exactly as it was, and an accepted one must
        // add all its bytes.
        EXPECT_EQ(editor.text.end - textStart, c.length + (c.accepted ? static_cast<int>(c.insert.size()) : 0))
            << c.name;
        EXPECT_LE(editor.text.end - textStart, textCapacity) << c.name;
    }
}

}  // namespace
