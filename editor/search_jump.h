// The two commands that move the edit cursor by content and by proportion.
//
// Search asks for one character on the prompt line (a key, or a glyph picked
// in the palette) and moves to its next occurrence after the cursor; Jump
// asks for a digit and moves to that tenth of the text. The prompt, the
// reading and the moving are split so that the moving can be driven alone.
#pragma once

#include "editor/command_codes.h"
#include "editor/editor_state.h"
#include "editor/text_buffer.h"

// The Search command: prompt, read one command, move to the next match.
void searchChar(EditorState& editor);

// Moves k to the next character after it that equals the one `code` names
// (a two-byte code below -256, lead byte low, or a byte 32 to 127). Returns
// false, leaving k, when there is none or the code names no character.
bool searchFor(const TextBuffer& t, Cursor& k, CommandCode code);

// The Jump command: prompt, read one key byte, jump.
void jumpToPercent(EditorState& editor);

// Moves k to the character at (key byte mod 48) tenths of the text: forward
// to the first one starting at or after that place, back to the last one
// starting at or before it. Places past the end change nothing.
void jumpByKey(const TextBuffer& t, Cursor& k, int key);
