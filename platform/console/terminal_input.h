// Terminal input turned into what the PC's keyboard and mouse driver gave:
// DOS key bytes (an extended key as 0, then its scan code) and mouse reports.
// Keys come as CSI ("\x1b[5~", "\x1b[1;5C") or SS3 ("\x1bOP") sequences,
// mouse reports as SGR ("\x1b[<b;column;lineM", 'm' on release) or old X10
// (ESC [ M and three bytes). A lone ESC is the Esc key and only time tells it
// from a sequence's start, so the caller says whether more bytes may come.
// Nothing here reads or writes a device.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/mouse_driver.h"

struct MouseReport {
    int button;      // 0 left, 1 middle, 2 right, 3 none (a move, or an X10 release)
    bool pressed;    // a press or a move with the button held; false for a release
    bool wheel;      // a wheel step: moves nothing, presses nothing
    int column;      // terminal column of the pointer, from 1
    int line;        // terminal line of the pointer, from 1
};

struct TerminalEvent {
    enum Kind { nothing, key, extendedKey, mouse };
    Kind kind;          // nothing: a sequence that means no key here (F12, Shift-Tab...)
    uint8_t code;       // key: the key byte; extendedKey: the scan code
    MouseReport report; // mouse: the report
};

// Returns the bytes the first event took (at least 1 if `size` > 0), or 0 for
// an unfinished sequence that may still end; if it cannot, ESC is the Esc key.
size_t decodeTerminalInput(const uint8_t* bytes, size_t size, bool moreMayFollow, TerminalEvent& event);

// `params` is the text between "<" and the final byte ("0;3;2").
bool parseSgrMouse(const char* params, size_t size, char final, MouseReport& report);

// Cell (c, l) is driver position (8 (c - 1), 8 (l - 1)): text mode has 8
// units per cell.
void applyMouseReport(MouseState& state, const MouseReport& report);
