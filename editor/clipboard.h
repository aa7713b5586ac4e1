// The clipboard: one run of characters copied or deleted in a row. Copy and
// Del append the character under the cursor; Copy moves the anchor with it,
// Del leaves both (the next character slides under them), so any mix grows one
// clip. A cursor away from the anchor starts a new clip.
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

// A character that does not fit is not added; moveAnchor steps the anchor
// over it.
void clipChar(Clipboard& clip, const TextBuffer& text, Position at, bool moveAnchor);
