// The two commands that move the edit cursor by content and by proportion.
//
// Search asks for one character on the prompt line (a key, or a glyph picked
// in the palette) and moves to its next occurrence after the cursor; Jump
// asks for a digit and moves to that tenth of the text. The prompt, the
// reading and the moving are split so that the moving can be driven alone.
#pragma once

#include <cstdint>

#include "editor/editor_state.h"

// The Search command: prompt, read one command, move to the next match.
void searchChar();

// Moves the edit cursor to the next character after it that equals the one
// `code` names (a two-byte code below -256, lead byte low, or a byte 32 to
// 127). Returns false, leaving the cursor, when there is none or the code
// names no character.
bool searchFor(CommandCode code);

// The Jump command: prompt, read one key byte, jump.
void jumpToPercent();

// Moves the edit cursor to the character at (key byte mod 48) tenths of the
// text: forward to the first one starting at or after that place, back to the
// last one starting at or before it. Places past the end change nothing.
void jumpByKey(int key);
