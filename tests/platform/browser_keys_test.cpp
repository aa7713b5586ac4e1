// The web page's key names to the editor's key bytes.
#include "platform/graphics/browser_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Both tables go through this helper. browserKeyBytes returns how many bytes it wrote, and that
// count alone sets the length of the vector, so a count of 0 gives an empty one. The buffer starts
// as 0xEE, so a byte counted but never written shows up as 238 in a failed comparison.
std::vector<int> bytesOf(const char* key, bool ctrl = false, bool alt = false) {
    uint8_t bytes[2] = {0xEE, 0xEE};
    int n = browserKeyBytes(key, ctrl, alt, bytes);
    return std::vector<int>(bytes, bytes + n);
}

// Keys without a character give two bytes, a 0 and then a scan code, so ArrowUp is {0, 72}, with
// or without Ctrl. Ctrl with a letter gives its place in the alphabet, in either case: z and Z are
// both 26, f is 6.
TEST(BrowserKeys, NamedKeysGiveTheirDosBytes) {
    struct Case {
        const char* key;
        bool ctrl;
        std::vector<int> bytes;
    } cases[] = {
        {"ArrowUp", false, {0, 72}},   {"ArrowDown", false, {0, 80}}, {"ArrowLeft", false, {0, 75}},
        {"ArrowRight", false, {0, 77}}, {"PageUp", false, {0, 73}},   {"PageDown", false, {0, 81}},
        {"Home", false, {0, 71}},      {"End", false, {0, 79}},       {"Insert", false, {0, 82}},
        {"Delete", false, {0, 83}},    {"F1", false, {0, 59}},        {"F10", false, {0, 68}},
        {"Enter", false, {13}},        {"Enter", true, {10}},         {"Backspace", false, {8}},
        {"Tab", false, {9}},           {"Escape", false, {27}},
        {"z", true, {26}},             {"Z", true, {26}},             {"f", true, {6}},
        {"r", true, {18}},             {"ArrowUp", true, {0, 72}},
    };
    for (const Case& c : cases) EXPECT_EQ(bytesOf(c.key, c.ctrl), c.bytes) << c.key << (c.ctrl ? " with Ctrl" : "");
}

// Nothing means a count of 0, not a zero byte, which would begin a two-byte key.
TEST(BrowserKeys, TextAndOtherKeysGiveNothing) {
    struct Case {
        const char* key;
        bool ctrl, alt;
    } cases[] = {
        {"a", false, false},      {"Z", false, false},       {"1", false, false}, {" ", false, false},
        {"\xE4\xB8\xAD", false, false},  // typed text comes through the text field
        {"e", true, true},        // AltGr types text
        {"1", true, false},       {"Shift", false, false},   {"Process", false, false},
        {"F11", false, false},    {"Unidentified", false, false},
    };
    for (const Case& c : cases) EXPECT_TRUE(bytesOf(c.key, c.ctrl, c.alt).empty()) << c.key;
}

}  // namespace
