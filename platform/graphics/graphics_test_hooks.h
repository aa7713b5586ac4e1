// Test hooks of the editor's machine, for the tests and fuzz targets only:
// no program includes this. They are defined beside the state they touch
// (graphics.cpp, display_window.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Puts the graphics library back to its state before the first initgraph, so
// a test can enter graphics mode again with other settings. The mouse driver
// needs no such reset: its own reset (service 0) starts it afresh.
void resetGraphicsForTest();

// For the tests of the window display, which drive it on SDL's dummy video
// driver (display_window.cpp).
// Resizes the window as a user would (the display sees the resize event at
// its next poll).
void resizeWindowForTest(int width, int height);
// The window's pixels as last presented (0xRRGGBB, rows top first) and their
// size; empty when no window is open.
std::vector<uint32_t> presentedWindowForTest(int* width, int* height);
// The rectangle last given to the input method (window coordinates: x, y,
// width, height).
std::vector<int> textInputRectForTest();
// The window's title as the window has it.
std::string windowTitleForTest();
