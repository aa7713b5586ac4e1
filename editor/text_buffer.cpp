#include "editor/text_buffer.h"

#include <cstring>

static_assert(screenColumns == 80, "the layout rule wraps at column 80");

bool endsWithLoneLead(const TextBuffer& t) {
    if (t.end <= textStart || !isLeadByte(t.bytes[t.end - 1])) return false;
    // The place after any byte below 0x80 starts a character (that byte ends
    // one, be it a character or a trail byte), and so does textStart; from
    // there the high bytes pair up, so an odd run leaves the last one alone.
    Position first = t.end - 1;
    while (first > textStart && isLeadByte(t.bytes[first - 1])) --first;
    return (t.end - first) % 2 == 1;
}

int charLength(const TextBuffer& t, Position p) { return isLeadByte(t.bytes[p]) && p + 1 < t.end ? 2 : 1; }

void advance(const TextBuffer& t, Cursor& k) {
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

void stepBack(const TextBuffer& t, Cursor& k) {
    if (k.position <= textStart) return;
    --k.position;
    // A high byte before the cursor is taken as the trail of a two-byte
    // character; only a lone lead at the very end is one byte by itself.
    if (isLeadByte(t.bytes[k.position]) && k.position > textStart &&
        !(k.position + 1 == t.end && endsWithLoneLead(t))) {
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
        advance(t, k);
    }
    if (k.position > p) k = before;
    k.row = static_cast<int16_t>(r - 1);
}

void advanceTo(const TextBuffer& t, Cursor& k, Position target) {
    while (k.position < target) advance(t, k);
}

void stepBackTo(const TextBuffer& t, Cursor& k, Position target) {
    while (k.position > target) stepBack(t, k);
}

void lineUp(const TextBuffer& t, Cursor& k) {
    int16_t c = k.column;
    int16_t r = k.row;
    while (k.row == r && k.position > textStart) stepBack(t, k);
    while (k.column > c && k.position > textStart) stepBack(t, k);
}

void lineDown(const TextBuffer& t, Cursor& k) {
    int16_t c = k.column;
    int16_t r = k.row;
    while (k.row == r && k.position < t.end) advance(t, k);
    while (k.column < c && k.position < t.end) advance(t, k);
}

void pageUp(const TextBuffer& t, Cursor& k, int16_t rowCount) {
    for (int i = 0; i < rowCount; ++i) lineUp(t, k);
}

void pageDown(const TextBuffer& t, Cursor& k, int16_t rowCount) {
    while (k.position < t.end && k.row < rowCount) lineDown(t, k);
}

void locate(const TextBuffer& t, Cursor& k, int16_t c, int16_t r, int16_t rowCount) {
    if (r < 0 || r >= rowCount) return;
    while (k.row > r) stepBack(t, k);
    while (k.row < r && k.position < t.end) advance(t, k);
    while (k.column > c && k.column > 1) stepBack(t, k);
    if (k.column >= c) return;
    int16_t rr = k.row;
    Cursor saved = k;
    while (k.row == rr && k.position < t.end && k.column < c) {
        saved = k;
        advance(t, k);
    }
    if (k.row != rr) k = saved;
}

std::optional<Cursor> insertBytes(TextBuffer& t, Cursor& k, const uint8_t* b, int n) {
    if (n <= 0) return std::nullopt;
    if (t.end - textStart + n > textCapacity) return std::nullopt;
    Position at = k.position;
    // Bytes typed after a lone lead byte complete its character: draw and
    // lay out from that lead byte, so the screen shows the pair it now makes.
    if (at == t.end && endsWithLoneLead(t)) stepBack(t, k);
    Cursor redrawFrom = k;
    std::memmove(t.bytes + at + n, t.bytes + at, static_cast<size_t>(t.end - at));
    std::memcpy(t.bytes + at, b, static_cast<size_t>(n));
    t.end = static_cast<Position>(t.end + n);
    advanceTo(t, k, static_cast<Position>(at + n));
    return redrawFrom;
}

std::optional<Cursor> deleteChar(TextBuffer& t, const Cursor& k) {
    if (k.position >= t.end) return std::nullopt;
    int length = charLength(t, k.position);
    std::memmove(t.bytes + k.position, t.bytes + k.position + length,
                 static_cast<size_t>(t.end - k.position - length));
    t.end = static_cast<Position>(t.end - length);
    return k;
}
