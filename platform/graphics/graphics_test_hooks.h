// Test hooks for the tests and fuzz targets only; no program includes this.
// Each is defined beside the state it touches (graphics.cpp, display_window.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Back to before the first initgraph, so a test can enter graphics again. The
// mouse driver needs no such hook: its reset (service 0) starts it afresh.
void resetGraphicsForTest();

// For the window display's tests, on SDL's dummy video driver. The display
// sees the resize at its next poll, as a user's would.
void resizeWindowForTest(int width, int height);
// 0xRRGGBB, rows top first; empty when no window is open.
std::vector<uint32_t> presentedWindowForTest(int* width, int* height);
// The input method's last rectangle: x, y, width, height in window coordinates.
std::vector<int> textInputRectForTest();
std::string windowTitleForTest();
