// The window display: an SDL2 window showing the screen and delivering keys,
// mouse and the input method. It draws into SDL's window framebuffer (on X,
// shared memory, no GL), scaled per window_view.h, and sends only rows that
// really changed, so a one-row edit costs one row at any scale. Events become
// two queues, DOS key bytes and button changes with their positions, so a click
// shorter than a poll is still seen down and up. An idle poll waits for the
// next event, using no processor time. Composition and pointer are drawn over
// the picture, never into the screen. A failed open fails initgraph; after
// that nothing reports, and an unsent frame goes whole at the next poll.
#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "font/ascii_font.h"
#include "font/font_file.h"
#include "platform/graphics/graphics_internal.h"
#include "platform/keyboard.h"
#include "platform/graphics/screen_dump.h"
#include "platform/graphics/typed_text.h"
#include "platform/graphics/window_view.h"

namespace {


struct ExtendedKey {
    SDL_Keycode key;
    uint8_t scanCode;
};
constexpr ExtendedKey extendedKeys[] = {
    {SDLK_UP, scanUp},   {SDLK_DOWN, scanDown},   {SDLK_LEFT, scanLeft}, {SDLK_RIGHT, scanRight},
    {SDLK_PAGEUP, scanPgUp}, {SDLK_PAGEDOWN, scanPgDn}, {SDLK_HOME, scanHome}, {SDLK_END, scanEnd},
    {SDLK_INSERT, scanIns}, {SDLK_DELETE, scanDel},
    {SDLK_F1, scanF1},   {SDLK_F2, scanF2},   {SDLK_F3, scanF3},   {SDLK_F4, scanF4},   {SDLK_F5, scanF5},
    {SDLK_F6, scanF6},   {SDLK_F7, scanF7},   {SDLK_F8, scanF8},   {SDLK_F9, scanF9},   {SDLK_F10, scanF10},
};

// With Num Lock off these, on their digits. Typed text after the press tells
// which: SDL's own lock state can lag behind the keyboard.
constexpr ExtendedKey keypadKeys[] = {
    {SDLK_KP_8, scanUp},   {SDLK_KP_2, scanDown}, {SDLK_KP_4, scanLeft}, {SDLK_KP_6, scanRight},
    {SDLK_KP_9, scanPgUp}, {SDLK_KP_3, scanPgDn}, {SDLK_KP_7, scanHome}, {SDLK_KP_1, scanEnd},
    {SDLK_KP_0, scanIns},  {SDLK_KP_PERIOD, scanDel},
};

// Enter gives another with Ctrl.
struct ControlKey {
    SDL_Keycode key;
    uint8_t byte;
};
constexpr ControlKey controlKeys[] = {
    {SDLK_RETURN, keyEnter}, {SDLK_KP_ENTER, keyEnter}, {SDLK_BACKSPACE, keyBackspace},
    {SDLK_TAB, keyTab},      {SDLK_ESCAPE, keyEsc},
};

struct ButtonChange {
    int x, y;     // screen pixels
    int buttons;  // the buttons down after the change
};

// The composition band: a text cell high, underlined, at the text cursor.
constexpr int overlayCellHeight = 16;      // the composed characters' cell
constexpr int overlayHeight = overlayCellHeight + 2;  // and the underline beneath
constexpr int overlayAsciiTop = 8;         // an ASCII shape in the lower half of its cell, as in the text
constexpr int overlayAsciiWidth = 8;
constexpr int overlayHanziWidth = 16;
constexpr int overlayUnderlineRow = overlayCellHeight + 1;
// Not a screen colour, so it shows as not yet text.
constexpr uint32_t overlayBackground = 0x303078;  // dark slate blue
constexpr uint32_t overlayInk = 0xFFFFFF;
constexpr uint32_t overlayUnderline = 0xAAAAAA;
constexpr uint32_t overlayCaret = 0xFFFF55;       // the cursor mark's yellow
// The editor's cursor mark sits this far down; the band stops short of it so
// the mark stays in sight.
constexpr int cursorMarkRow = 18;
static_assert(overlayHeight <= cursorMarkRow, "the band leaves the cursor mark visible");

struct Overlay {
    int x = 0, y = 0, w = 0, h = 0;  // where it stands, screen pixels; w 0: nothing shown
    std::vector<uint32_t> pixels;    // w x h, 0xRRGGBB
};

struct WindowState {
    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr;   // the window's pixels; null until fetched (again, after a resize)
    bool surfaceIsXrgb = false;       // 32-bit 0xRRGGBB: rows are scaled straight into it
    Screen* screen = nullptr;
    ViewRect view{};                  // where the picture stands in the surface
    std::vector<AxisTap> columns;     // the view's taps across
    std::vector<AxisTap> rows;        // and down
    std::vector<uint8_t> shown;       // the screen's colour numbers as last presented
    std::vector<uint32_t> picture;    // what is shown at screen size: those colours, the overlay on top
    std::vector<uint8_t> stale;       // per screen row: its picture row must be made and sent again
    std::vector<uint32_t> staging;    // output rows on their way into a surface that is not XRGB
    bool wholeFrame = true;           // draw and send everything, letterbox too, at the next present
    bool resend = false;              // send the surface again as it is (the server lost it)
    unsigned requestsSeen = ~0u;      // the generation of windowRequests() last applied
    std::string composing;            // the input method's text being composed, UTF-8; empty: none
    int composeCaret = 0;             // where its caret stands, in characters
    int composeSelected = 0;          // how many characters from the caret on are selected
    bool compositionChanged = false;  // the overlay must be made again
    Overlay overlay;                  // the overlay now in the picture
    SDL_Rect inputRect{-1, -1, -1, -1};  // the rectangle last given to the input method
    std::deque<uint8_t> keys;         // key bytes not yet read
    std::deque<ButtonChange> changes; // button changes not yet read
    int pointerX = 0, pointerY = 0;   // the pointer now, screen pixels
    int buttons = 0;                  // the buttons down now
    int changeX = -1, changeY = -1;   // where the last button change was queued
    DisplayWait wait = DisplayWait::forEvent;  // what a poll that finds nothing does, as open was told
    bool closeRequested = false;      // the user asked the window to close
    bool dropNextText = false;        // the key just pressed was Ctrl+letter: its text is no text
    uint8_t keypadPending = 0;        // scan code of a keypad key whose digit may follow as text
};

WindowState W;
bool videoStarted = false;  // SDL's video stays up once started: see closeWindow

// The 4:3 picture in the surface, and the taps that scale the screen to it.
void computeView() {
    W.view = fitView(W.surface->w, W.surface->h);
    W.columns = axisTaps(W.screen->width, W.view.w);
    W.rows = axisTaps(W.screen->height, W.view.h);
    W.wholeFrame = true;
}

bool fetchSurface() {
    W.surface = SDL_GetWindowSurface(W.window);
    if (!W.surface || W.surface->w <= 0 || W.surface->h <= 0) {
        W.surface = nullptr;
        return false;
    }
    W.surfaceIsXrgb = W.surface->format->BytesPerPixel == 4 && W.surface->format->Rmask == 0xFF0000 &&
                      W.surface->format->Gmask == 0x00FF00 && W.surface->format->Bmask == 0x0000FF;
    computeView();
    return true;
}

// They differ by the output's pixel density.
void windowToSurface(int wx, int wy, int* px, int* py) {
    int ww = 1, wh = 1;
    SDL_GetWindowSize(W.window, &ww, &wh);
    *px = static_cast<int>(static_cast<long>(wx) * W.surface->w / std::max(ww, 1));
    *py = static_cast<int>(static_cast<long>(wy) * W.surface->h / std::max(wh, 1));
}

SDL_Rect surfaceToWindow(const ViewRect& r) {
    int ww = 1, wh = 1;
    SDL_GetWindowSize(W.window, &ww, &wh);
    auto back = [](int v, int window, int surface) {
        return static_cast<int>(static_cast<long>(v) * window / std::max(surface, 1));
    };
    return SDL_Rect{back(r.x, ww, W.surface->w), back(r.y, wh, W.surface->h), back(r.w, ww, W.surface->w),
                    back(r.h, wh, W.surface->h)};
}

// Through the pixel density, letterbox and scale; clamped to the screen.
void toScreen(int wx, int wy, int* x, int* y) {
    if (!W.surface && !fetchSurface()) return;
    int px = 0, py = 0;
    windowToSurface(wx, wy, &px, &py);
    *x = sourcePixel(px, W.view.x, W.view.w, W.screen->width);
    *y = sourcePixel(py, W.view.y, W.view.h, W.screen->height);
}

void makeOverlay() {
    if (W.composing.empty()) {
        W.overlay = Overlay{};
        return;
    }
    const WindowRequests& r = windowRequests();
    Overlay o;
    std::vector<TypedCharacter> characters = typedCharacters(W.composing);
    std::vector<int> left;  // each character's x within the overlay
    int width = 0;
    for (const TypedCharacter& c : characters) {
        left.push_back(width);
        width += c.count == 1 ? overlayAsciiWidth : overlayHanziWidth;
    }
    left.push_back(width);
    width += 1;  // room for the caret after the last character
    o.w = std::min(width, W.screen->width);
    o.h = overlayHeight;
    // Moved left as far as needed to stay on the screen.
    o.x = std::clamp(r.cursorX, 0, W.screen->width - o.w);
    o.y = std::clamp(r.cursorY, 0, std::max(0, W.screen->height - o.h));
    o.h = std::min(o.h, W.screen->height - o.y);
    o.pixels.assign(static_cast<size_t>(o.w) * overlayHeight, overlayBackground);
    auto put = [&](int x, int y, uint32_t rgb) {
        if (x >= 0 && x < o.w && y >= 0 && y < overlayHeight) o.pixels[static_cast<size_t>(y) * o.w + x] = rgb;
    };
    int caret = std::clamp(W.composeCaret, 0, static_cast<int>(characters.size()));
    int selectedEnd = std::min(caret + std::max(W.composeSelected, 0), static_cast<int>(characters.size()));
    for (size_t i = 0; i < characters.size(); ++i) {
        const TypedCharacter& c = characters[i];
        int x0 = left[i], x1 = left[i + 1];
        if (c.count == 1) {
            for (int row = 0; row < asciiFontRows; ++row) {
                uint8_t bits = asciiFont[c.bytes[0] * asciiFontRows + row];
                for (int col = 0; col < overlayAsciiWidth; ++col)
                    if (bits & (0x80 >> col)) put(x0 + col, overlayAsciiTop + row, overlayInk);
            }
        } else {
            uint8_t glyph[glyphBytes] = {};
            GlyphIndex index = c.count == 2 ? glyphIndexOf(c.bytes[0], c.bytes[1]) : GlyphIndex{-1};
            if (r.font && index >= 0 && readGlyph(*r.font, index, glyph) > 0) {
                for (int row = 0; row < glyphRows; ++row)
                    for (int col = 0; col < overlayHanziWidth; ++col)
                        if (glyph[2 * row + col / 8] & (0x80 >> (col % 8))) put(x0 + col, row, overlayInk);
            } else {
                // No shape (no font, or a character GB2312 lacks): a box.
                for (int k = 2; k < 14; ++k) {
                    put(x0 + k, 1, overlayInk);
                    put(x0 + k, 14, overlayInk);
                    put(x0 + 2, k, overlayInk);
                    put(x0 + 13, k, overlayInk);
                }
            }
        }
        bool selected = static_cast<int>(i) >= caret && static_cast<int>(i) < selectedEnd;
        for (int x = x0; x < x1; ++x) {
            put(x, overlayUnderlineRow, overlayUnderline);
            if (selected) put(x, overlayUnderlineRow - 1, overlayUnderline);
        }
    }
    for (int y = 0; y < overlayCellHeight; ++y) put(left[static_cast<size_t>(caret)], y, overlayCaret);
    W.overlay = std::move(o);
}

void markStale(int top, int bottom) {
    for (int y = std::max(top, 0); y < std::min(bottom, W.screen->height); ++y) W.stale[static_cast<size_t>(y)] = 1;
}

void applyRequests() {
    const WindowRequests& r = windowRequests();
    if (r.generation == W.requestsSeen) return;
    W.requestsSeen = r.generation;
    if (std::strcmp(SDL_GetWindowTitle(W.window), r.title.c_str()) != 0) SDL_SetWindowTitle(W.window, r.title.c_str());
    W.compositionChanged = true;  // it follows the cursor, and the font may be new
}

// The text cursor's cell in window coordinates.
void placeInputRect() {
    const WindowRequests& r = windowRequests();
    ViewRect cell = outputRect(W.view, W.screen->height, r.cursorX, r.cursorY, std::max(r.cursorWidth, 1),
                               std::max(r.cursorHeight, 1));
    SDL_Rect rect = surfaceToWindow(cell);
    if (SDL_RectEquals(&rect, &W.inputRect)) return;
    W.inputRect = rect;
    SDL_SetTextInputRect(&rect);
}

// Rows [top, bottom) of the view.
void drawViewRows(int top, int bottom) {
    auto* base = static_cast<uint8_t*>(W.surface->pixels);
    int pitch = W.surface->pitch;
    uint8_t* first = base + static_cast<long>(W.view.y + top) * pitch + static_cast<long>(W.view.x) * 4;
    if (W.surfaceIsXrgb) {
        scaleRows(W.picture.data(), W.screen->width, W.columns, W.rows, top, bottom, reinterpret_cast<uint32_t*>(first),
                  pitch / 4);
        return;
    }
    W.staging.resize(static_cast<size_t>(W.view.w) * (bottom - top));
    scaleRows(W.picture.data(), W.screen->width, W.columns, W.rows, top, bottom, W.staging.data(), W.view.w);
    uint8_t* at = base + static_cast<long>(W.view.y + top) * pitch +
                  static_cast<long>(W.view.x) * W.surface->format->BytesPerPixel;
    SDL_ConvertPixels(W.view.w, bottom - top, SDL_PIXELFORMAT_RGB888, W.staging.data(), W.view.w * 4,
                      W.surface->format->format, at, pitch);
}

void present() {
    if (!W.window) return;
    applyRequests();
    if (!W.surface && !fetchSurface()) return;
    Screen& s = *W.screen;
    int width = s.width;
    if (s.dirty || W.wholeFrame) {
        for (int y = 0; y < s.height; ++y) {
            if (!s.rowDrawn[y] && !W.wholeFrame) continue;
            s.rowDrawn[y] = false;
            uint8_t* shown = &W.shown[static_cast<size_t>(y) * width];
            const uint8_t* now = &s.pixels[y * width];
            if (!W.wholeFrame && std::memcmp(shown, now, static_cast<size_t>(width)) == 0) continue;
            std::memcpy(shown, now, static_cast<size_t>(width));
            W.stale[static_cast<size_t>(y)] = 1;
        }
        s.dirty = false;
    }
    if (W.compositionChanged) {
        markStale(W.overlay.y, W.overlay.y + W.overlay.h);
        makeOverlay();
        markStale(W.overlay.y, W.overlay.y + W.overlay.h);
        W.compositionChanged = false;
    }
    placeInputRect();
    bool any = W.wholeFrame || std::find(W.stale.begin(), W.stale.end(), 1) != W.stale.end();
    if (!any) {
        if (W.resend && SDL_UpdateWindowSurface(W.window) == 0) W.resend = false;
        return;
    }
    if (SDL_MUSTLOCK(W.surface)) SDL_LockSurface(W.surface);
    for (int y = 0; y < s.height; ++y) {
        if (!W.stale[static_cast<size_t>(y)] && !W.wholeFrame) continue;
        uint32_t* row = &W.picture[static_cast<size_t>(y) * width];
        const uint8_t* colours = &W.shown[static_cast<size_t>(y) * width];
        for (int x = 0; x < width; ++x) row[x] = defaultPalette[colours[x] & 0x0F];
        const Overlay& o = W.overlay;
        if (o.w > 0 && y >= o.y && y < o.y + o.h)
            std::memcpy(row + o.x, &o.pixels[static_cast<size_t>(y - o.y) * o.w], static_cast<size_t>(o.w) * 4);
    }
    if (W.wholeFrame) {
        SDL_FillRect(W.surface, nullptr, SDL_MapRGB(W.surface->format, 0, 0, 0));
        drawViewRows(0, W.view.h);
        if (SDL_MUSTLOCK(W.surface)) SDL_UnlockSurface(W.surface);
        if (SDL_UpdateWindowSurface(W.window) == 0) W.resend = false;
    } else {
        auto drawnFromStale = [](int r) {
            const AxisTap& t = W.rows[static_cast<size_t>(r)];
            return W.stale[static_cast<size_t>(t.i0)] || W.stale[static_cast<size_t>(t.i1)];
        };
        std::vector<SDL_Rect> sent;
        for (int r = 0; r < W.view.h;) {
            if (!drawnFromStale(r)) {
                ++r;
                continue;
            }
            int top = r;
            while (r < W.view.h && drawnFromStale(r)) ++r;
            drawViewRows(top, r);
            sent.push_back(SDL_Rect{W.view.x, W.view.y + top, W.view.w, r - top});
        }
        if (SDL_MUSTLOCK(W.surface)) SDL_UnlockSurface(W.surface);
        if (W.resend) {
            if (SDL_UpdateWindowSurface(W.window) == 0) W.resend = false;
        } else if (SDL_UpdateWindowSurfaceRects(W.window, sent.data(), static_cast<int>(sent.size())) != 0) {
            W.resend = true;
        }
    }
    std::fill(W.stale.begin(), W.stale.end(), 0);
    W.wholeFrame = false;
}

int buttonBit(uint8_t sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
    }
}

void queueKeyDown(const SDL_Keysym& k) {
    bool ctrl = (k.mod & KMOD_CTRL) != 0;
    bool alt = (k.mod & (KMOD_ALT | KMOD_MODE)) != 0;
    W.dropNextText = false;
    for (const ExtendedKey& e : extendedKeys)
        if (e.key == k.sym) {
            W.keys.push_back(keyExtended);
            W.keys.push_back(e.scanCode);
            return;
        }
    for (const ExtendedKey& e : keypadKeys)
        if (e.key == k.sym) {
            W.keypadPending = e.scanCode;
            return;
        }
    for (const ControlKey& c : controlKeys)
        if (c.key == k.sym) {
            bool enter = c.byte == keyEnter;
            W.keys.push_back(enter && ctrl ? uint8_t{keyCtrlEnter} : c.byte);
            return;
        }
    if (ctrl && !alt && k.sym >= SDLK_a && k.sym <= SDLK_z) {
        W.keys.push_back(static_cast<uint8_t>(k.sym - SDLK_a + 1));
        W.dropNextText = true;
    }
}

void settleKeypad() {
    if (W.keypadPending == 0) return;
    W.keys.push_back(keyExtended);
    W.keys.push_back(W.keypadPending);
    W.keypadPending = 0;
}

void compose(const char* text, int start, int length) {
    if (W.composing == text && W.composeCaret == start && W.composeSelected == length) return;
    W.composing = text;
    W.composeCaret = start;
    W.composeSelected = length;
    W.compositionChanged = true;
}

void handle(const SDL_Event& e) {
    if (e.type == SDL_TEXTINPUT && W.keypadPending) {
        W.keypadPending = 0;  // Num Lock on: the digit it typed is the key
    } else {
        settleKeypad();
    }
    // A key's own text comes right after its press; text after anything else (the
    // input method's, once the key is up) is typed text.
    if (e.type != SDL_TEXTINPUT && e.type != SDL_KEYDOWN) W.dropNextText = false;
    switch (e.type) {
    case SDL_QUIT:
        W.closeRequested = true;
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: W.closeRequested = true; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
            W.surface = nullptr;  // SDL makes a new one of the new size
            W.wholeFrame = true;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED: W.resend = true; break;
        default: break;
        }
        break;
    case SDL_KEYDOWN:
        queueKeyDown(e.key.keysym);
        break;
    case SDL_TEXTINPUT:
        if (W.dropNextText) W.dropNextText = false;
        else appendTypedText(e.text.text, &W.keys);
        break;
    case SDL_TEXTEDITING:
        compose(e.edit.text, e.edit.start, e.edit.length);
        break;
    case SDL_TEXTEDITING_EXT:
        compose(e.editExt.text ? e.editExt.text : "", e.editExt.start, e.editExt.length);
        SDL_free(e.editExt.text);
        break;
    case SDL_MOUSEMOTION:
        toScreen(e.motion.x, e.motion.y, &W.pointerX, &W.pointerY);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int bit = buttonBit(e.button.button);
        // Without a mouse nobody reads these; kept, they would stop every later poll
        // from waiting.
        if (bit == 0 || mouseAbsent()) break;
        toScreen(e.button.x, e.button.y, &W.pointerX, &W.pointerY);
        // A release away from the last queued change counts where it was let go, as a
        // driver watching the button all along would have seen it.
        if (e.type == SDL_MOUSEBUTTONUP && (W.pointerX != W.changeX || W.pointerY != W.changeY))
            W.changes.push_back(ButtonChange{W.pointerX, W.pointerY, W.buttons});
        if (e.type == SDL_MOUSEBUTTONDOWN) W.buttons |= bit;
        else W.buttons &= ~bit;
        W.changes.push_back(ButtonChange{W.pointerX, W.pointerY, W.buttons});
        W.changeX = W.pointerX;
        W.changeY = W.pointerY;
        break;
    }
    default:
        break;
    }
}

void takeWaitingEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    settleKeypad();  // SDL queues a key's text together with the key
}

void pump() {
    present();
    takeWaitingEvents();
}

void waitForEvent() {
    SDL_Event e;
    if (W.wait == DisplayWait::pollOnly || !SDL_WaitEvent(&e)) return;
    handle(e);
    takeWaitingEvents();
}

// SDL asks D-Bus for the session bus at video start; with none, libdbus
// autolaunches a daemon that outlives the editor, so SDL is told there is none.
void noAutolaunchedBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat bus {};
    if (runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode))
        return;  // the user's session bus, which libdbus finds there itself
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

bool openWindow(Screen& screen, DisplayWait wait, std::string* reason) {
    const char* forced = std::getenv("SDL_VIDEODRIVER");
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(forced && *forced) && !(x11 && *x11) && !(wayland && *wayland)) {
        *reason = "cannot open a display: no X or Wayland display (DISPLAY is not set)";
        return false;
    }
    // Ctrl-C and kill end the editor as any program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A close is a request the editor answers, not a quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Composed text may exceed an ordinary event.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    noAutolaunchedBus();
    if (!videoStarted && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *reason = std::string("cannot open a display: ") + SDL_GetError();
        SDL_Quit();
        return false;
    }
    videoStarted = true;
    // On X send only the changed rows by shared memory; SDL's default GL texture
    // resends the whole frame (2 to 4 ms at 2 x on llvmpipe, vs 0.1 ms a row).
    // The user's SDL_FRAMEBUFFER_ACCELERATION still wins.
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0)
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    W = WindowState{};
    W.screen = &screen;
    W.wait = wait;
    int halves = 2;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) halves = openingScaleHalves(usable.w, usable.h);
    const WindowRequests& r = windowRequests();
    W.window = SDL_CreateWindow(r.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                pictureWidth * halves / 2, pictureHeight * halves / 2, SDL_WINDOW_RESIZABLE);
    W.requestsSeen = r.generation;
    W.compositionChanged = true;
    if (!W.window || !fetchSurface()) {
        *reason = std::string("cannot open a display: ") + SDL_GetError();
        if (W.window) SDL_DestroyWindow(W.window);
        W = WindowState{};
        return false;
    }
    size_t pixels = static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height);
    W.shown.assign(pixels, 0);
    W.picture.assign(pixels, 0);
    W.stale.assign(static_cast<size_t>(screen.height), 1);
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    pump();
    return true;
}

void closeWindow() {
    if (!W.window) return;
    SDL_StopTextInput();
    // Video stays up until exit: SDL unloads the X libraries at shutdown, and what
    // they hold would then look like our leak to a sanitizer.
    SDL_DestroyWindow(W.window);
    SDL_PumpEvents();
    W = WindowState{};
}

// Waits for the next event when nothing is there (key, button, close request).
bool windowKeyWaiting() {
    pump();
    if (W.keys.empty() && W.changes.empty() && !W.closeRequested) waitForEvent();
    return !W.keys.empty();
}

int windowReadKey() {
    pump();
    while (W.keys.empty()) {
        waitForEvent();
        if (W.wait == DisplayWait::pollOnly && W.keys.empty()) SDL_Delay(1);  // the key comes from elsewhere
        present();
    }
    int key = W.keys.front();
    W.keys.pop_front();
    return key;
}

// Button changes in turn, then the pointer at rest; with no change it waits, so
// a program awaiting a release sleeps.
void windowReadMouse(MouseState* state) {
    pump();
    if (W.changes.empty()) waitForEvent();
    if (!W.changes.empty()) {
        ButtonChange c = W.changes.front();
        W.changes.pop_front();
        *state = MouseState{c.buttons, c.x, c.y};
        return;
    }
    *state = MouseState{W.buttons, W.pointerX, W.pointerY};
}

void windowShowPointer(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

bool windowTakeCloseRequest() {
    pump();
    bool asked = W.closeRequested;
    W.closeRequested = false;
    return asked;
}

}  // namespace

// For sanitizer builds: memory libdbus gives up when SDL asks about the session.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

// Test hooks (graphics_test_hooks.h), for tests on SDL's dummy video driver.
void resizeWindowForTest(int width, int height) {
    if (W.window) SDL_SetWindowSize(W.window, width, height);
}

std::vector<uint32_t> presentedWindowForTest(int* width, int* height) {
    *width = *height = 0;
    if (!W.window || !W.surface) return {};
    *width = W.surface->w;
    *height = W.surface->h;
    std::vector<uint32_t> out(static_cast<size_t>(*width) * *height);
    SDL_ConvertPixels(*width, *height, W.surface->format->format, W.surface->pixels, W.surface->pitch,
                      SDL_PIXELFORMAT_RGB888, out.data(), *width * 4);
    for (uint32_t& p : out) p &= 0xFFFFFF;
    return out;
}

std::string windowTitleForTest() { return W.window ? SDL_GetWindowTitle(W.window) : ""; }

std::vector<int> textInputRectForTest() { return {W.inputRect.x, W.inputRect.y, W.inputRect.w, W.inputRect.h}; }

const bool windowBuiltIn = true;

void windowMessageBox(const char* title, const char* text) {
    noAutolaunchedBus();
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
}

const Display windowDisplay = {
    openWindow, closeWindow, windowKeyWaiting, windowReadKey, windowReadMouse, windowShowPointer, windowTakeCloseRequest,
};
