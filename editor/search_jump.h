// Search (to the next occurrence of a typed or picked character) and Jump (to
// a digit's tenth of the text). The moving is split from the prompt and the
// reading so that it can be driven alone.
#pragma once

#include "editor/command_codes.h"
#include "editor/editor_state.h"
#include "editor/text_buffer.h"

void searchChar(EditorState& editor);

// `code` is a two-byte code (below -256) or a byte 32 to 127. False, leaving
// k, when there is no match or the code names no character.
bool searchFor(const TextBuffer& t, Cursor& k, CommandCode code);

void jumpToPercent(EditorState& editor);

// To (key byte mod 48) tenths of the text: forward to the first character at
// or after it, back to the last at or before it; past the end, nothing.
void jumpByKey(const TextBuffer& t, Cursor& k, int key);
