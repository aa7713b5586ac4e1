// The graphics library the editor draws through: 16 colours, 640 wide (480
// rows on VGA, 350 on EGA), with the PC library's call names and behaviour.
// registerbgidriver, initgraph (display from HZ_DISPLAY, adapter from
// HZ_ADAPTER), drawing, closegraph. The library owns the screen; a display only
// presents it. With no display, the first drawing call exits 1 with a message.
#pragma once

#include <cstdint>

enum GraphicsDriver { DETECT = 0, EGA = 3, VGA = 9 };
enum WriteMode { COPY_PUT = 0, XOR_PUT = 1 };
enum FillPattern { EMPTY_FILL = 0, SOLID_FILL = 1 };

constexpr int screenWidth = 640;

// Linked in, so no driver file is looked for at run time.
extern const unsigned char EGAVGA_driver[];
int registerbgidriver(const void* driver);

// Driver 0 detects: *graphdriver becomes 3 (EGA), 9 (VGA) or another number
// (HZ_ADAPTER=other).
void initgraph(int* graphdriver, int* graphmode, const char* pathToDriver);
int graphresult();  // 0 after a good initgraph, negative after a failed one
void closegraph();  // leaves graphics; writes HZ_SCREEN_DUMP when set

int getmaxx();
int getmaxy();
void setcolor(int colour);
void setfillstyle(int pattern, int colour);
void setwritemode(int mode);  // XOR_PUT applies to line only
void bar(int left, int top, int right, int bottom);
void line(int x1, int y1, int x2, int y2);
void outtextxy(int x, int y, const char* text);
void putpixel(int x, int y, int colour);
unsigned getpixel(int x, int y);
// image: width - 1, height - 1 as 16-bit words, then per row four plane rows of
// (width + 7) / 8 bytes, planes 3, 2, 1, 0. op 0 copies.
void putimage(int left, int top, const void* image, int op);

// One answer per request; the headless display never asks.
bool takeCloseRequest();

// When the headless script runs out on input: the screen is dumped, "input
// script ended" said, `hook` run (it must return and draw nothing), exit 3,
// in or out of graphics mode.
void setInputEndHook(void (*hook)());

// HZ_DISPLAY asks for one (or is unset), the window is built in, and DISPLAY,
// WAYLAND_DISPLAY or SDL_VIDEODRIVER is set.
bool windowDisplayChosen();

// Waits until the user closes it; nothing without a window. Works outside
// graphics mode too.
void showMessageBox(const char* title, const char* text);

// These draw nothing and may come before initgraph; the window shows the latest
// at its next poll. Non-UTF-8 title bytes show as U+FFFD.
// The title, in UTF-8; bytes that are not UTF-8 (a file name in another
// encoding) show as U+FFFD.
void setWindowTitle(const char* title);
// The cursor's cell in screen pixels: the input method's list stands beside it
// and the composed text is drawn over it by the window only (never in the
// screen, dumps or prints).
void setTextCursor(int x, int y, int width, int height);
// Must stay open while set. Null: composed hanzi show as empty boxes.
struct FontFile;
void setCompositionFont(const FontFile* font);
