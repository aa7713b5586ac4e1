// The graphics library the editor draws through: a 16-colour screen 640
// pixels wide (480 rows on VGA, 350 on EGA), with the call names and
// behaviour of the PC graphics library the editor was written for.
//
// Order of calls: registerbgidriver, initgraph (which picks the display from
// HZ_DISPLAY and the adapter from HZ_ADAPTER), any drawing, closegraph. The
// library owns the screen memory; a display only presents it. When no display
// could be opened, the first drawing call ends the program with a message on
// standard error and status 1, before the editor has written anything.
#pragma once

#include <cstdint>

enum GraphicsDriver { DETECT = 0, EGA = 3, VGA = 9 };
enum WriteMode { COPY_PUT = 0, XOR_PUT = 1 };
enum FillPattern { EMPTY_FILL = 0, SOLID_FILL = 1 };

constexpr int screenWidth = 640;

// The linked-in adapter driver; registering it means no driver file is
// looked for at run time.
extern const unsigned char EGAVGA_driver[];
int registerbgidriver(const void* driver);

// driver 0 detects the adapter: on return *graphdriver holds 3 (EGA), 9 (VGA)
// or another number (HZ_ADAPTER=other), *graphmode its mode.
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
// image: width - 1 and height - 1 as 16-bit words, then per pixel row four
// plane rows of (width + 7) / 8 bytes, planes 3, 2, 1, 0. op 0 copies.
void putimage(int left, int top, const void* image, int op);

// Whether the user asked the window to close since the last call (one answer
// per request). The headless display never asks.
bool takeCloseRequest();

// When the program asks for input and the headless input script has none
// left, the program ends with status 3: the last screen is dumped, "input
// script ended" said, then `hook` is called, so that the program keeps what
// it must (it must return, and draw nothing), and the program ends. Null: no
// hook. The end is the same with or without graphics mode left.
void setInputEndHook(void (*hook)());

// Whether initgraph would open a window: HZ_DISPLAY asks for one (or is
// unset), the program has its window, and there is a desktop to open it on
// (DISPLAY, WAYLAND_DISPLAY or SDL_VIDEODRIVER is set).
bool windowDisplayChosen();

// Shows `text` in a message box of the desktop's, titled `title`, and waits
// until the user closes it; nothing when no window could be opened. Also
// before initgraph and after closegraph.
void showMessageBox(const char* title, const char* text);

// The window beyond the screen. These draw nothing on the screen and may be
// called before initgraph; the library keeps what they say, and the window
// shows the latest at its next poll.
//
// The title, in UTF-8; bytes that are not UTF-8 (a file name in another
// encoding) show as U+FFFD.
void setWindowTitle(const char* title);
// Where the program's text cursor stands: its cell, in screen pixels. The
// input method's candidate list stands beside it, and the text being
// composed is drawn over it, by the window only: the screen, getpixel, dumps
// and prints never see that text.
void setTextCursor(int x, int y, int width, int height);
// The font composed hanzi are drawn from (the editor's open CCLIB.16); it
// must stay open while it is set. Null: composed hanzi show as empty boxes.
struct FontFile;
void setCompositionFont(const FontFile* font);
