/*
 * Checks the path from raw terminal bytes to DOS keys and mouse state, one stage at a time.
 * decodeTerminalInput splits a byte buffer into events, parseSgrMouse turns the parameters of an
 * SGR report into a MouseReport, and applyMouseReport folds reports into a running MouseState. The
 * tests are mostly tables whose rows carry a name, so a failure says which row broke. The stages
 * are called directly on literal bytes, with no terminal involved.
 */
#include "platform/console/terminal_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The DOS key bytes a whole input decodes to, the terminal having sent
// everything already; mouse reports show as "M" and sequences meaning no key
// as nothing.
std::string keysOf(const std::string& input) {
    std::string keys;
    const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
    size_t at = 0;
    while (at < input.size()) {
        TerminalEvent e;
        // The false says that no more input will follow, so an unfinished sequence has to be
        // resolved now: a lone Esc comes back as the key Esc instead of a request to wait.
        size_t taken = decodeTerminalInput(bytes + at, input.size() - at, false, e);
        // A result of 0 would leave the position unchanged and loop forever. The marker ends the
        // loop and makes the comparison fail visibly.
        if (taken == 0) return keys + "<stuck>";
        at += taken;
        switch (e.kind) {
        case TerminalEvent::key: keys.push_back(static_cast<char>(e.code)); break;
        // An extended key becomes two bytes, 0 and then its scan code, so Up (72) adds "\0H".
        case TerminalEvent::extendedKey:
            keys.push_back('\0');
            keys.push_back(static_cast<char>(e.code));
            break;
        case TerminalEvent::mouse: keys += "M"; break;
        case TerminalEvent::nothing: break;
        }
    }
    return keys;
}

// The zero byte is built by count because a string made from a literal would end at it.
std::string ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

// The expected keys are a std::string since extended keys put zero bytes in the middle, where a C
// string comparison would stop.
struct KeyCase {
    const char* name;
    std::string input;
    std::string keys;
};

TEST(DecodeTerminalInput, TurnsSequencesIntoDosKeys) {
    const KeyCase cases[] = {
        {"CSI arrows", "\x1b[A\x1b[B\x1b[D\x1b[C", ext(72) + ext(80) + ext(75) + ext(77)},
        {"SS3 arrows (application cursor mode)", "\x1bOA\x1bOB\x1bOD\x1bOC", ext(72) + ext(80) + ext(75) + ext(77)},
        {"arrows with a modifier", "\x1b[1;5C\x1b[1;2A", ext(77) + ext(72)},
        {"Home in its forms", "\x1b[H\x1bOH\x1b[1~\x1b[7~", ext(71) + ext(71) + ext(71) + ext(71)},
        {"End in its forms", "\x1b[F\x1bOF\x1b[4~\x1b[8~", ext(79) + ext(79) + ext(79) + ext(79)},
        {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", ext(82) + ext(83) + ext(73) + ext(81)},
        {"F1 to F4, SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", ext(59) + ext(60) + ext(61) + ext(62)},
        {"F1 to F4, CSI with modifier", "\x1b[1;2P\x1b[1;2S", ext(59) + ext(62)},
        {"F1 F5 F6 F10, VT220", "\x1b[11~\x1b[15~\x1b[17~\x1b[21~", ext(59) + ext(63) + ext(64) + ext(68)},
        {"F1 and F5, Linux console", "\x1b[[A\x1b[[E", ext(59) + ext(63)},
        {"F11, F12, Shift-Tab give nothing", "\x1b[23~\x1b[24~\x1b[Z", ""},
        {"an unknown number gives nothing", "\x1b[99~x", "x"},
        {"a lone Esc", "\x1b", "\x1b"},
        {"Esc then a key", "\x1bx", "\x1bx"},
        {"Esc Esc", "\x1b\x1b", "\x1b\x1b"},
        {"an unfinished CSI at the end is Esc and its bytes", "\x1b[", "\x1b["},
        {"an unfinished SS3 at the end", "\x1bO", "\x1bO"},
        {"a sequence broken by a control byte is dropped", "\x1b[1\ra", "\ra"},
        {"plain bytes pass", "a \r\t", "a \r\t"},
        {"DEL is Backspace", "\x7f", "\x08"},
        {"high bytes pass", "\xb2\xe4", "\xb2\xe4"},
        {"keypad Enter", "\x1bOM", "\r"},
        {"an SGR press and release", "\x1b[<0;3;2M\x1b[<0;3;2m", "MM"},
        {"an X10 report", std::string("\x1b[M") + char(32) + char(33 + 2) + char(33 + 1), "M"},
        {"a malformed SGR report is dropped", "\x1b[<0;3M\x1b[<0;;1M\x1b[<0;1;1;1M\x1b[<0;1:1;1M", ""},
        {"a key after a mouse report", "\x1b[<0;1;1M ", "M "},
    };
    for (const auto& c : cases) EXPECT_EQ(keysOf(c.input), c.keys) << c.name;
}

// With the last argument true, 0 means that the bytes so far are only a prefix and must be kept
// until more arrive. "\x1b[M!" belongs here because an X10 report needs three bytes after the M
// and has just one.
TEST(DecodeTerminalInput, WaitsForTheRestOfASequence) {
    const char* unfinished[] = {"\x1b", "\x1b[", "\x1b[1", "\x1b[1;5", "\x1bO", "\x1b[[", "\x1b[<0;3;2", "\x1b[M!"};
    for (const char* input : unfinished) {
        TerminalEvent e;
        std::string s = input;
        EXPECT_EQ(decodeTerminalInput(reinterpret_cast<const uint8_t*>(s.data()), s.size(), true, e), 0u)
            << "input " << s.substr(1);
    }
    // With more to come, a complete sequence is still taken at once.
    TerminalEvent e;
    // The trailing x shows that exactly the three bytes of the sequence are consumed and the next
    // key is left in the buffer.
    std::string up = "\x1b[Ax";
    EXPECT_EQ(decodeTerminalInput(reinterpret_cast<const uint8_t*>(up.data()), up.size(), true, e), 3u);
    EXPECT_EQ(e.kind, TerminalEvent::extendedKey);
    EXPECT_EQ(e.code, 72);
}

// These 102 bytes never reach a final byte. Even with more input promised the decoder must consume
// something, or a caller waiting on 0 would collect bytes without end. How much it drops is left
// open.
TEST(DecodeTerminalInput, DropsAnEndlessSequence) {
    std::string noise = "\x1b[" + std::string(100, '1');
    TerminalEvent e;
    size_t taken = decodeTerminalInput(reinterpret_cast<const uint8_t*>(noise.data()), noise.size(), true, e);
    EXPECT_GT(taken, 0u);
    EXPECT_EQ(e.kind, TerminalEvent::nothing);
}

// The parameters are the text between "\x1b[<" and the final letter, where M is a press and m a
// release.
struct SgrCase {
    const char* name;
    const char* params;
    char final;
    int button;
    bool pressed, wheel;
    int column, line;
};

TEST(ParseSgrMouse, ReadsButtonPositionAndKind) {
    // The first number mixes the button with flags: 4 is Shift, 16 Ctrl, 32 motion and 64 the
    // wheel. So 20 is button 0 with both modifiers, 35 is a move with button 3, meaning none, and
    // 65 is wheel button 1.
    const SgrCase cases[] = {
        {"left press", "0;3;2", 'M', 0, true, false, 3, 2},
        {"left release", "0;3;2", 'm', 0, false, false, 3, 2},
        {"middle press", "1;10;20", 'M', 1, true, false, 10, 20},
        {"right press", "2;80;25", 'M', 2, true, false, 80, 25},
        {"press with Shift and Ctrl", "20;5;6", 'M', 0, true, false, 5, 6},
        {"move with the left held", "32;7;8", 'M', 0, true, false, 7, 8},
        {"move with no button", "35;7;8", 'M', 3, true, false, 7, 8},
        {"wheel up", "64;1;1", 'M', 0, true, true, 1, 1},
        {"wheel down", "65;1;1", 'M', 1, true, true, 1, 1},
        {"far cells", "0;300;200", 'M', 0, true, false, 300, 200},
    };
    for (const auto& c : cases) {
        MouseReport r{};
        ASSERT_TRUE(parseSgrMouse(c.params, std::strlen(c.params), c.final, r)) << c.name;
        EXPECT_EQ(r.button, c.button) << c.name;
        EXPECT_EQ(r.pressed, c.pressed) << c.name;
        EXPECT_EQ(r.wheel, c.wheel) << c.name;
        EXPECT_EQ(r.column, c.column) << c.name;
        EXPECT_EQ(r.line, c.line) << c.name;
    }
}

// Exactly three non-empty decimal fields are accepted, and cells count from 1, so a column or line
// of 0 is refused.
TEST(ParseSgrMouse, RejectsMalformedReports) {
    const struct {
        const char* name;
        const char* params;
        char final;
    } cases[] = {
        {"two fields", "0;3", 'M'},   {"four fields", "0;3;2;1", 'M'}, {"empty field", "0;;2", 'M'},
        {"trailing semicolon", "0;3;", 'M'}, {"a letter", "0;3a;2", 'M'}, {"column 0", "0;0;2", 'M'},
        {"line 0", "0;3;0", 'M'},     {"wrong final", "0;3;2", 'X'},  {"empty", "", 'M'},
    };
    for (const auto& c : cases) {
        MouseReport r{};
        EXPECT_FALSE(parseSgrMouse(c.params, std::strlen(c.params), c.final, r)) << c.name;
    }
}

// Takes the wheel flag last so that most rows can omit it, while MouseReport holds it third. The
// initialiser is positional and depends on that member order.
MouseReport report(int button, bool pressed, int column, int line, bool wheel = false) {
    return MouseReport{button, pressed, wheel, column, line};
}

struct ApplyCase {
    const char* name;
    std::vector<MouseReport> reports;
    int buttons, x, y;
};

TEST(ApplyMouseReport, TracksButtonsAndTextModePosition) {
    // Button 3 names no button: released, it clears the whole mask, because an X10 release does
    // not say which button went up. The huge cell is held to index 3999, and 8 * 3999 = 31992
    // still fits a signed 16-bit value.
    const ApplyCase cases[] = {
        {"a left press at column 3, line 2", {report(0, true, 3, 2)}, 1, 16, 8},
        {"the top-left cell is 0, 0", {report(0, true, 1, 1)}, 1, 0, 0},
        {"press then release", {report(0, true, 3, 2), report(0, false, 3, 2)}, 0, 16, 8},
        {"right press", {report(2, true, 17, 1)}, 2, 128, 0},
        {"middle press", {report(1, true, 1, 17)}, 4, 0, 128},
        {"left and right, right let go", {report(0, true, 1, 1), report(2, true, 2, 1), report(2, false, 2, 1)}, 1, 8, 0},
        {"a move with the button held keeps it down", {report(0, true, 1, 1), report(0, true, 5, 5)}, 1, 32, 32},
        {"a move with no button presses none", {report(3, true, 5, 5)}, 0, 32, 32},
        {"X10 release lets go of all", {report(0, true, 1, 1), report(2, true, 1, 1), report(3, false, 4, 1)}, 0, 24, 0},
        {"the wheel presses nothing", {report(0, true, 2, 2, true)}, 0, 8, 8},
        {"huge cells stay inside 16 bits", {report(0, true, 100000, 100000)}, 1, 8 * 3999, 8 * 3999},
    };
    for (const auto& c : cases) {
        // The state starts at zero for each row and is carried through that row's reports, which
        // is how a release or a move is seen acting on an earlier press.
        MouseState state{};
        for (const auto& r : c.reports) applyMouseReport(state, r);
        EXPECT_EQ(state.buttons, c.buttons) << c.name;
        EXPECT_EQ(state.x, c.x) << c.name;
        EXPECT_EQ(state.y, c.y) << c.name;
    }
}

}  // namespace
