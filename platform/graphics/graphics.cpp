// One 16-colour screen in memory, drawn by graphics.h's calls and presented by
// the display chosen at initgraph (which reads HZ_ADAPTER, HZ_DISPLAY, HZ_MOUSE,
// HZ_SCREEN_DUMP and checks HZ_PRINT_AS). A failed initgraph only records why;
// the next call needing the screen exits 1 with it, before the caller writes
// anything. Drawing is clipped; nothing is reported in graphics mode.
#include "platform/graphics/graphics.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "font/ascii_font.h"
#include "platform/exit_status.h"
#include "platform/graphics/graphics_internal.h"
#include "platform/graphics/screen_dump.h"
#include "platform/printing/spooled_print.h"
#include "platform/graphics/typed_text.h"
#include "text/shown_value.h"

// Stands for the driver a DOS program links in; no driver file is looked for.
const unsigned char EGAVGA_driver[] = "EGAVGA screen driver (640 x 350 and 640 x 480, 16 colours)";

namespace {

// As the PC library numbers them.
constexpr int grOk = 0;
constexpr int grNotDetected = -2;
constexpr int grFileNotFound = -3;
constexpr int grInvalidDriver = -4;

constexpr int egaHiMode = 1;  // 640 x 350
constexpr int vgaHiMode = 2;  // 640 x 480
// Neither EGA nor VGA, at 640 x 480.
constexpr int otherDriver = 10;
constexpr int otherMode = 0;

// Without HZ_DISPLAY: the window, or the page in the web build.
#ifndef HZ_DEFAULT_DISPLAY
#define HZ_DEFAULT_DISPLAY "window"
#endif

constexpr int maxColour = colourCount - 1;
constexpr int glyphWidth = 8;

struct GraphicsState {
    bool driverRegistered = false;  // registerbgidriver(EGAVGA_driver) was called
    bool active = false;            // in graphics mode, with a display open
    int result = grOk;              // what graphresult reports
    std::string failure;            // why the last initgraph failed; empty if it did not
    const Display* display = nullptr;
    bool mouseAbsent = false;       // HZ_MOUSE=none
    std::string screenDumpPath;     // HZ_SCREEN_DUMP, empty when not set
    bool exitHookInstalled = false;
    int colour = maxColour;         // of line and outtextxy
    int fillPattern = SOLID_FILL;
    int fillColour = maxColour;
    int writeMode = COPY_PUT;       // of line only
};

// The PC's one adapter and its screen memory.
GraphicsState G;
Screen S;
WindowRequests requests;  // outlives graphics mode: set before initgraph, shown by the window it opens
void (*inputEndHook)() = nullptr;  // the program's say when the input script ends it

void touchRows(int top, int bottom) {
    top = std::max(top, 0);
    bottom = std::min(bottom, S.height - 1);
    if (top > bottom) return;
    std::fill(S.rowDrawn + top, S.rowDrawn + bottom + 1, true);
    S.dirty = true;
}

// A plane byte spread to one byte a pixel, 1 where the bit is set: four of
// them shifted and or-ed give 8 pixels' colours at once.
constexpr std::array<uint64_t, 256> planeSpread = [] {
    std::array<uint64_t, 256> spread{};
    for (size_t v = 0; v < spread.size(); ++v)
        for (size_t i = 0; i < 8; ++i) {
            size_t byteInMemory = std::endian::native == std::endian::little ? i : 7 - i;
            spread[v] |= uint64_t((v >> (7 - i)) & 1) << (8 * byteInMemory);
        }
    return spread;
}();

[[noreturn]] void endWithoutGraphics() {
    std::string message = "hzedit: " + (G.failure.empty() ? "graphics mode was not entered" : G.failure) + "\n";
    std::fputs(message.c_str(), stderr);
    // Started from the desktop, no one reads standard error.
    if (!::isatty(STDERR_FILENO)) showMessageBox("hzedit", message.c_str());
    std::_Exit(exitFailure);
}

void requireGraphics() {
    if (!G.active) endWithoutGraphics();
}

inline void plot(int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= S.width || y >= S.height) return;
    S.pixels[y * S.width + x] = static_cast<uint8_t>(colour);
}

inline void plotXor(int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= S.width || y >= S.height) return;
    S.pixels[y * S.width + x] ^= static_cast<uint8_t>(colour);
}

// A program that ends without closegraph still leaves its last screen.
void leaveGraphicsAtExit() {
    if (!G.active) return;
    writeFinalScreenDump();
    G.active = false;
    if (G.display) G.display->close();
}

bool failInit(int result, const std::string& why, int* graphdriver) {
    G.result = result;
    G.failure = why;
    if (graphdriver) *graphdriver = result;
    return false;
}

// False, with the failure recorded, for a setting naming no adapter we have.
bool chooseAdapter(int* graphdriver, int* graphmode) {
    int driver = graphdriver ? *graphdriver : DETECT;
    if (driver == DETECT) {
        const char* adapter = std::getenv("HZ_ADAPTER");
        std::string name = adapter && *adapter ? adapter : "vga";
        if (name == "vga") driver = VGA;
        else if (name == "ega") driver = EGA;
        else if (name == "other") driver = otherDriver;
        else
            return failInit(grNotDetected, "unknown HZ_ADAPTER value '" + shownValue(name) + "' (vga, ega or other)", graphdriver);
    }
    int mode = 0;
    switch (driver) {
    case VGA: S.height = screenHeightVga; mode = vgaHiMode; break;
    case EGA: S.height = screenHeightEga; mode = egaHiMode; break;
    case otherDriver: S.height = screenHeightVga; mode = otherMode; break;
    default:
        return failInit(grInvalidDriver, "no screen driver for adapter number " + std::to_string(driver), graphdriver);
    }
    if (graphdriver) *graphdriver = driver;
    if (graphmode) *graphmode = mode;
    return true;
}

}  // namespace

const Display& activeDisplay() {
    requireGraphics();
    return *G.display;
}

bool mouseAbsent() { return G.mouseAbsent; }

Screen& currentScreen() { return S; }

const WindowRequests& windowRequests() { return requests; }

void setWindowTitle(const char* title) {
    std::string shown = validUtf8(title ? title : "");
    if (shown == requests.title) return;
    requests.title = shown;
    ++requests.generation;
}

void setTextCursor(int x, int y, int width, int height) {
    if (x == requests.cursorX && y == requests.cursorY && width == requests.cursorWidth &&
        height == requests.cursorHeight)
        return;
    requests.cursorX = x;
    requests.cursorY = y;
    requests.cursorWidth = width;
    requests.cursorHeight = height;
    ++requests.generation;
}

void setCompositionFont(const FontFile* font) {
    requests.font = font;
    ++requests.generation;
}

void writeFinalScreenDump() {
    if (G.screenDumpPath.empty()) return;
    std::string err;
    if (!writeScreenDump(G.screenDumpPath, S.pixels, S.width, S.height, &err))
        std::fprintf(stderr, "hzedit: cannot write the screen dump %s\n", err.c_str());
}

void setInputEndHook(void (*hook)()) { inputEndHook = hook; }

void endWithScriptExhausted() {
    // A hook that asks for input again comes back here: the end is under way.
    static bool ending = false;
    if (!ending) {
        ending = true;
        writeFinalScreenDump();
        std::fputs("input script ended\n", stderr);
        if (inputEndHook) inputEndHook();
    }
    std::fflush(stderr);
    std::_Exit(exitScriptEnded);
}

// A test hook (graphics_test_hooks.h): tests enter graphics mode many times.
void resetGraphicsForTest() {
    if (G.active && G.display) G.display->close();
    bool hook = G.exitHookInstalled;
    G = GraphicsState{};
    G.exitHookInstalled = hook;
    S = Screen{};
    requests = WindowRequests{};
}

int registerbgidriver(const void* driver) {
    if (driver != EGAVGA_driver) return grInvalidDriver;
    G.driverRegistered = true;
    return VGA;
}

bool windowDisplayChosen() {
    const char* displayName = std::getenv("HZ_DISPLAY");
    if (displayName && *displayName && std::strcmp(displayName, "window") != 0) return false;
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return windowBuiltIn && (set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER"));
}

void showMessageBox(const char* title, const char* text) {
    if (windowDisplayChosen()) windowMessageBox(title, text);
}

void initgraph(int* graphdriver, int* graphmode, const char* /*pathToDriver*/) {
    initgraphWith(graphdriver, graphmode, DisplayWait::forEvent);
}

void initgraphWith(int* graphdriver, int* graphmode, DisplayWait wait) {
    if (G.active) closegraph();
    G.result = grOk;
    G.failure.clear();
    G.display = nullptr;
    if (!G.driverRegistered) {
        // No driver files exist here: the linked-in one is the only way in.
        failInit(grFileNotFound, "no screen driver registered (registerbgidriver(EGAVGA_driver) first)", graphdriver);
        return;
    }
    if (!chooseAdapter(graphdriver, graphmode)) return;

    const char* displayName = std::getenv("HZ_DISPLAY");
    std::string name = displayName && *displayName ? displayName : HZ_DEFAULT_DISPLAY;
    if (name == "window") G.display = &windowDisplay;
    else if (name == "headless") G.display = &headlessDisplay;
    else if (name == "browser") G.display = &browserDisplay;
    else {
        failInit(grNotDetected, "cannot open a display: unknown HZ_DISPLAY value '" + shownValue(name) + "' (window or headless)",
                 graphdriver);
        return;
    }
    // A print setting the printer cannot follow ends the program here, before
    // anything is written, not silently at a print.
    PrintForm printForm = PrintForm::raw;
    std::string printProblem;
    if (!readPrintForm(printForm, printProblem)) {
        failInit(grNotDetected, printProblem, graphdriver);
        return;
    }
    const char* mouse = std::getenv("HZ_MOUSE");
    G.mouseAbsent = mouse && std::strcmp(mouse, "none") == 0;
    const char* dump = std::getenv("HZ_SCREEN_DUMP");
    G.screenDumpPath = dump ? dump : "";

    std::memset(S.pixels, 0, sizeof S.pixels);
    touchRows(0, S.height - 1);
    G.colour = maxColour;
    G.fillPattern = SOLID_FILL;
    G.fillColour = maxColour;
    G.writeMode = COPY_PUT;

    std::string reason;
    if (!G.display->open(S, wait, &reason)) {
        G.display = nullptr;
        failInit(grNotDetected, reason, graphdriver);
        return;
    }
    G.active = true;
    if (!G.exitHookInstalled) {
        std::atexit(leaveGraphicsAtExit);
        G.exitHookInstalled = true;
    }
}

int graphresult() { return G.result; }

void closegraph() {
    if (!G.active) return;
    writeFinalScreenDump();
    G.active = false;
    G.display->close();
    G.display = nullptr;
}

int getmaxx() {
    requireGraphics();
    return S.width - 1;
}

int getmaxy() {
    requireGraphics();
    return S.height - 1;
}

void setcolor(int colour) {
    requireGraphics();
    G.colour = colour & maxColour;
}

void setfillstyle(int pattern, int colour) {
    requireGraphics();
    G.fillPattern = pattern;
    G.fillColour = colour & maxColour;
}

void setwritemode(int mode) {
    requireGraphics();
    G.writeMode = mode == XOR_PUT ? XOR_PUT : COPY_PUT;
}

void bar(int left, int top, int right, int bottom) {
    requireGraphics();
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, S.width - 1);
    bottom = std::min(bottom, S.height - 1);
    if (left > right || top > bottom) return;
    // The editor only uses solid fills: empty is background, patterns draw solid.
    uint8_t colour = static_cast<uint8_t>(G.fillPattern == EMPTY_FILL ? 0 : G.fillColour);
    for (int y = top; y <= bottom; ++y)
        std::memset(&S.pixels[y * S.width + left], colour, static_cast<size_t>(right - left + 1));
    touchRows(top, bottom);
}

void line(int x1, int y1, int x2, int y2) {
    requireGraphics();
    // Walk the longer axis from its lower end so a line drawn either way covers the
    // same pixels: exclusive-or relies on that to erase it.
    long dx = std::labs(static_cast<long>(x2) - x1), dy = std::labs(static_cast<long>(y2) - y1);
    if ((dx >= dy && x1 > x2) || (dx < dy && y1 > y2)) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    int stepX = x2 >= x1 ? 1 : -1, stepY = y2 >= y1 ? 1 : -1;
    bool xorMode = G.writeMode == XOR_PUT;
    auto put = [&](int x, int y) { xorMode ? plotXor(x, y, G.colour) : plot(x, y, G.colour); };
    long x = x1, y = y1;
    if (dx >= dy) {
        long error = 2 * dy - dx;
        for (long i = 0; i <= dx; ++i, x += stepX) {
            put(static_cast<int>(x), static_cast<int>(y));
            if (error > 0) {
                y += stepY;
                error -= 2 * dx;
            }
            error += 2 * dy;
        }
    } else {
        long error = 2 * dx - dy;
        for (long i = 0; i <= dy; ++i, y += stepY) {
            put(static_cast<int>(x), static_cast<int>(y));
            if (error > 0) {
                x += stepX;
                error -= 2 * dy;
            }
            error += 2 * dx;
        }
    }
    touchRows(std::min(y1, y2), std::max(y1, y2));
}

void outtextxy(int x, int y, const char* text) {
    requireGraphics();
    if (!text) return;
    for (int i = 0; text[i] != '\0'; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= asciiFontCharacters) continue;  // no shape for it: leaves its place empty
        int left = x + glyphWidth * i;
        for (int row = 0; row < asciiFontRows; ++row) {
            uint8_t bits = asciiFont[c * asciiFontRows + row];
            for (int col = 0; col < glyphWidth; ++col)
                if (bits & (0x80 >> col)) plot(left + col, y + row, G.colour);
        }
    }
    touchRows(y, y + asciiFontRows - 1);
}

void putpixel(int x, int y, int colour) {
    requireGraphics();
    plot(x, y, colour & maxColour);
    touchRows(y, y);
}

unsigned getpixel(int x, int y) {
    requireGraphics();
    if (x < 0 || y < 0 || x >= S.width || y >= S.height) return 0;
    return S.pixels[y * S.width + x];
}

void putimage(int left, int top, const void* image, int op) {
    requireGraphics();
    if (!image) return;
    const auto* bytes = static_cast<const uint8_t*>(image);
    // The words are low byte first, as the PC stores them, on any machine.
    constexpr size_t headerBytes = 4;
    int width = (bytes[0] | bytes[1] << 8) + 1, height = (bytes[2] | bytes[3] << 8) + 1;
    int planeRow = (width + 7) / 8;
    const uint8_t* rows = bytes + headerBytes;
    for (int r = 0; r < height; ++r) {
        int y = top + r;
        const uint8_t* planes = rows + static_cast<size_t>(r * 4 * planeRow);  // planes 3, 2, 1, 0
        if (y < 0 || y >= S.height) continue;
        uint8_t* screenRow = &S.pixels[y * S.width];
        for (int b = 0; b < planeRow; ++b) {
            uint64_t spread = planeSpread[planes[b]] << 3 | planeSpread[planes[planeRow + b]] << 2 |
                              planeSpread[planes[2 * planeRow + b]] << 1 | planeSpread[planes[3 * planeRow + b]];
            uint8_t colours[8];
            std::memcpy(colours, &spread, sizeof colours);
            int x0 = left + 8 * b;
            int n = std::min(8, width - 8 * b);
            if (op == COPY_PUT && n == 8 && x0 >= 0 && x0 + 8 <= S.width) {
                std::memcpy(screenRow + x0, colours, sizeof colours);
                continue;
            }
            for (int i = 0; i < n; ++i) {
                int x = x0 + i;
                if (x < 0 || x >= S.width) continue;
                uint8_t colour = colours[i];
                uint8_t& pixel = screenRow[x];
                switch (op) {
                case 1: pixel = static_cast<uint8_t>(pixel ^ colour); break;   // XOR_PUT
                case 2: pixel = static_cast<uint8_t>(pixel | colour); break;   // OR_PUT
                case 3: pixel = static_cast<uint8_t>(pixel & colour); break;   // AND_PUT
                case 4: pixel = static_cast<uint8_t>(~colour & maxColour); break;  // NOT_PUT
                default: pixel = colour; break;                                 // COPY_PUT
                }
            }
        }
    }
    touchRows(top, top + height - 1);
}

bool takeCloseRequest() {
    return activeDisplay().takeCloseRequest();
}
