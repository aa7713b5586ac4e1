// The clipboard: one run of characters copied or deleted one after another.
//
// Copy and Del both append the character under the edit cursor; the anchor
// says where the next character must stand for the run to go on. Copy moves
// the anchor with the cursor, Del leaves both where they are (the next
// character slides under them), so any mix of the two grows one clip. A cursor
// anywhere else starts a new clip.
#pragma once

#include <cstdint>

#include "editor/editor_limits.h"
#include "editor/text_buffer.h"

constexpr Position noAnchor = 0;  // the sentinel's place, never a cursor's

struct Clipboard {
    uint8_t bytes[clipboardSize];  // the clip, bytes as they stood in the text
    int16_t count;                 // bytes held, 0 to clipboardSize
    Position anchor;               // where the run continues; noAnchor before the first clip
};

// Appends the character of `text` at `at`, the edit cursor's position, to
// the clip, first starting a new clip there when `at` is not the anchor. A
// character that does not fit is not added. With moveAnchor the anchor
// steps over the character.
void clipChar(Clipboard& clip, const TextBuffer& text, Position at, bool moveAnchor);
