// The input script: its lines, and what the keyboard and the mouse driver
// make of its events on the headless display.
#include "platform/graphics/input_script.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/graphics/screen_dump.h"
#include "platform_test_support.h"

// Found by lookup on MouseState, so outside the unnamed namespace.
bool operator==(const MouseState& a, const MouseState& b) {
    // Lets EXPECT_EQ compare buttons and position in one go.
    return a.buttons == b.buttons && a.x == b.x && a.y == b.y;
}
// googletest prints a value through this operator when a comparison fails; without it the message
// would not name the fields.
std::ostream& operator<<(std::ostream& o, const MouseState& s) {
    return o << "{buttons " << s.buttons << ", " << s.x << ", " << s.y << "}";
}

namespace {

// Events written short: k65 (key), d10,20/1 (down at, button), m5,6 (move),
// u (up), f:NAME (dump).
std::string describe(const std::vector<ScriptEvent>& events) {
    // Turning the list into one string lets a single comparison check the number, order and
    // contents of the events, and makes a failure readable.
    std::string out;
    for (const ScriptEvent& e : events) {
        if (!out.empty()) out += ' ';
        switch (e.kind) {
        case ScriptEventKind::key: out += "k" + std::to_string(e.value); break;
        case ScriptEventKind::down:
            // For a down event the value is the button's bit: 1 for left, 2 for right, 4 for
            // middle.
            out += "d" + std::to_string(e.x) + "," + std::to_string(e.y) + "/" + std::to_string(e.value);
            break;
        case ScriptEventKind::move: out += "m" + std::to_string(e.x) + "," + std::to_string(e.y); break;
        case ScriptEventKind::up: out += "u"; break;
        case ScriptEventKind::dump: out += "f:" + e.file; break;
        }
    }
    return out;
}

TEST(InputScriptParser, ReadsEachKindOfLine) {
    struct Case {
        const char* name;
        const char* text;
        const char* events;
    } cases[] = {
        {"key bytes", "key 0 72\nkey 26", "k0 k72 k26"},
        {"key with extra blanks", "key\t 1   255 ", "k1 k255"},
        {"text", "text ab", "k97 k98"},
        {"text keeps every space after the first", "text  a b ", "k32 k97 k32 k98 k32"},
        {"text of no bytes", "text\ntext \nkey 1", "k1"},
        {"text takes bytes as they are", "text \xB0\xA1#", "k176 k161 k35"},
        {"down is the left button", "down 10 20", "d10,20/1"},
        {"down with each button", "down 1 2 left\ndown 3 4 right\ndown 5 6 middle", "d1,2/1 d3,4/2 d5,6/4"},
        {"click is down and up", "click 7 8 right", "d7,8/2 u"},
        {"move", "move -5 99999", "m-5,99999"},
        {"up", "up", "u"},
        {"dump takes the rest of the line", "dump out dir/a b.ppm", "f:out dir/a b.ppm"},
        {"blank and comment lines", "\n   \n# key 1\n  # key 2\n\t\nkey 3\n#", "k3"},
        {"lines ended by CR LF", "key 4\r\ntext x\r\n\r\nup\r\n", "k4 k120 u"},
        {"no newline at the end", "key 5", "k5"},
        {"an empty script", "", ""},
    };
    // The table shows where the parser stops: a click becomes two events, and a move far off the
    // screen keeps its numbers as written. Clamping happens only when the event is applied.
    for (const Case& c : cases) {
        std::vector<ScriptEvent> events;
        std::string err;
        EXPECT_TRUE(parseInputScript(c.text, &events, &err)) << c.name << ": " << err;
        EXPECT_EQ(describe(events), c.events) << c.name;
    }
}

TEST(InputScriptParser, NamesTheLineOfAnythingElse) {
    struct Case {
        const char* name;
        const char* line;
    } cases[] = {
        {"key without bytes", "key"},
        {"key byte too big", "key 65 256"},
        {"key byte negative", "key -1"},
        {"key byte not a number", "key A"},
        {"key byte in hex", "key 0x41"},
        {"down without y", "down 5"},
        {"down with an unknown button", "down 5 6 centre"},
        {"down with too much", "down 5 6 left 7"},
        {"click with a word for x", "click x 6"},
        {"move with a button", "move 1 2 left"},
        {"up with a position", "up 1 2"},
        {"dump without a file", "dump"},
        {"dump with an empty name", "dump "},
        {"an unknown event", "press 65"},
        {"text glued to its word", "textabc"},
        {"text after a tab", "text\tabc"},
    };
    for (const Case& c : cases) {
        std::vector<ScriptEvent> events;
        std::string err;
        // The bad line comes third, after an event and a comment, so the number in the message is
        // right only if comment lines are counted too.
        std::string text = std::string("key 1\n# two\n") + c.line + "\nkey 2\n";
        EXPECT_FALSE(parseInputScript(text, &events, &err)) << c.name;
        // rfind with position 0 can match only at the start of the string, so this tests for a
        // prefix.
        EXPECT_EQ(err.rfind("line 3: ", 0), 0u) << c.name << ": " << err;
    }
}

class InputScriptTest : public ::testing::Test {
protected:
    // Writes the script to a file, points HZ_KEYS at it and enters graphics mode afresh. A test
    // may call it again, as the clamping test does, to begin with a new script and no state from
    // the last one.
    void start(const std::string& keys, const std::string& adapter = "", const std::string& mouse = "") {
        MachineSettings m;
        m.keys = keys;
        m.adapter = adapter;
        m.mouse = mouse;
        enterGraphics(m);
        ASSERT_EQ(graphresult(), 0);
    }
    MouseState readMouse() {
        // No expected state has -1 in it, so a read that fills in nothing shows up as a mismatch.
        MouseState s{-1, -1, -1};
        mouseDriver(mouseRead, &s);
        return s;
    }
    void TearDown() override { resetGraphicsForTest(); }
};

TEST_F(InputScriptTest, KeysArriveInOrderAndAKeyIsWaitingOnlyWhenOneIsNext) {
    start("key 0 72\ntext Hi\nmove 5 6\nkey 27\n");
    // The reset takes no event from the script: the first key still comes next.
    EXPECT_TRUE(mouseDriver(mouseReset, nullptr));
    const int expected[] = {0, 72, 'H', 'i'};
    for (int k : expected) {
        EXPECT_TRUE(keyWaiting());
        EXPECT_TRUE(keyWaiting()) << "the test consumes nothing";
        EXPECT_EQ(readKey(), k);
    }
    // The poll does not look past the mouse event to the key behind it. Only after a mouse read
    // has applied the move does the key count as waiting.
    EXPECT_FALSE(keyWaiting()) << "a mouse event is next";
    EXPECT_EQ(readMouse(), (MouseState{0, 5, 6}));
    EXPECT_TRUE(keyWaiting());
    EXPECT_EQ(readKey(), 27);
}

TEST_F(InputScriptTest, EachMouseReadAppliesOneMouseEvent) {
    // The click makes two events, so six mouse events come before the key. An up changes the
    // buttons but keeps the last position.
    start("down 10 20\nmove 30 40\nmove 50 60\nup\nclick 70 80 right\nkey 1\n");
    EXPECT_EQ(readMouse(), (MouseState{1, 10, 20}));
    EXPECT_EQ(readMouse(), (MouseState{1, 30, 40}));
    EXPECT_EQ(readMouse(), (MouseState{1, 50, 60}));
    EXPECT_EQ(readMouse(), (MouseState{0, 50, 60}));
    EXPECT_EQ(readMouse(), (MouseState{2, 70, 80}));
    EXPECT_EQ(readMouse(), (MouseState{0, 70, 80}));
    EXPECT_EQ(readMouse(), (MouseState{0, 70, 80})) << "a key is next: nothing changes";
    EXPECT_EQ(readKey(), 1);
}

TEST_F(InputScriptTest, ButtonsAddUpAndUpReleasesThemAll) {
    start("down 1 1 middle\ndown 2 2 right\ndown 3 3\nup\nkey 1\n");
    // Each down adds its bit to those already held: 4, then 4 + 2 = 6, then 6 + 1 = 7. One up
    // clears them all.
    EXPECT_EQ(readMouse().buttons, 4);
    EXPECT_EQ(readMouse().buttons, 6);
    EXPECT_EQ(readMouse(), (MouseState{7, 3, 3}));
    EXPECT_EQ(readMouse(), (MouseState{0, 3, 3}));
}

TEST_F(InputScriptTest, AMouseReadWithAButtonDownAndNoMouseEventNextReleasesIt) {
    start("down 100 200\nkey 65\ndown 5 5 right\n");
    EXPECT_EQ(readMouse(), (MouseState{1, 100, 200}));
    // The script has no up event, yet a loop that reads the mouse until the button is released
    // still ends here, at the position of the press.
    EXPECT_EQ(readMouse(), (MouseState{0, 100, 200})) << "a key is next";
    EXPECT_TRUE(keyWaiting()) << "the release took no event";
    EXPECT_EQ(readKey(), 65);
    EXPECT_EQ(readMouse(), (MouseState{2, 5, 5}));
    // The same release happens when the script has run out, not only when a key is next.
    EXPECT_EQ(readMouse(), (MouseState{0, 5, 5})) << "nothing left: released first";
}

TEST_F(InputScriptTest, ABlockingKeyReadAppliesTheMouseEventsBeforeIt) {
    start("down 3 4\nmove 9 9\nkey 66\nmove 7 8\n");
    EXPECT_FALSE(keyWaiting());
    // The blocking read works through the down and the first move to reach the key. Their effect
    // stays: the move after it is reported with button 1 still held.
    EXPECT_EQ(readKey(), 66);
    EXPECT_EQ(readMouse(), (MouseState{1, 7, 8})) << "the button went down during the key read";
}

TEST_F(InputScriptTest, PositionsAreClampedToTheScreen) {
    struct Case {
        const char* name;
        const char* adapter;
        const char* line;
        MouseState state;
    } cases[] = {
        {"right and above", "vga", "move 640 -1", {0, 639, 0}},
        {"far below", "vga", "move 5 99999999999", {0, 5, 479}},
        {"left", "vga", "down -700 10", {1, 0, 10}},
        {"below on ega", "ega", "click 639 350", {1, 639, 349}},
        {"inside on ega", "ega", "move 320 349", {0, 320, 349}},
    };
    // The lower limit follows the adapter, 479 or 349. The click case expects button 1 because a
    // single read applies just the press.
    for (const Case& c : cases) {
        start(std::string(c.line) + "\nkey 1\n", c.adapter);
        EXPECT_EQ(readMouse(), c.state) << c.name;
    }
}

TEST_F(InputScriptTest, ADumpIsWrittenAtTheNextPollWhichThenGoesOn) {
    std::string first = tempPath("dump_first.ppm"), second = tempPath("dump_second.ppm");
    std::remove(first.c_str());
    std::remove(second.c_str());
    start("key 65\ndump " + first + "\nkey 66\ndump " + second + "\nmove 1 2\n");
    EXPECT_EQ(readKey(), 65);
    // Taking the key does not run on into the dump event behind it; the next call that looks at
    // the script does.
    EXPECT_FALSE(std::ifstream(first).good()) << "not before the next poll";
    setcolor(4);
    // Drawn after the key was read, this pixel must be in the first dump, which shows the screen
    // as it is at the poll.
    putpixel(1, 0, 12);
    EXPECT_TRUE(keyWaiting()) << "after the dump the poll sees the key";
    const Screen& s = currentScreen();
    std::vector<uint8_t> now = encodeScreenDump(s.pixels, s.width, s.height);
    EXPECT_EQ(readFile(first), std::string(now.begin(), now.end()));
    EXPECT_EQ(readKey(), 66);
    putpixel(2, 0, 14);
    // One read both writes the dump and applies the move behind it.
    EXPECT_EQ(readMouse(), (MouseState{0, 1, 2})) << "a mouse read carries out the dump too";
    std::string dump = readFile(second);
    // The header "P6\n640 480\n255\n" is 15 bytes long.
    ASSERT_EQ(dump.size(), 15u + 640 * 480 * 3);
    // Skips the header and the three bytes of pixel 0. Pixel 1 has colour 12 from the first half
    // of the test, pixel 2 colour 14 from the second.
    EXPECT_EQ(dump.substr(15 + 3, 6), "\xFF\x55\x55\xFF\xFF\x55");
}

TEST_F(InputScriptTest, WithoutAMouseTheMouseEventsAreSkipped) {
    start("click 10 10\nkey 65\ndown 1 1\nmove 2 2\nup\nkey 66\n", "", "none");
    EXPECT_FALSE(mouseDriver(mouseReset, nullptr));
    // With a mouse this poll would be false, as the click is next. Here the mouse events are
    // passed over, so the key behind them is already waiting.
    EXPECT_TRUE(keyWaiting());
    EXPECT_EQ(readKey(), 65);
    EXPECT_TRUE(keyWaiting());
    EXPECT_EQ(readKey(), 66);
}

TEST_F(InputScriptTest, ThePointerFollowsTheShowCounter) {
    start("move 4 4\nkey 1\n");
    // The steps behave as a counter that a reset sets to -1, with the pointer shown at 0. A show
    // at 0 does not count further, so one hide is enough after two shows. Two hides lead to -2 and
    // need two shows.
    struct Step {
        int service;
        bool shown;
    } steps[] = {
        {mouseReset, false}, {mouseShow, true},  {mouseShow, true},  {mouseHide, false}, {mouseHide, false},
        {mouseShow, false},  {mouseShow, true},  {mouseRead, true},  {mouseReset, false}, {mouseShow, true},
    };
    int i = 0;
    for (const Step& s : steps) {
        MouseState state{};
        EXPECT_TRUE(mouseDriver(s.service, &state)) << "step " << i;
        EXPECT_EQ(mousePointerShown(), s.shown) << "step " << i;
        ++i;
    }
    // The mouseRead step in the table took the move, and the reset after it kept the position. A
    // key is next now, so this read changes nothing.
    EXPECT_EQ(readMouse(), (MouseState{0, 4, 4}));
    EXPECT_FALSE(takeCloseRequest()) << "the headless display never asks to close";
}

}  // namespace
