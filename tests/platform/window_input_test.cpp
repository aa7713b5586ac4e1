// The window display's keyboard and mouse, fed SDL events on SDL's dummy
// video driver, so no X server is needed: the DOS key bytes of each key, the
// typed text, the button changes, the pointer and the close request.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform_test_support.h"

namespace {

// One SDL event to push, written short.
struct Input {
    // The kind decides which of the fields below push() reads. The helpers fill them by position,
    // so a change to the order of the members must be made in the helpers too.
    enum Kind { keyDown, keyUp, text, buttonDown, buttonUp, motion } kind;
    SDL_Keycode key = 0;  // keyDown, keyUp
    Uint16 mod = 0;       // keyDown
    const char* utf8 = "";  // text
    Uint8 button = 0;     // buttonDown, buttonUp
    int x = 0, y = 0;     // buttonDown, buttonUp, motion: window pixels
};

Input down(SDL_Keycode key, Uint16 mod = 0) { return {Input::keyDown, key, mod}; }
Input up(SDL_Keycode key) { return {Input::keyUp, key}; }
// The pointer is stored, not the text, so the string must live until push() has copied it; the
// tests pass literals.
Input typed(const char* utf8) { return {Input::text, 0, 0, utf8}; }
// The zeros and the empty string fill key, mod and utf8, so that the button and its place land in
// their own fields.
Input press(Uint8 button, int x, int y) { return {Input::buttonDown, 0, 0, "", button, x, y}; }
Input release(Uint8 button, int x, int y) { return {Input::buttonUp, 0, 0, "", button, x, y}; }
Input moveTo(int x, int y) { return {Input::motion, 0, 0, "", 0, x, y}; }

// Returns void because ASSERT_EQ needs that. A failed assertion leaves this function but not its
// caller, which goes on with the next input.
void push(const Input& in) {
    // Zeroed first, so the fields not set below, such as the key's repeat count, are 0.
    SDL_Event e{};
    switch (in.kind) {
    case Input::keyDown:
    case Input::keyUp:
        e.type = in.kind == Input::keyDown ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = in.kind == Input::keyDown ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = in.key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(in.key);
        e.key.keysym.mod = in.mod;
        break;
    case Input::text:
        e.type = SDL_TEXTINPUT;
        // The event holds its text in a fixed array: a longer text would be cut, but still ends in
        // a zero byte.
        SDL_strlcpy(e.text.text, in.utf8, sizeof e.text.text);
        break;
    case Input::buttonDown:
    case Input::buttonUp:
        e.type = in.kind == Input::buttonDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.state = in.kind == Input::buttonDown ? SDL_PRESSED : SDL_RELEASED;
        e.button.button = in.button;
        e.button.clicks = 1;
        e.button.x = in.x;
        e.button.y = in.y;
        break;
    // The motion's own button mask stays 0 even between a press and a release, so a held button
    // can be learned from the button events but not from here.
    case Input::motion:
        e.type = SDL_MOUSEMOTION;
        e.motion.x = in.x;
        e.motion.y = in.y;
        break;
    }
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

class WindowInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before enterGraphics, since SDL reads the variable when its video starts.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        MachineSettings m;
        m.display = "window";
        m.wait = DisplayWait::pollOnly;  // nobody here to send the event a poll would wait for
        enterGraphics(m);
        // A fatal failure here skips the test's body, but TearDown still runs.
        ASSERT_EQ(graphresult(), 0) << "the dummy video driver should always open";
        // At 1 x, so window pixels are screen pixels here.
        resizeWindowForTest(640, 480);
        // What the window brought with it (its own window events) is not input.
        while (keyWaiting()) readKey();
        // Drops a request that may be pending, so the close test starts with none.
        takeCloseRequest();
    }
    void TearDown() override {
        resetGraphicsForTest();
        unsetenv("SDL_VIDEODRIVER");
    }
    // Queues the whole sequence before the first poll, so the display can see a key's text or
    // release right behind the key. Reading until nothing waits also leaves no bytes for the next
    // case.
    static std::vector<int> keysAfter(const std::vector<Input>& inputs) {
        for (const Input& in : inputs) push(in);
        std::vector<int> keys;
        while (keyWaiting()) keys.push_back(readKey());
        return keys;
    }
};

// Cursor and function keys give two bytes, 0 and then a code: F1 is 0, 59 and F10 is 0, 68. Ctrl
// with a letter gives its place in the alphabet, so F is 6 and Z is 26. The two keypad 8 cases
// send the same key down, without a Num Lock flag; what tells them apart is the text that follows,
// which must replace the cursor key and not add to it. The cases share one window, so what a case
// leaves behind meets the next.
TEST_F(WindowInputTest, KeysGiveTheirDosBytes) {
    const Uint16 ctrl = KMOD_LCTRL;
    struct Case {
        const char* name;
        std::vector<Input> inputs;
        std::vector<int> keys;
    } cases[] = {
        {"Up", {down(SDLK_UP)}, {0, 72}},
        {"Down", {down(SDLK_DOWN)}, {0, 80}},
        {"Left", {down(SDLK_LEFT)}, {0, 75}},
        {"Right", {down(SDLK_RIGHT)}, {0, 77}},
        {"PgUp", {down(SDLK_PAGEUP)}, {0, 73}},
        {"PgDn", {down(SDLK_PAGEDOWN)}, {0, 81}},
        {"Home", {down(SDLK_HOME)}, {0, 71}},
        {"End", {down(SDLK_END)}, {0, 79}},
        {"Ins", {down(SDLK_INSERT)}, {0, 82}},
        {"Del", {down(SDLK_DELETE)}, {0, 83}},
        {"F1", {down(SDLK_F1)}, {0, 59}},
        {"F10", {down(SDLK_F10)}, {0, 68}},
        {"Enter", {down(SDLK_RETURN)}, {13}},
        {"keypad Enter", {down(SDLK_KP_ENTER)}, {13}},
        {"Ctrl-Enter", {down(SDLK_RETURN, ctrl)}, {10}},
        {"Backspace", {down(SDLK_BACKSPACE)}, {8}},
        {"Tab", {down(SDLK_TAB)}, {9}},
        {"Esc", {down(SDLK_ESCAPE)}, {27}},
        {"Ctrl-F", {down(SDLK_f, ctrl)}, {6}},
        {"Ctrl-R", {down(SDLK_r, KMOD_RCTRL)}, {18}},
        {"Ctrl-Shift-Z", {down(SDLK_z, ctrl | KMOD_LSHIFT)}, {26}},
        {"a letter comes as its text", {down(SDLK_a), typed("a"), up(SDLK_a)}, {'a'}},
        {"a shifted letter", {down(SDLK_a, KMOD_LSHIFT), typed("A")}, {'A'}},
        {"a hanzi from the input method", {typed("\xE4\xB8\xAD")}, {0xD6, 0xD0}},
        {"keypad without Num Lock is a cursor key", {down(SDLK_KP_8), up(SDLK_KP_8)}, {0, 72}},
        {"keypad Del without Num Lock", {down(SDLK_KP_PERIOD)}, {0, 83}},
        {"keypad with Num Lock is its digit", {down(SDLK_KP_8), typed("8"), up(SDLK_KP_8)}, {'8'}},
        {"a text that comes with Ctrl-letter is no text", {down(SDLK_f, ctrl), typed("f"), up(SDLK_f)}, {6}},
        {"the input method's text after Ctrl-letter is kept",
         {down(SDLK_f, ctrl), up(SDLK_f), typed("\xE4\xB8\xAD")},
         {6, 0xD6, 0xD0}},
        {"in the order typed", {down(SDLK_LEFT), typed("x"), down(SDLK_RETURN)}, {0, 75, 'x', 13}},
    };
    for (const Case& c : cases) EXPECT_EQ(keysAfter(c.inputs), c.keys) << c.name;
}

// Buttons are bits here, left 1, right 2 and middle 4, unlike SDL's button numbers, where middle
// is 2 and right is 3. Each read gives at most one change, so a click already over still shows as
// 1 and then 0. In the moved press, a read with the button down at 300, 200 must come between the
// press at 100, 20 and the release.
TEST_F(WindowInputTest, ButtonChangesAreReadInTurnAtTheirPlaces) {
    struct Read {
        int buttons, x, y;
    };
    struct Case {
        const char* name;
        std::vector<Input> inputs;
        std::vector<Read> reads;  // what the driver's service 3 gives, in turn, the last one at rest
    } cases[] = {
        {"a click shorter than a poll",
         {press(SDL_BUTTON_LEFT, 5, 6), release(SDL_BUTTON_LEFT, 5, 6)},
         {{1, 5, 6}, {0, 5, 6}, {0, 5, 6}}},
        {"the right button",
         {press(SDL_BUTTON_RIGHT, 600, 400), release(SDL_BUTTON_RIGHT, 600, 400)},
         {{2, 600, 400}, {0, 600, 400}}},
        {"the middle button", {press(SDL_BUTTON_MIDDLE, 7, 8), release(SDL_BUTTON_MIDDLE, 7, 8)}, {{4, 7, 8}, {0, 7, 8}}},
        // Held in the menu, moved into the text area and let go there, all
        // before the editor looked: the button was down where it went up.
        {"a press moved and let go before a poll",
         {press(SDL_BUTTON_LEFT, 100, 20), moveTo(200, 150), moveTo(300, 200), release(SDL_BUTTON_LEFT, 300, 200)},
         {{1, 100, 20}, {1, 300, 200}, {0, 300, 200}, {0, 300, 200}}},
        {"clamped to the screen", {moveTo(900, -3)}, {{0, 639, 0}}},
    };
    // The inputs are all queued before the first read. The reads listed must use up a case's
    // changes, or the rest would turn up in the next case.
    for (const Case& c : cases) {
        for (const Input& in : c.inputs) push(in);
        int i = 0;
        for (const Read& r : c.reads) {
            // No case expects -1, so a field the driver leaves unwritten fails its check.
            MouseState s{-1, -1, -1};
            mouseDriver(mouseRead, &s);
            EXPECT_EQ(s.buttons, r.buttons) << c.name << ", read " << i;
            EXPECT_EQ(s.x, r.x) << c.name << ", read " << i;
            EXPECT_EQ(s.y, r.y) << c.name << ", read " << i;
            ++i;
        }
    }
}

// SDL_QUERY asks for the host cursor's state without changing it. The reset must report a driver,
// and it must not show the pointer by itself; that takes mouseShow.
TEST_F(WindowInputTest, TheHostPointerShowsExactlyWhileTheDriversPointerIs) {
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "hidden at start";
    ASSERT_TRUE(mouseDriver(mouseReset, nullptr));
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "the reset leaves it hidden";
    mouseDriver(mouseShow, nullptr);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    mouseDriver(mouseHide, nullptr);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

// Pushes the event directly, since Input has no kind for it. No key poll comes between the push
// and the first take, so takeCloseRequest must find the request without one, and must clear it for
// the second call.
TEST_F(WindowInputTest, ClosingTheWindowIsOneRequest) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    EXPECT_TRUE(takeCloseRequest());
    EXPECT_FALSE(takeCloseRequest()) << "answered once";
}

}  // namespace
