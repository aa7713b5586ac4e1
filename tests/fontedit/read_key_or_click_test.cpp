// readKeyOrClick and the mouse access routine under it, driven in-process by
// a scripted keyboard and mouse driver: which driver services are called in
// which order, where a click counts, and what comes back.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/mouse_service.h"
#include "fontedit/glyph_editor.h"
#include "platform/console/console.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"

namespace {

// The machine the routine sees. Keys become waiting after `idlePolls` looks
// at an idle keyboard; each mouse read takes the next sample, and with none
// left the buttons are up where the pointer last was.
struct FakeMachine {
    bool mousePresent = true;
    int idlePolls = 0;
    std::deque<int> keys;
    std::deque<MouseState> samples;
    MouseState last{};
    std::string calls;  // driver services in order: R reset, S show, H hide, 3 read
    int polls = 0;      // a guard against a routine that never returns
};

FakeMachine machine;

void guard() {
    if (++machine.polls > 10000) throw std::runtime_error("readKeyOrClick kept waiting");
}

}  // namespace

bool keyWaiting() {
    guard();
    if (machine.idlePolls > 0) {
        --machine.idlePolls;
        return false;
    }
    return !machine.keys.empty();
}

int readKey() {
    if (machine.keys.empty()) throw std::runtime_error("a key was read that was not waiting");
    int key = machine.keys.front();
    machine.keys.pop_front();
    return key;
}

bool mouseDriver(int service, MouseState* state) {
    static const char names[] = "RSH3";
    machine.calls += names[service & 3];
    switch (service) {
    case mouseReset: return machine.mousePresent;
    case mouseRead:
        guard();
        if (!machine.samples.empty()) {
            machine.last = machine.samples.front();
            machine.samples.pop_front();
        } else {
            machine.last.buttons = 0;
        }
        *state = machine.last;
        return true;
    default: return true;
    }
}

// The screen and line input of the glyph editor, not used on this path.
void consoleClear() {}
void consoleGoto(int, int) {}
void consoleWrite(const char*, size_t) {}
void consolePrint(const char*, ...) {}
void consoleFlush() {}
bool consoleReadLine(char* buffer, size_t) {
    buffer[0] = '\0';
    return false;
}

namespace {

constexpr int left = 1, right = 2, middle = 4;

MouseState at(int buttons, int x, int y) { return MouseState{buttons, x, y}; }

struct Case {
    const char* name;
    bool mousePresent;
    int idlePolls;
    std::vector<int> keys;
    std::vector<MouseState> samples;
    int16_t key;
    int16_t column, line;  // the click's text cell; 0 for a key
    const char* calls;  // the driver services called
};

TEST(ReadKeyOrClick, FollowsTheKeyboardAndTheMouse) {
    const Case cases[] = {
        {"a key: the pointer shown, then hidden before the key is read", true, 0, {'a'}, {}, 'a', 0, 0, "RSH"},
        {"an extended key comes back as 0, its scan code left waiting", true, 0, {0, 72}, {}, 0, 0, 0, "RSH"},
        {"a left click gives the text column and line", true, 0, {}, {at(left, 24, 16)}, keyClick, 3, 2, "RS33H"},
        {"the click counts where the button was last seen down", true, 0, {},
         {at(left, 0, 0), at(left, 40, 8), at(left, 47, 15), at(0, 200, 200)}, keyClick, 5, 1, "RS3333H"},
        {"the right button acts as the left", true, 0, {}, {at(right, 8, 8)}, keyClick, 1, 1, "RS33H"},
        {"left and right together are one click", true, 0, {}, {at(left | right, 8, 8)}, keyClick, 1, 1, "RS33H"},
        {"a key waiting is taken before a button held", true, 0, {'k'}, {at(left, 8, 8)}, 'k', 0, 0, "RSH"},
        {"the middle button alone is no click", true, 1, {'x'}, {at(middle, 8, 8)}, 'x', 0, 0, "RS3H"},
        {"no mouse: the reset is tried at every call and nothing else", false, 2, {'a'}, {at(left, 8, 8)}, 'a',
         0, 0, "RRRR"},
    };
    for (const auto& c : cases) {
        machine = FakeMachine{};
        machine.mousePresent = c.mousePresent;
        machine.idlePolls = c.idlePolls;
        machine.keys.assign(c.keys.begin(), c.keys.end());
        machine.samples.assign(c.samples.begin(), c.samples.end());
        mouseX = -1;
        mouseY = 0;
        KeyOrClick read{};
        EXPECT_NO_THROW(read = readKeyOrClick()) << c.name;
        EXPECT_EQ(read.key, c.key) << c.name;
        EXPECT_EQ(read.column, c.column) << c.name;
        EXPECT_EQ(read.line, c.line) << c.name;
        EXPECT_EQ(machine.calls, c.calls) << c.name;
        if (!c.mousePresent) {
            EXPECT_EQ(mouseX, -1) << c.name << ": no mouse found yet";
        }
        if (c.key == 0) {
            EXPECT_EQ(machine.keys, std::deque<int>{72}) << c.name;
        }
    }
}

TEST(ReadKeyOrClick, ResetsTheDriverOnceAMouseIsFound) {
    machine = FakeMachine{};
    machine.keys = {'a', 'b'};
    mouseX = -1;
    mouseY = 0;
    EXPECT_EQ(readKeyOrClick().key, 'a');
    EXPECT_EQ(readKeyOrClick().key, 'b');
    EXPECT_EQ(machine.calls, "RSHSH");
}

}  // namespace
