#include "editor/text_buffer.h"

#include <algorithm>
#include <cstring>

static_assert(screenColumns == 80, "the layout rule wraps at column 80");

namespace {

// Whether the byte before p leads a pair with p. A character starts after any
// byte below 0x80 and at textStart, so an odd run of high bytes before p
// leaves the last one to pair with p.
bool leadWaitsAt(const TextBuffer& t, Position p) {
    Position first = p;
    while (first > textStart && isLeadByte(t.bytes[first - 1])) --first;
    return (p - first) % 2 == 1;
}

}  // namespace

bool endsWithLoneLead(const TextBuffer& t) { return leadWaitsAt(t, t.end); }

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

namespace {

// The sentinel guarantees an LF before every line.
void layOutLine(const TextBuffer& t, Position p, LineLayout& layout) {
    Position q = p;
    while (t.bytes[q - 1] != lineFeed) --q;
    layout.lineStart = q;
    layout.laidOutTo = p;
    layout.rows = 0;
    layout.rowStart[layout.rows++] = q;
    Cursor k{1, 0, q};
    while (k.position < p) {
        advance(t, k);
        // A full table only makes the walks from its last row longer.
        if (k.column == 1 && k.position <= p && layout.rows < rowsOfLongestLine)
            layout.rowStart[layout.rows++] = k.position;
    }
}

// Whether p is in layout's line, as far as it was laid out.
bool laidOut(const LineLayout& layout, Position p) {
    return layout.lineStart != 0 && layout.lineStart <= p && p <= layout.laidOutTo;
}

}  // namespace

void stepBack(const TextBuffer& t, Cursor& k, LineLayout& layout) {
    if (k.position <= textStart) return;
    --k.position;
    // A byte before the cursor is a trail when a lead pairs with it, even
    // below 0x80 ("\xB0A" is one character); only a lone end lead stands alone.
    const bool trail = isLeadByte(t.bytes[k.position])
                           ? k.position > textStart && !(k.position + 1 == t.end && endsWithLoneLead(t))
                           : leadWaitsAt(t, k.position);
    if (trail) {
        --k.position;
        --k.column;
    }
    --k.column;
    if (k.column > 0) return;

    // Across a row start the column comes from the line's layout: every row
    // starts in column 1, so walking from the row start before p suffices.
    Position p = k.position;
    int16_t r = k.row;
    if (!laidOut(layout, p)) layOutLine(t, p, layout);
    const Position* rowAfter = std::upper_bound(layout.rowStart, layout.rowStart + layout.rows, p);
    k = Cursor{1, r, rowAfter[-1]};
    // The walk lands on p; should it ever pass p, the cursor still moves back
    // to the character it passed, never staying where it started.
    Cursor before = k;
    while (k.position < p) {
        before = k;
        advance(t, k);
    }
    if (k.position > p) k = before;
    k.row = static_cast<int16_t>(r - 1);
}

void stepBack(const TextBuffer& t, Cursor& k) {
    LineLayout layout;
    stepBack(t, k, layout);
}

void advanceTo(const TextBuffer& t, Cursor& k, Position target) {
    while (k.position < target) advance(t, k);
}

void stepBackTo(const TextBuffer& t, Cursor& k, Position target) {
    LineLayout layout;
    while (k.position > target) stepBack(t, k, layout);
}

namespace {

void lineUp(const TextBuffer& t, Cursor& k, LineLayout& layout) {
    int16_t c = k.column;
    int16_t r = k.row;
    while (k.row == r && k.position > textStart) stepBack(t, k, layout);
    while (k.column > c && k.position > textStart) stepBack(t, k, layout);
}

}  // namespace

void lineUp(const TextBuffer& t, Cursor& k) {
    LineLayout layout;
    lineUp(t, k, layout);
}

void lineDown(const TextBuffer& t, Cursor& k) {
    int16_t c = k.column;
    int16_t r = k.row;
    while (k.row == r && k.position < t.end) advance(t, k);
    while (k.column < c && k.position < t.end) advance(t, k);
}

void pageUp(const TextBuffer& t, Cursor& k, int16_t rowCount) {
    LineLayout layout;
    for (int i = 0; i < rowCount; ++i) lineUp(t, k, layout);
}

void pageDown(const TextBuffer& t, Cursor& k, int16_t rowCount) {
    while (k.position < t.end && k.row < rowCount) lineDown(t, k);
}

void locate(const TextBuffer& t, Cursor& k, int16_t c, int16_t r, int16_t rowCount) {
    if (r < 0 || r >= rowCount) return;
    LineLayout layout;
    while (k.row > r) stepBack(t, k, layout);
    while (k.row < r && k.position < t.end) advance(t, k);
    while (k.column > c && k.column > 1) stepBack(t, k, layout);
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
    // Bytes typed after a lone lead complete its character, so the redraw
    // starts at the lead to show the pair.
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
