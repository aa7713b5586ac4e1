// Typed text (UTF-8 from the system's text input) to the editor's key bytes.
#include "platform/graphics/typed_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks by table how typed UTF-8 becomes key bytes and how arbitrary bytes become valid UTF-8.
// Each row has a name, an input and the expected result, and non-fatal checks let the remaining
// rows run after one fails. The two conversions treat bad input differently: the first drops it,
// the second puts a mark in its place.
TEST(TypedText, GivesAsciiBytesAndTheTwoGb2312BytesOfWhatGb2312Holds) {
    struct Case {
        const char* name;
        const char* utf8;
        std::vector<int> keys;
    } cases[] = {
        {"ascii", "Hi 1~", {'H', 'i', ' ', '1', '~'}},
        {"a hanzi", "\xE4\xB8\xAD", {0xD6, 0xD0}},
        {"the first hanzi", "\xE5\x95\x8A", {0xB0, 0xA1}},
        {"a full-width comma", "\xEF\xBC\x8C", {0xA3, 0xAC}},
        {"the middle dot", "\xC2\xB7", {0xA1, 0xA4}},
        {"a pinyin vowel, beyond the set", "\xC3\xA9", {}},
        {"mixed, in order", "a\xE4\xB8\xAD" "b", {'a', 0xD6, 0xD0, 'b'}},
        {"a character GB2312 lacks", "x\xF0\x9F\x98\x80y\xC3\xBF", {'x', 'y'}},
        {"box drawing, beyond the set", "a\xE2\x94\x80\xE2\x94\x82" "b", {'a', 'b'}},
        {"a user glyph", "\xEE\x88\xB4", {0xF8, 0xA1}},
        {"a byte-order mark", "\xEF\xBB\xBF" "a", {'a'}},
        {"control characters", "\t\r\x1b\x7f" "a", {'a'}},
        {"a stray continuation byte", "\x80" "a", {'a'}},
        {"a sequence cut short", "a\xE4\xB8", {'a'}},
    };
    for (const Case& c : cases) {
        // The byte already queued must stay in front; it also keeps begin() + 1 a valid start for
        // rows that append nothing.
        std::deque<uint8_t> keys = {7};
        appendTypedText(c.utf8, &keys);
        std::vector<int> got(keys.begin() + 1, keys.end());
        EXPECT_EQ(keys.front(), 7) << c.name << ": appended after what was there";
        EXPECT_EQ(got, c.keys) << c.name;
    }
}

// The mark is EF BF BD (U+FFFD), one for each bad byte and not one for each bad sequence: the cut
// "a", E4, B8 gives "a" and two marks, and the surrogate ED A0 80 gives three.
TEST(TypedText, ValidUtf8KeepsWellFormedTextAndMarksEveryOtherByte) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"ascii", "note.txt", "note.txt"},
        {"hanzi and a dash", "\xE4\xB8\xAD \xE2\x80\x93 x", "\xE4\xB8\xAD \xE2\x80\x93 x"},
        {"a GB2312 name", "\xD6\xD0.txt", "\xEF\xBF\xBD\xEF\xBF\xBD.txt"},
        {"cut short at the end", "a\xE4\xB8", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"an overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"four bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) EXPECT_EQ(validUtf8(c.text), c.shown) << c.name;
}

}  // namespace
