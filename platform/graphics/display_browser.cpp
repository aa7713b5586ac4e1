// The web build's display: the screen on the page's canvas, and the page's
// keys, pointer and typed text as input. The page (web/page.js, `Module.page`)
// owns the canvas, a hidden text field for typing and composition, and an
// event queue; we feed the window's key and button queues from it and hand it
// changed rows as RGBA. The page shows the composition; the screen never holds
// it. An idle poll awaits the next event (a promise, via ASYNCIFY), so the
// editor's blocking loop runs as is with no processor time used.
#include <emscripten.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/graphics/browser_keys.h"
#include "platform/graphics/graphics_internal.h"
#include "platform/graphics/screen_dump.h"
#include "platform/graphics/typed_text.h"

namespace {

enum PageEvent { noEvent = 0, keyEvent = 1, textEvent = 2, moveEvent = 3, buttonEvent = 4 };

constexpr int eventTextSize = 4096;  // a key's name, or one piece of typed text

EM_JS(int, pageOpen, (int width, int height), {
    return Module["page"] && Module["page"].openScreen(width, height) ? 1 : 0;
});
EM_JS(void, pageClose, (), { Module["page"].closeScreen(); });
EM_JS(void, pagePresent, (const uint8_t* rgba, int width, int top, int bottom), {
    Module["page"].present(HEAPU8.subarray(rgba + top * width * 4, rgba + bottom * width * 4), top, bottom);
});
EM_JS(void, pageTitle, (const char* title), { Module["page"].title(UTF8ToString(title)); });
EM_JS(void, pageCursor, (int x, int y, int w, int h), { Module["page"].cursor(x, y, w, h); });
EM_JS(void, pagePointer, (int shown), { Module["page"].pointer(shown != 0); });
// Fills fields[0..3] (x, y, buttons, modifiers: 1 Ctrl, 2 Alt) and `text`.
EM_JS(int, pageTakeEvent, (int* fields, char* text, int size), {
    const e = Module["page"].takeEvent();
    if (!e) return 0;
    HEAP32[fields >> 2] = e.x | 0;
    HEAP32[(fields >> 2) + 1] = e.y | 0;
    HEAP32[(fields >> 2) + 2] = e.buttons | 0;
    HEAP32[(fields >> 2) + 3] = (e.ctrl ? 1 : 0) | (e.alt ? 2 : 0);
    stringToUTF8(e.text || "", text, size);
    return e.type;
});
EM_ASYNC_JS(void, pageWaitForEvent, (), { await Module["page"].nextEvent(); });

struct ButtonChange {
    int x, y;     // screen pixels
    int buttons;  // the buttons down after the change
};

struct BrowserState {
    bool open = false;
    Screen* screen = nullptr;
    std::vector<uint8_t> shown;        // the screen's colour numbers as last presented
    std::vector<uint8_t> rgba;         // the canvas's pixels, 4 bytes each
    bool wholeFrame = true;            // present every row at the next poll
    unsigned requestsSeen = ~0u;       // the generation of windowRequests() last applied
    std::deque<uint8_t> keys;          // key bytes not yet read
    std::deque<ButtonChange> changes;  // button changes not yet read
    int pointerX = 0, pointerY = 0;    // the pointer now, screen pixels
    int buttons = 0;                   // the buttons down now
};

BrowserState B;

void applyRequests() {
    const WindowRequests& r = windowRequests();
    if (r.generation == B.requestsSeen) return;
    B.requestsSeen = r.generation;
    pageTitle(r.title.c_str());
    pageCursor(r.cursorX, r.cursorY, r.cursorWidth, r.cursorHeight);
}

// Only the runs of rows that differ from what the page shows.
void present() {
    applyRequests();
    Screen& s = *B.screen;
    if (!s.dirty && !B.wholeFrame) return;
    const int width = s.width;
    int runTop = -1;
    for (int y = 0; y <= s.height; ++y) {
        bool changed = false;
        if (y < s.height && (s.rowDrawn[y] || B.wholeFrame)) {
            s.rowDrawn[y] = false;
            uint8_t* shown = &B.shown[static_cast<size_t>(y) * width];
            const uint8_t* now = &s.pixels[y * width];
            if (B.wholeFrame || std::memcmp(shown, now, static_cast<size_t>(width)) != 0) {
                std::memcpy(shown, now, static_cast<size_t>(width));
                uint8_t* out = &B.rgba[static_cast<size_t>(y) * width * 4];
                for (int x = 0; x < width; ++x) {
                    uint32_t rgb = defaultPalette[now[x] & 0x0F];
                    out[4 * x] = static_cast<uint8_t>(rgb >> 16);
                    out[4 * x + 1] = static_cast<uint8_t>(rgb >> 8);
                    out[4 * x + 2] = static_cast<uint8_t>(rgb);
                    out[4 * x + 3] = 0xFF;
                }
                changed = true;
            }
        }
        if (changed && runTop < 0) runTop = y;
        if (!changed && runTop >= 0) {
            pagePresent(B.rgba.data(), width, runTop, y);
            runTop = -1;
        }
    }
    s.dirty = false;
    B.wholeFrame = false;
}

void handle(int type, const int* fields, const char* text) {
    switch (type) {
    case keyEvent: {
        uint8_t bytes[2];
        int n = browserKeyBytes(text, fields[3] & 1, fields[3] & 2, bytes);
        for (int i = 0; i < n; ++i) B.keys.push_back(bytes[i]);
        break;
    }
    case textEvent:
        appendTypedText(text, &B.keys);
        break;
    case moveEvent:  // a move may change the buttons too: a second one pressed while one is down
    case buttonEvent:
        // Without a mouse nobody reads these; kept, they would stop every later poll
        // from waiting.
        B.pointerX = fields[0];
        B.pointerY = fields[1];
        if (mouseAbsent() || fields[2] == B.buttons) break;
        B.buttons = fields[2];
        B.changes.push_back(ButtonChange{B.pointerX, B.pointerY, B.buttons});
        break;
    default:
        break;
    }
}

void takeWaitingEvents() {
    int fields[4];
    static char text[eventTextSize];
    while (int type = pageTakeEvent(fields, text, eventTextSize)) handle(type, fields, text);
}

void pump() {
    present();
    takeWaitingEvents();
}

void waitForEvent() {
    pageWaitForEvent();
    takeWaitingEvents();
}

// The page can always send the next event, so a poll awaits it whatever the
// wait policy.
bool openBrowser(Screen& screen, DisplayWait, std::string* reason) {
    B = BrowserState{};
    if (!pageOpen(screen.width, screen.height)) {
        *reason = "cannot open a display: the page has no canvas for the editor";
        return false;
    }
    B.open = true;
    B.screen = &screen;
    size_t pixels = static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height);
    B.shown.assign(pixels, 0);
    B.rgba.assign(pixels * 4, 0);
    pump();
    return true;
}

void closeBrowser() {
    if (!B.open) return;
    present();
    pageClose();
    B = BrowserState{};
}

bool browserKeyWaiting() {
    pump();
    if (B.keys.empty() && B.changes.empty()) waitForEvent();
    return !B.keys.empty();
}

int browserReadKey() {
    pump();
    while (B.keys.empty()) {
        waitForEvent();
        present();
    }
    int key = B.keys.front();
    B.keys.pop_front();
    return key;
}

void browserReadMouse(MouseState* state) {
    pump();
    if (B.changes.empty()) waitForEvent();
    if (!B.changes.empty()) {
        ButtonChange c = B.changes.front();
        B.changes.pop_front();
        *state = MouseState{c.buttons, c.x, c.y};
        return;
    }
    *state = MouseState{B.buttons, B.pointerX, B.pointerY};
}

void browserShowPointer(bool shown) { pagePointer(shown); }

// A page just goes away; the editor's ending (ending_signals.h) keeps the text.
bool browserTakeCloseRequest() { return false; }

}  // namespace

const Display browserDisplay = {
    openBrowser, closeBrowser, browserKeyWaiting, browserReadKey, browserReadMouse, browserShowPointer,
    browserTakeCloseRequest,
};
