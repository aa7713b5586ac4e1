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
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/mouse_driver.h"

struct FontFile;

constexpr int screenHeightVga = 480;
constexpr int screenHeightEga = 350;
constexpr int screenHeightMax = screenHeightVga;
constexpr int colourCount = 16;

// The screen as the library draws it: one colour number (0 to 15) a pixel,
// rows top first. Every drawing call marks the rows it drew on, so that a
// display presents those rows only; the display clears the marks.
struct Screen {
    int width = screenWidth;           // always 640
    int height = screenHeightVga;      // 480 or 350
    uint8_t pixels[screenWidth * screenHeightMax] = {};
    bool dirty = false;                // some row was drawn on since the display last presented
    bool rowDrawn[screenHeightMax] = {};  // row y was drawn on since then (its pixels may be as they were)
};

// What the program asked of the window beyond the screen, kept by the library
// whether or not a window is open, so a display opened later shows it too.
// `generation` counts the changes, so a display sees at a glance whether
// anything is new since it last looked.
struct WindowRequests {
    std::string title = "hzedit";      // UTF-8, as the window's title bar shows it
    int cursorX = 0, cursorY = 0;      // the text cursor's cell, screen pixels
    int cursorWidth = 0, cursorHeight = 0;  // its size; 0 until the program says where it is
    const FontFile* font = nullptr;    // draws composed hanzi; null: they show as boxes
    unsigned generation = 0;           // changed whenever one of the above does
};
const WindowRequests& windowRequests();

// What a display's poll does when it finds nothing for the program: wait for
// the next event (the editor, which then uses no processor time), or return
// at once (a caller with no one to send that event: the window's tests).
enum class DisplayWait { forEvent, pollOnly };

// A display backend. open gets the screen it presents and its wait policy;
// on failure it fills `reason` (shown after "hzedit: ") and initgraph fails.
struct Display {
    bool (*open)(Screen& screen, DisplayWait wait, std::string* reason);
    void (*close)();
    bool (*keyWaiting)();
    int (*readKey)();
    // The pointer position in screen pixels and the buttons; may apply input.
    void (*readMouse)(MouseState* state);
    void (*showPointer)(bool shown);
    bool (*takeCloseRequest)();
};

extern const Display windowDisplay;
// Whether this program has a real window display (not the stand-in).
extern const bool windowBuiltIn;
// A message box of the desktop's, shown until the user closes it.
void windowMessageBox(const char* title, const char* text);
extern const Display headlessDisplay;
extern const Display browserDisplay;  // the web build's canvas; elsewhere it never opens

// initgraph with the display's wait policy; initgraph itself waits for
// events (DisplayWait::forEvent).
void initgraphWith(int* graphdriver, int* graphmode, DisplayWait wait);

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
// dump when asked for, the message, the program's input end hook, status 3;
// nothing else runs.
[[noreturn]] void endWithScriptExhausted();

// Whether the mouse driver shows the pointer now (its show counter is 0).
bool mousePointerShown();
