// The text being edited and the cursors that walk it. One fixed array, its
// first byte an LF sentinel, the text from textStart to `end`. A high byte
// starts a two-byte character whatever follows, except as the text's last
// byte, where it stands alone, one column wide.
// A Cursor is a position with the screen column and row of its character: one
// or two columns per character, LF ends its row, and a character starts a new
// row once the next free column is 80 or more (79 one-byte or 40 two-byte per
// row). Nothing here draws or reports: a motion at a limit does nothing, an
// edit returns where the redraw starts, and no cursor passes `end`.
#pragma once

#include <cstdint>
#include <optional>

#include "editor/editor_limits.h"

using Position = uint16_t;  // index into TextBuffer::bytes

constexpr Position textStart = 1;   // first text byte; bytes[0] is the sentinel
constexpr uint8_t lineFeed = 0x0A;

struct TextBuffer {
    uint8_t bytes[textBufferSize];  // bytes[0] the LF sentinel, the text from textStart
    Position end;                   // one past the last text byte
};

struct Cursor {
    int16_t column;     // 1-based screen column of the character's first cell
    int16_t row;        // screen text row, 0 the top one; may stray off screen until the scroll check
    Position position;  // first byte of the character under the cursor, or `end`
};

// A row that wraps holds at least 79 bytes (79 one-byte characters, or pairs
// filling 79 or 80 columns), so a line without LF has at most this many rows.
constexpr int rowsOfLongestLine = textCapacity / (screenColumns - 1) + 1;

// The row starts of one logical line, laid out once, so a long walk back does
// not lay the line out again per row (Home at the end of a 45055-byte line:
// once, not 570 times). Valid for one walk over an unchanged text.
struct LineLayout {
    Position lineStart = 0;  // the byte after the LF before the line; 0 (the sentinel): nothing laid out
    Position laidOutTo = 0;  // the line is laid out from lineStart up to this place
    int16_t rows = 0;        // row starts held in rowStart
    Position rowStart[rowsOfLongestLine];  // where each row begins, in column 1, in text order
};

inline bool isLeadByte(uint8_t b) { return (b & 0x80) != 0; }

bool endsWithLoneLead(const TextBuffer& t);

// 1 or 2; p must be before end.
int charLength(const TextBuffer& t, Position p);

void advance(const TextBuffer& t, Cursor& k);   // forward over one character
void stepBack(const TextBuffer& t, Cursor& k);  // back over one character
// The same, for a walk of many steps back: `layout` keeps the line it laid out.
void stepBack(const TextBuffer& t, Cursor& k, LineLayout& layout);

void advanceTo(const TextBuffer& t, Cursor& k, Position target);   // forward while before target
void stepBackTo(const TextBuffer& t, Cursor& k, Position target);  // back while after target

void lineUp(const TextBuffer& t, Cursor& k);    // to the previous screen row, keeping the column where it can
void lineDown(const TextBuffer& t, Cursor& k);  // to the next screen row, keeping the column where it can
void pageUp(const TextBuffer& t, Cursor& k, int16_t rowCount);    // lineUp rowCount times
void pageDown(const TextBuffer& t, Cursor& k, int16_t rowCount);  // lineDown until the row below the screen

// A row off the screen (below 0, or rowCount or more) changes nothing.
void locate(const TextBuffer& t, Cursor& k, int16_t c, int16_t r, int16_t rowCount);

// Moves k past the n bytes. Returns where the redraw starts, or nothing and
// no change when n is 0 or the text would pass textCapacity.
std::optional<Cursor> insertBytes(TextBuffer& t, Cursor& k, const uint8_t* b, int n);

// Returns where the redraw starts; nothing at `end`.
std::optional<Cursor> deleteChar(TextBuffer& t, const Cursor& k);
