// The window display: an SDL2 window that shows the library's screen, scaled
// by the largest whole factor that fits the desktop and letterboxed when the
// user resizes it, and that delivers the keyboard and the mouse.
//
// Model: SDL's events are turned into two queues, key bytes (DOS form) and
// button changes (each with the pointer position at that moment), so a click
// shorter than the editor's polling is still seen going down and coming up.
// Every poll first presents the screen if a drawing call changed it, then
// takes the waiting events; a poll that finds nothing waits up to 20 ms for
// the next event (which ends the wait at once), so a waiting editor costs no
// measurable processor time and loses no response time.
// The host's pointer is the mouse pointer; it is never drawn into the screen.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <vector>

#include "platform/graphics_internal.h"
#include "platform/keyboard.h"
#include "platform/screen_dump.h"
#include "platform/typed_text.h"

namespace {

constexpr int idleWaitMs = 20;      // how long a poll that found nothing waits for an event
constexpr int blockingWaitMs = 100; // one wait of a blocking key read

// The keys that give 0 and a scan code.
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

// The keypad's keys give these with Num Lock off, and their digits with it
// on. Which one is told by whether typed text follows the key press (SDL's
// own idea of the lock can lag behind the keyboard's).
constexpr ExtendedKey keypadKeys[] = {
    {SDLK_KP_8, scanUp},   {SDLK_KP_2, scanDown}, {SDLK_KP_4, scanLeft}, {SDLK_KP_6, scanRight},
    {SDLK_KP_9, scanPgUp}, {SDLK_KP_3, scanPgDn}, {SDLK_KP_7, scanHome}, {SDLK_KP_1, scanEnd},
    {SDLK_KP_0, scanIns},  {SDLK_KP_PERIOD, scanDel},
};

// Keys that give one control byte (Enter gives another with Ctrl).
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

struct WindowState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    Screen* screen = nullptr;
    std::vector<uint32_t> argb;       // the screen in the texture's pixel format
    SDL_Rect view{};                  // where the screen stands in the renderer's output
    std::deque<uint8_t> keys;         // key bytes not yet read
    std::deque<ButtonChange> changes; // button changes not yet read
    int pointerX = 0, pointerY = 0;   // the pointer now, screen pixels
    int buttons = 0;                  // the buttons down now
    int changeX = -1, changeY = -1;   // where the last button change was queued
    bool closeRequested = false;      // the user asked the window to close
    bool dropNextText = false;        // the key just pressed was Ctrl+letter: its text is no text
    uint8_t keypadPending = 0;        // scan code of a keypad key whose digit may follow as text
};

WindowState W;
bool videoStarted = false;  // SDL's video stays up once started: see closeWindow

void computeView() {
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(W.renderer, &ow, &oh);
    int sw = W.screen->width, sh = W.screen->height;
    int w, h;
    if (ow >= sw && oh >= sh) {
        int scale = std::min(ow / sw, oh / sh);
        w = sw * scale;
        h = sh * scale;
    } else {
        // Smaller than the screen: keep the shape, whatever the factor.
        double f = std::min(static_cast<double>(ow) / sw, static_cast<double>(oh) / sh);
        w = std::max(1, static_cast<int>(sw * f + 0.5));
        h = std::max(1, static_cast<int>(sh * f + 0.5));
    }
    W.view = SDL_Rect{(ow - w) / 2, (oh - h) / 2, w, h};
    W.screen->dirty = true;
}

void present() {
    if (!W.screen->dirty) return;
    const uint8_t* px = W.screen->pixels;
    int count = W.screen->width * W.screen->height;
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) W.argb[i] = 0xFF000000u | defaultPalette[px[i] & 0x0F];
    SDL_UpdateTexture(W.texture, nullptr, W.argb.data(), W.screen->width * 4);
    SDL_SetRenderDrawColor(W.renderer, 0, 0, 0, 255);
    SDL_RenderClear(W.renderer);
    SDL_RenderCopy(W.renderer, W.texture, nullptr, &W.view);
    SDL_RenderPresent(W.renderer);
    W.screen->dirty = false;
}

// Window coordinates to screen pixels, through the output's pixel density,
// the letterbox and the scale; clamped to the screen.
void toScreen(int wx, int wy, int* x, int* y) {
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(W.window, &ww, &wh);
    SDL_GetRendererOutputSize(W.renderer, &ow, &oh);
    long px = static_cast<long>(wx) * ow / std::max(ww, 1);
    long py = static_cast<long>(wy) * oh / std::max(wh, 1);
    long sx = (px - W.view.x) * W.screen->width / std::max(W.view.w, 1);
    long sy = (py - W.view.y) * W.screen->height / std::max(W.view.h, 1);
    if (px < W.view.x) sx = 0;
    if (py < W.view.y) sy = 0;
    *x = static_cast<int>(std::clamp<long>(sx, 0, W.screen->width - 1));
    *y = static_cast<int>(std::clamp<long>(sy, 0, W.screen->height - 1));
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

// A keypad key that no digit followed is a cursor key.
void settleKeypad() {
    if (W.keypadPending == 0) return;
    W.keys.push_back(keyExtended);
    W.keys.push_back(W.keypadPending);
    W.keypadPending = 0;
}

void handle(const SDL_Event& e) {
    if (e.type == SDL_TEXTINPUT && W.keypadPending) {
        W.keypadPending = 0;  // Num Lock on: the digit it typed is the key
    } else {
        settleKeypad();
    }
    // A key's own text comes right after its key press; a text after
    // anything else (the input method's, once the key is up) is typed text.
    if (e.type != SDL_TEXTINPUT && e.type != SDL_KEYDOWN) W.dropNextText = false;
    switch (e.type) {
    case SDL_QUIT:
        W.closeRequested = true;
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: W.closeRequested = true; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED: computeView(); break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED: W.screen->dirty = true; break;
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
    case SDL_MOUSEMOTION:
        toScreen(e.motion.x, e.motion.y, &W.pointerX, &W.pointerY);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int bit = buttonBit(e.button.button);
        if (bit == 0) break;
        toScreen(e.button.x, e.button.y, &W.pointerX, &W.pointerY);
        // A button let go away from where its last change was queued was
        // still down at the place of release: so a press moved and let go
        // between two polls counts where it was let go, as a driver that
        // watched the button all along would have seen it.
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

// Presents, then takes every waiting event.
void pump() {
    present();
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    settleKeypad();  // SDL queues a key's text together with the key
}

// Presents, then takes the waiting events; when there are none, waits up to
// `ms` for the next one. Any event ends the wait at once, so the length of
// the wait costs no response time; it only sets how often an idle editor
// wakes up (each wake costs some tens of microseconds of looking at the
// display's connection).
void pumpOrWait(int ms) {
    present();
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, ms)) return;
    handle(e);
    while (SDL_PollEvent(&e)) handle(e);
    settleKeypad();
}

bool openWindow(Screen& screen, std::string* reason) {
    const char* forced = std::getenv("SDL_VIDEODRIVER");
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(forced && *forced) && !(x11 && *x11) && !(wayland && *wayland)) {
        *reason = "cannot open a display: no X or Wayland display (DISPLAY is not set)";
        return false;
    }
    // Ctrl-C and kill end the editor as they end any program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Closing the window is a request the editor answers, not a quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (!videoStarted && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *reason = std::string("cannot open a display: ") + SDL_GetError();
        SDL_Quit();
        return false;
    }
    videoStarted = true;
    W = WindowState{};
    W.screen = &screen;
    int scale = 1;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
        scale = std::max(1, std::min(usable.w / screen.width, usable.h / screen.height));
    W.window = SDL_CreateWindow("hzedit", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, screen.width * scale,
                                screen.height * scale, SDL_WINDOW_RESIZABLE);
    if (W.window) W.renderer = SDL_CreateRenderer(W.window, -1, 0);
    if (W.window && !W.renderer) W.renderer = SDL_CreateRenderer(W.window, -1, SDL_RENDERER_SOFTWARE);
    if (W.renderer)
        W.texture = SDL_CreateTexture(W.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, screen.width,
                                      screen.height);
    if (!W.texture) {
        *reason = std::string("cannot open a display: ") + SDL_GetError();
        if (W.renderer) SDL_DestroyRenderer(W.renderer);
        if (W.window) SDL_DestroyWindow(W.window);
        W = WindowState{};
        return false;
    }
    W.argb.assign(static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height), 0xFF000000u);
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    computeView();
    pump();
    return true;
}

void closeWindow() {
    if (!W.window) return;
    SDL_StopTextInput();
    SDL_DestroyTexture(W.texture);
    SDL_DestroyRenderer(W.renderer);
    // The window goes; the connection to the display stays until the
    // program ends, since SDL unloads the X libraries when video is shut
    // down, and whatever they hold then can no longer be told apart from a
    // fault of ours by the leak checker of a sanitizer build.
    SDL_DestroyWindow(W.window);
    SDL_PumpEvents();
    W = WindowState{};
}

bool windowKeyWaiting() {
    present();
    if (W.keys.empty()) pumpOrWait(idleWaitMs);
    return !W.keys.empty();
}

int windowReadKey() {
    while (W.keys.empty()) pumpOrWait(blockingWaitMs);
    int key = W.keys.front();
    W.keys.pop_front();
    return key;
}

void windowReadMouse(MouseState* state) {
    present();
    if (W.changes.empty()) pumpOrWait(idleWaitMs);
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

// Read by the leak checker of sanitizer builds only: memory the system's
// D-Bus library gives up when SDL asks it about the desktop session.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

const Display windowDisplay = {
    openWindow, closeWindow, windowKeyWaiting, windowReadKey, windowReadMouse, windowShowPointer, windowTakeCloseRequest,
};
