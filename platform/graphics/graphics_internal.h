// What the platform layer shares behind graphics.h, keyboard.h and
// mouse_driver.h: the one screen, the one active display (window or headless,
// chosen once at initgraph) and the ways out. Not for the editor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/mouse_driver.h"

struct FontFile;

constexpr int screenHeightVga = 480;
constexpr int screenHeightEga = 350;
constexpr int screenHeightMax = screenHeightVga;
constexpr int colourCount = 16;

// One colour number a pixel, rows top first. Drawing marks its rows so a
// display presents only those, and clears the marks.
struct Screen {
    int width = screenWidth;           // always 640
    int height = screenHeightVga;      // 480 or 350
    uint8_t pixels[screenWidth * screenHeightMax] = {};
    bool dirty = false;                // some row was drawn on since the display last presented
    bool rowDrawn[screenHeightMax] = {};  // row y was drawn on since then (its pixels may be as they were)
};

// Kept with or without a window, so one opened later shows it too;
// `generation` tells a display at a glance whether anything changed.
struct WindowRequests {
    std::string title = "hzedit";      // UTF-8, as the window's title bar shows it
    int cursorX = 0, cursorY = 0;      // the text cursor's cell, screen pixels
    int cursorWidth = 0, cursorHeight = 0;  // its size; 0 until the program says where it is
    const FontFile* font = nullptr;    // draws composed hanzi; null: they show as boxes
    unsigned generation = 0;           // changed whenever one of the above does
};
const WindowRequests& windowRequests();

// Wait for an event (the editor: no processor time), or return at once (the
// window's tests, which have no one to send an event).
enum class DisplayWait { forEvent, pollOnly };

// On failure open fills `reason` (shown after "hzedit: ") and initgraph fails.
struct Display {
    bool (*open)(Screen& screen, DisplayWait wait, std::string* reason);
    void (*close)();
    bool (*keyWaiting)();
    int (*readKey)();
    // May apply input.
    void (*readMouse)(MouseState* state);
    void (*showPointer)(bool shown);
    bool (*takeCloseRequest)();
};

// A display this build lacks: `refuse` says why it cannot open, and the rest
// is never called since it never opens.
constexpr Display unopenableDisplay(bool (*refuse)(Screen&, DisplayWait, std::string*)) {
    return {refuse,
            [] {},
            [] { return false; },
            [] { return 0; },
            [](MouseState* state) { *state = MouseState{}; },
            [](bool) {},
            [] { return false; }};
}

extern const Display windowDisplay;
// False for the stand-in.
extern const bool windowBuiltIn;
void windowMessageBox(const char* title, const char* text);
extern const Display headlessDisplay;
extern const Display browserDisplay;  // the web build's canvas; elsewhere it never opens

// initgraph itself uses DisplayWait::forEvent.
void initgraphWith(int* graphdriver, int* graphmode, DisplayWait wait);

// Without one this exits 1 with its message.
const Display& activeDisplay();

// Read at initgraph.
bool mouseAbsent();

// Valid after a good initgraph.
Screen& currentScreen();

void writeFinalScreenDump();

// Dump, message, input end hook, exit 3; nothing else runs.
[[noreturn]] void endWithScriptExhausted();

// Its show counter is 0.
bool mousePointerShown();
