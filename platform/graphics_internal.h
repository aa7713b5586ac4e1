// What the pieces of the editor's platform layer share behind graphics.h,
// keyboard.h and mouse_driver.h: the screen memory the graphics library owns,
// the display that presents it and delivers input, and the ways the program
// is ended from inside the layer.
//
// graphics.cpp holds the one screen and the one active display; initgraph
// picks the display (window or headless) once, and every keyboard and mouse
// call goes to it. Not for the editor: it sees only the public headers.
#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics.h"
#include "platform/mouse_driver.h"

constexpr int screenHeightVga = 480;
constexpr int screenHeightEga = 350;
constexpr int screenHeightMax = screenHeightVga;
constexpr int colourCount = 16;

// The screen as the library draws it: one colour number (0 to 15) a pixel,
// rows top first.
struct Screen {
    int width = screenWidth;           // always 640
    int height = screenHeightVga;      // 480 or 350
    uint8_t pixels[screenWidth * screenHeightMax] = {};
    bool dirty = false;                // changed since the display last presented it
};

// A display backend. open gets the screen it presents; on failure it fills
// `reason` (shown after "hzedit: ") and initgraph fails.
struct Display {
    bool (*open)(Screen& screen, std::string* reason);
    void (*close)();
    bool (*keyWaiting)();
    int (*readKey)();
    // The pointer position in screen pixels and the buttons; may apply input.
    void (*readMouse)(MouseState* state);
    void (*showPointer)(bool shown);
    bool (*takeCloseRequest)();
};

extern const Display windowDisplay;
extern const Display headlessDisplay;

// The display of the current graphics mode. Without one (initgraph not
// called, or failed) this ends the program with its message and status 1.
const Display& activeDisplay();

// Whether HZ_MOUSE, read at initgraph, said there is no mouse.
bool mouseAbsent();

// The screen of the current graphics mode (valid after a good initgraph).
Screen& currentScreen();

// Writes the last screen to HZ_SCREEN_DUMP when that was set at initgraph.
void writeFinalScreenDump();

// Ends the program because the input script has nothing left: the screen
// dump when asked for, the message, status 3; nothing else runs.
[[noreturn]] void endWithScriptExhausted();

// Puts the graphics library back to its state before the first initgraph, so
// a test can enter graphics mode again with other settings. The mouse driver
// needs no such reset: its own reset (service 0) starts it afresh.
void resetGraphicsForTest();

// Whether the mouse driver shows the pointer now (its show counter is 0).
bool mousePointerShown();
