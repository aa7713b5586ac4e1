// What a terminal sends, turned into what the PC's keyboard and mouse driver
// would have given: DOS key bytes (an extended key as 0 and its scan code)
// and mouse reports.
//
// A terminal sends a special key as an escape sequence, in CSI form
// (ESC [ params final, "\x1b[A", "\x1b[5~", "\x1b[1;5C") or in SS3 form
// (ESC O final, "\x1bOA", "\x1bOP"), and a mouse report in SGR form
// ("\x1b[<b;column;lineM" for a press, "...m" for a release) or, on
// terminals without SGR reports, in the old X10 form (ESC [ M and three
// bytes). The Esc key itself is a lone ESC byte, so an ESC with nothing after
// it can only be told apart from the start of a sequence by time: the caller
// says whether more bytes may still come.
//
// Order of calls: decodeTerminalInput on the bytes received so far, again
// and again from where the last call stopped; applyMouseReport for each mouse
// event, onto the driver's state. Nothing here reads or writes a device.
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

// Decodes the event at the start of `bytes`. Returns how many bytes it took,
// at least 1 when `size` is not 0; or 0 when the bytes begin a sequence that
// is not complete yet and `moreMayFollow` says the rest may still arrive.
// With `moreMayFollow` false an unfinished sequence is taken as the Esc key,
// and the bytes after the ESC as keys of their own.
size_t decodeTerminalInput(const uint8_t* bytes, size_t size, bool moreMayFollow, TerminalEvent& event);

// Parses the body of an SGR mouse report: `params` the text between "<" and
// the final byte ("0;3;2"), `final` 'M' (press) or 'm' (release).
bool parseSgrMouse(const char* params, size_t size, char final, MouseReport& report);

// The driver's state after `report`: the position of a report at column c,
// line l is x = 8 (c - 1), y = 8 (l - 1), the text mode's 8 units a cell; a
// press sets the button's bit, a release clears it.
void applyMouseReport(MouseState& state, const MouseReport& report);
