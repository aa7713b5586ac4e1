#include "editor/clipboard.h"

#include <cstring>

#include "editor/editor_state.h"

static_assert(clipboardSize <= INT16_MAX, "the clip's count is 16-bit");

void clipChar(Position p, bool moveAnchor) {
    Clipboard& clip = editor.clipboard;
    int length = charLength(p);
    if (editor.cursor.position != clip.anchor) {
        clip.count = 0;
        clip.anchor = p;
    }
    if (clip.count + length > clipboardSize) return;
    std::memcpy(clip.bytes + clip.count, editor.text.bytes + p, static_cast<size_t>(length));
    clip.count = static_cast<int16_t>(clip.count + length);
    if (moveAnchor) clip.anchor = static_cast<Position>(clip.anchor + length);
}
