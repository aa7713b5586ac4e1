// The clipboard's runs, and the moving part of Search and Jump, on texts put
// straight into the buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/clipboard.h"
#include "editor/command_codes.h"
#include "editor/command_loop.h"
#include "editor/search_jump.h"
#include "editor_test_support.h"

namespace {

// The two bytes B0 A1, so each H in a case's text moves the positions after it on by two.
const std::string H = hanzi(658);

// Takes `count` bytes rather than stopping at a NUL, so bytes past the clip's end stay out of the
// comparison.
std::string clip() {
    return std::string(reinterpret_cast<const char*>(editor.clipboard.bytes), static_cast<size_t>(editor.clipboard.count));
}

struct ClipCase {
    const char* name;
    std::string text;
    int from;
    std::vector<CommandCode> codes;
    std::string expectedClip;
    std::string expectedText;
};

// A run goes on as long as the next Copy or Del starts where the last one left the cursor, even
// with motions in between. In the mixed case Copy takes a, Del b, Copy c and Del d: the clip is
// "abcd", while the text loses b and d and becomes "acef".
TEST(Clipboard, RunsOfCopyAndDelCollectOneClip) {
    const ClipCase cases[] = {
        {"Copy three times, move, Paste", "abcdef", 0, {menuCopy, menuCopy, menuCopy, menuRight, menuPaste}, "abc", "abcdabcef"},
        {"a Copy after the move starts a new clip", "abcdef", 0, {menuCopy, menuCopy, menuCopy, menuRight, menuCopy}, "e", "abcdef"},
        {"Del three times, Paste elsewhere", "abcdef", 1, {menuDel, menuDel, menuDel, menuLeft, menuPaste}, "bcd", "bcdaef"},
        {"Copy and Del in any mix", "abcdef", 0, {menuCopy, menuDel, menuCopy, menuDel}, "abcd", "acef"},
        {"Paste can be repeated", "xy", 0, {menuCopy, menuPaste, menuPaste}, "x", "xxxy"},
        {"coming back to the anchor continues the clip", "abcdef", 0, {menuCopy, menuRight, menuLeft, menuCopy}, "ab", "abcdef"},
        {"a two-byte character is copied whole", "a" + H + "b", 1, {menuCopy, menuCopy}, H + "b", "a" + H + "b"},
        {"a lone lead byte is copied as one byte", "ab\xB0", 2, {menuCopy}, "\xB0", "ab\xB0"},
        {"Copy and Del at end do nothing", "ab", 2, {menuCopy, menuDel}, "", "ab"},
        {"Paste of an empty clip does nothing", "ab", 1, {menuPaste}, "", "ab"},
        {"typing starts a new clip", "abcdef", 0, {menuCopy, 'z', menuCopy}, "b", "azbcdef"},
    };
    for (const auto& c : cases) {
        // The cases share one editor, so setText has to empty the clip as well: "Copy and Del at
        // end" expects "" right after a case that left B0 in it.
        setText(c.text, 15);
        editor.cursor = cursorAfter(c.from);
        for (CommandCode code : c.codes) dispatchCommand(editor, code);
        EXPECT_EQ(clip(), c.expectedClip) << c.name;
        EXPECT_EQ(currentText(), c.expectedText) << c.name;
    }
}

TEST(Clipboard, HoldsAtMost200Bytes) {
    struct Case {
        const char* name;
        std::string next;
        int expectedCount;
    } cases[] = {
        {"with 199 held a two-byte character is not added", H, 199},
        {"with 199 held a one-byte character is", "a", 200},
    };
    // 199 + 2 = 201 bytes would pass the limit, so the pair is left out whole and not cut after
    // its lead byte; 199 + 1 = 200 just fits.
    for (const auto& c : cases) {
        setText(std::string(199, 'x') + c.next + "tail", 15);
        for (int i = 0; i < 199; ++i) dispatchCommand(editor, menuCopy);
        ASSERT_EQ(editor.clipboard.count, 199) << c.name;
        dispatchCommand(editor, menuCopy);
        EXPECT_EQ(editor.clipboard.count, c.expectedCount) << c.name;
        // Copy still moves on; the anchor stayed behind, so the next Copy
        // starts a new clip with the character under the cursor.
        EXPECT_EQ(editor.cursor.position - textStart, 199 + static_cast<int>(c.next.size())) << c.name;
        // The cursor is now on the 't' of "tail". After the pair that did not fit, 't' begins a
        // new clip; after the 'a' that did, the run goes on, but the clip is full and 't' is
        // dropped.
        dispatchCommand(editor, menuCopy);
        EXPECT_EQ(clip(), c.expectedCount == 199 ? "t" : std::string(199, 'x') + "a") << c.name;
    }
}

// 201 deletions on 202 bytes: the first 200 fill the clip, the 201st removes the 'y' without
// keeping it, and 'z' remains.
TEST(Clipboard, DelWhenFullStillDeletes) {
    setText(std::string(200, 'x') + "yz", 15);
    for (int i = 0; i < 201; ++i) dispatchCommand(editor, menuDel);
    EXPECT_EQ(currentText(), "z");
    EXPECT_EQ(clip(), std::string(200, 'x'));
}

// Needs two bytes in `two`, lead first. The code holds the lead in its low byte and the trail in
// its high byte, so B0 A1 becomes 0xA1B0, which is -24144 as a signed 16-bit number.
CommandCode codeOf(const std::string& two) {
    return packCharacter(HanziCode{static_cast<uint8_t>(two[0]), static_cast<uint8_t>(two[1])});
}

struct SearchCase {
    const char* name;
    std::string text;
    int from;
    CommandCode code;
    bool found;
    int expectedPosition;
};

// Matches count from character starts, one past the cursor at the earliest. H2 + H is B0 A2 B0 A1:
// the bytes A2 B0 do occur in it, but across two characters. In "z\xB0" "Ax" the 'A' is the trail
// byte of B0, so it is no match either. A failed search leaves the cursor at `from`.
TEST(Search, FindsTheNextCharacterStart) {
    const std::string H2 = hanzi(659);
    const SearchCase cases[] = {
        {"a one-byte character", "abcabc", 0, 'c', true, 2},
        {"the character under the cursor is never the match", "abcabc", 2, 'c', true, 5},
        {"only under the cursor: stays", "xaxx", 1, 'a', false, 1},
        {"a two-byte character picked in the palette", "a" + H + "b" + H, 1, codeOf(H), true, 4},
        {"a two-byte target never matches across two characters", H2 + H, 0, codeOf("\xA2\xB0"), false, 0},
        {"a one-byte target never matches a trail byte", "z\xB0" "Ax", 0, 'A', false, 0},
        {"forward only, no wrap to the start", "cab", 1, 'c', false, 1},
        {"a code that is no character searches nothing", "abc", 0, 13, false, 0},
        {"a menu code searches nothing", "abc", 0, menuRight, false, 0},
        {"a click in the text searches nothing", "a\x01" "b", 0, 1, false, 0},
    };
    for (const auto& c : cases) {
        setText(c.text, 15);
        editor.cursor = cursorAfter(0);
        while (editor.cursor.position - textStart < c.from) advance(editor.text, editor.cursor);
        EXPECT_EQ(searchFor(editor.text, editor.cursor, c.code), c.found) << c.name;
        EXPECT_EQ(editor.cursor.position - textStart, c.expectedPosition) << c.name;
    }
}

TEST(Search, ALoneLeadAtTheEndIsNoMatch) {
    // The byte past the end is left over from a longer text: it must not
    // complete the lead byte into the character searched for.
    setText("ab\xB0", 15);
    // With this byte the buffer reads B0 A1, which is H, across the end of the text; the search
    // has to stop at `end`.
    editor.text.bytes[editor.text.end] = 0xA1;
    EXPECT_FALSE(searchFor(editor.text, editor.cursor, codeOf(H)));
    EXPECT_EQ(editor.cursor.position, textStart);
}

TEST(Search, MatchFarBelowKeepsTheLayout) {
    std::string text(2000, 'a');
    text += "Z";
    setText(text, 15);
    ASSERT_TRUE(searchFor(editor.text, editor.cursor, 'Z'));
    // The match lies well below the 15 rows given to setText. The row and column must still equal
    // those counted from the start of the text, since later motions build on them.
    EXPECT_EQ(placeOf(editor.cursor), placeOf(cursorAfter(2000)));
}

struct JumpCase {
    const char* name;
    int length;
    int from;
    int key;
    int expectedPosition;
};

// The target is length * (key mod 48) / 10, rounded down: '9' in 45000 bytes gives 405000 / 10 =
// 40500, a product too large for 16 bits. ':' counts as 10 tenths, the end; ';' would be 11 and is
// ignored.
TEST(Jump, GoesToTenthsOfTheText) {
    const JumpCase cases[] = {
        {"0 goes to start", 1000, 500, '0', 0},
        {"9 from the start of 45000 bytes", 45000, 0, '9', 40500},
        {"5 backward", 1000, 900, '5', 500},
        {"':' goes to end", 1000, 0, ':', 1000},
        {"a key past ':' does nothing", 1000, 300, ';', 300},
        {"the extended key's 0 goes to start", 1000, 300, 0, 0},
        {"'`' (96 mod 48 = 0) goes to start", 1000, 300, '`', 0},
        {"an empty text stays at start", 0, 0, '5', 0},
    };
    for (const auto& c : cases) {
        setText(std::string(static_cast<size_t>(c.length), 'a'), 15);
        editor.cursor = cursorAfter(c.from);
        jumpByKey(editor.text, editor.cursor, c.key);
        EXPECT_EQ(editor.cursor.position - textStart, c.expectedPosition) << c.name;
        EXPECT_EQ(placeOf(editor.cursor), placeOf(cursorAfter(c.expectedPosition))) << c.name;
    }
}

// The jumps follow one another without a reset: from the start forward to 10, forward again to 15,
// then back to 6. A target inside a pair is moved on to the next character start.
TEST(Jump, StopsOnCharacterStarts) {
    // Ten two-byte characters: the place 5 tenths in is byte 10, a start;
    // 3 tenths is byte 6; with an odd length the target can fall inside one.
    setText(std::string(H) + H + H + H + H + "a" + H + H + H + H + H, 15);  // 21 bytes
    jumpByKey(editor.text, editor.cursor, '5');  // 10: inside the "a"? 5 pairs = 10 bytes, so byte 10 is "a"
    EXPECT_EQ(editor.cursor.position - textStart, 10);
    jumpByKey(editor.text, editor.cursor, '7');  // 14 (21 * 7 / 10), the trail of the 7th pair: forward to 15
    EXPECT_EQ(editor.cursor.position - textStart, 15);
    jumpByKey(editor.text, editor.cursor, '3');  // 6, a start, reached backward
    EXPECT_EQ(editor.cursor.position - textStart, 6);
}

TEST(Jump, BackOverPairsWhoseTrailByteIsLF) {
    // Each pair ends its row; stepping back over one must still move.
    std::string text;
    // The LF is the trail byte of its pair and still ends the row, so 10 pairs take 20 bytes and
    // 10 rows. `Place` lists column, row and byte position: the end is {1, 10, 20}, and half of it
    // {1, 5, 10}.
    for (int i = 0; i < 10; ++i) text += "\xB0\n";
    setText(text, 15);
    jumpByKey(editor.text, editor.cursor, ':');
    EXPECT_EQ(placeOf(editor.cursor), (Place{1, 10, 20}));
    jumpByKey(editor.text, editor.cursor, '5');
    EXPECT_EQ(placeOf(editor.cursor), (Place{1, 5, 10}));
    jumpByKey(editor.text, editor.cursor, '0');
    EXPECT_EQ(placeOf(editor.cursor), (Place{1, 0, 0}));
}

}  // namespace
