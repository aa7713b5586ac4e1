#include "editor/text_buffer.h"

#include <cstring>

#include "editor/editor_state.h"

static_assert(screenColumns == 80, "the layout rule wraps at column 80");

static TextBuffer& text() { return editor.text; }

bool endsWithLoneLead() {
    const TextBuffer& t = text();
    if (t.end <= textStart || !isLeadByte(t.bytes[t.end - 1])) return false;
    // The place after any byte below 0x80 starts a character (that byte ends
    // one, be it a character or a trail byte), and so does textStart; from
    // there the high bytes pair up, so an odd run leaves the last one alone.
    Position first = t.end - 1;
    while (first > textStart && isLeadByte(t.bytes[first - 1])) --first;
    return (t.end - first) % 2 == 1;
}

int charLength(Position p) {
    const TextBuffer& t = text();
    return isLeadByte(t.bytes[p]) && p + 1 < t.end ? 2 : 1;
}

void advance(Cursor& k) {
    const TextBuffer& t = text();
    if (k.position >= t.end) return;
    if (isLeadByte(t.bytes[k.position]) && k.position + 1 < t.end) {
        ++k.column;
        ++k.position;
    }
    uint8_t b = t.bytes[k.position++];
    if (b != lineFeed) {
        ++k.column;
        if (k.column < screenColumns) return;
    }
    k.column = 1;
    ++k.row;
}

void stepBack(Cursor& k) {
    const TextBuffer& t = text();
    if (k.position <= textStart) return;
    --k.position;
    // A high byte before the cursor is taken as the trail of a two-byte
    // character; only a lone lead at the very end is one byte by itself.
    if (isLeadByte(t.bytes[k.position]) && k.position > textStart &&
        !(k.position + 1 == t.end && endsWithLoneLead())) {
        --k.position;
        --k.column;
    }
    --k.column;
    if (k.column > 0) return;

    // Stepped back across the start of a screen row: lay the logical line out
    // again from the LF before it (the sentinel guarantees one).
    Position p = k.position;
    int16_t r = k.row;
    Position q = p;
    while (t.bytes[q - 1] != lineFeed) --q;
    k.position = q;
    k.column = 1;
    // The walk passes p when p is a pair's trail byte below 0x80 (an LF, say,
    // that ends the row): the pair itself is the character stepped back to.
    // Without this the cursor would land where it started and never get back.
    Cursor before = k;
    while (k.position < p) {
        before = k;
        advance(k);
    }
    if (k.position > p) k = before;
    k.row = static_cast<int16_t>(r - 1);
}

void lineUp(Cursor& k) {
    int16_t c = k.column;
    int16_t r = k.row;
    while (k.row == r && k.position > textStart) stepBack(k);
    while (k.column > c && k.position > textStart) stepBack(k);
}

void lineDown(Cursor& k) {
    int16_t c = k.column;
    int16_t r = k.row;
    while (k.row == r && k.position < text().end) advance(k);
    while (k.column < c && k.position < text().end) advance(k);
}

void locate(int16_t c, int16_t r) {
    Cursor& k = editor.cursor;
    if (r < 0 || r >= editor.rowCount) return;
    while (k.row > r) stepBack(k);
    while (k.row < r && k.position < text().end) advance(k);
    while (k.column > c && k.column > 1) stepBack(k);
    if (k.column >= c) return;
    int16_t rr = k.row;
    Cursor saved = k;
    while (k.row == rr && k.position < text().end && k.column < c) {
        saved = k;
        advance(k);
    }
    if (k.row != rr) k = saved;
}

bool insertBytes(Cursor& k, const uint8_t* b, int n) {
    TextBuffer& t = text();
    if (n <= 0) return true;
    if (t.end - textStart + n > textCapacity) return false;
    Position at = k.position;
    // Bytes typed after a lone lead byte complete its character: draw and
    // lay out from that lead byte, so the screen shows the pair it now makes.
    if (at == t.end && endsWithLoneLead()) stepBack(k);
    editor.redrawFrom = k;
    std::memmove(t.bytes + at + n, t.bytes + at, static_cast<size_t>(t.end - at));
    std::memcpy(t.bytes + at, b, static_cast<size_t>(n));
    t.end = static_cast<Position>(t.end + n);
    while (k.position < at + n) advance(k);
    editor.modified = true;
    return true;
}

void deleteChar(Cursor& k) {
    TextBuffer& t = text();
    if (k.position >= t.end) return;
    int length = charLength(k.position);
    std::memmove(t.bytes + k.position, t.bytes + k.position + length,
                 static_cast<size_t>(t.end - k.position - length));
    t.end = static_cast<Position>(t.end - length);
    editor.redrawFrom = k;
    editor.modified = true;
}
