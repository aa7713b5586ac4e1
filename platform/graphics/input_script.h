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
// Blank lines and lines starting with # are skipped. The polls below never end
// the program: when the script has nothing left they say so, and the caller ends it.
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

// Appends to `events`; on a bad line, false with `err` naming the line and fault.
bool parseInputScript(std::string_view text, std::vector<ScriptEvent>* events, std::string* err);

// One line (no LF), numbered `lineNumber` in the messages.
bool parseInputScriptLine(std::string_view line, int lineNumber, std::vector<ScriptEvent>* events, std::string* err);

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

// Set for a text not read byte for byte: `text` lines are then UTF-8 as an
// input method commits it (typed_text.h), not key bytes as they stand.
void setScriptTextTyped(bool typed);

// Consumes nothing but dumps (and, with no mouse, mouse events).
ScriptAnswer scriptKeyWaiting(InputScript& script);

// The mouse events before the key are applied first.
std::optional<int> scriptReadKey(InputScript& script);

// With a button down and no mouse event next, releases every button instead.
// False when there was nothing left to give.
bool scriptReadMouse(InputScript& script, MouseState* state);
