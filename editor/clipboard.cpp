/*
 * Collects whole characters in a fixed buffer, using the anchor to tell continuation from restart.
 */
#include "editor/clipboard.h"

#include <cstring>

static_assert(clipboardSize <= INT16_MAX, "the clip's count is 16-bit");

void clipChar(Clipboard& clip, const TextBuffer& text, Position at, bool moveAnchor) {
    int length = charLength(text, at);
    if (at != clip.anchor) {
        clip.count = 0;
        clip.anchor = at;
    }
    // Stops before count and anchor change: with 199 bytes held, a two-byte character is dropped
    // whole.
    if (clip.count + length > clipboardSize) return;
    std::memcpy(clip.bytes + clip.count, text.bytes + at, static_cast<size_t>(length));
    clip.count = static_cast<int16_t>(clip.count + length);
    if (moveAnchor) clip.anchor = static_cast<Position>(clip.anchor + length);
}
