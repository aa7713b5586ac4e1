// The input script of the headless display (HZ_KEYS): one event a line,
// taken in order, standing in for the keyboard and the mouse.
//
//   key B1 B2 ...        key bytes, decimal (key 0 72 is the Up arrow)
//   text STRING          each byte after the one space that follows "text"
//   down X Y [left|right|middle]   pointer to (X, Y), that button down
//   move X Y             pointer to (X, Y), buttons as they are
//   up                   every button released
//   click X Y [button]   down, then up
//   dump FILE            the screen as it is now written to FILE
//
// Blank lines and lines starting with # are skipped. parseInputScript turns
// the text into events; the three poll functions below give the keyboard's
// and the mouse driver's view of the events left. They never end the program:
// when the script has nothing left for a poll they say so, and the caller
// ends it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mouse_driver.h"

enum class ScriptEventKind { key, down, move, up, dump };

struct ScriptEvent {
    ScriptEventKind kind;
    int value = 0;     // key: the byte; down: the button's bit (1 left, 2 right, 4 middle)
    int x = 0, y = 0;  // down, move: the position as written (clamped when applied)
    std::string file;  // dump: where to
    int line = 0;      // the line of the script it came from, from 1
    bool typed = false;  // key: a byte of a `text` line
};

// Appends the events of `text` to `events`. On a line that is none of the
// forms above, returns false with `err` naming the line and the fault.
bool parseInputScript(std::string_view text, std::vector<ScriptEvent>* events, std::string* err);

// The same for one line (no LF), numbered `lineNumber` in the messages.
bool parseInputScriptLine(std::string_view line, int lineNumber, std::vector<ScriptEvent>* events, std::string* err);

// Carries out a dump event.
using ScriptDumpAction = void (*)(const std::string& file);

struct InputScript {
    std::vector<ScriptEvent> events;
    size_t next = 0;                 // the first event not yet taken
    int width = 640, height = 480;   // positions are clamped to this screen
    bool mouseAbsent = false;        // HZ_MOUSE=none: mouse events are skipped
    MouseState mouse{};              // the pointer and buttons as the events left them
    ScriptDumpAction dump = nullptr;
};

enum class ScriptAnswer { no, yes, ended };

// Whether the bytes of `text` lines are typed text, UTF-8 as an input method
// commits it (platform/graphics/typed_text.h), rather than key bytes as
// they stand: the editor says so for a text it does not read byte for byte.
void setScriptTextTyped(bool typed);

// Whether the next event is a key byte. Consumes nothing but dumps (and, with
// no mouse, mouse events).
ScriptAnswer scriptKeyWaiting(InputScript& script);

// The next key byte, the mouse events before it applied; nothing when the
// script has no key left.
std::optional<int> scriptReadKey(InputScript& script);

// The mouse driver's read: applies the next event when it is a mouse event;
// with a button down and no mouse event next, releases every button instead.
// Returns false when there was nothing left to give.
bool scriptReadMouse(InputScript& script, MouseState* state);
