// The text being edited, and the cursors that walk it.
//
// Model: one fixed array whose first byte is an LF sentinel; the text runs
// from textStart to `end`. A byte below 0x80 is a one-byte character (LF ends
// a line); a byte with the high bit set starts a two-byte character whose
// second byte follows, whatever it is. The one exception is a lead byte that
// is the last byte of the text: it stands alone, one column wide.
//
// A Cursor is a position together with the screen column and row at which the
// character there is drawn. The layout rule: a one-byte character takes one
// column, a two-byte one two, LF ends its row where it stands; when the next
// free column is 80 or more the next character starts in column 1 of the next
// row. So a row holds at most 79 one-byte characters, or 40 two-byte ones.
//
// Every operation takes the TextBuffer and the Cursor it works on by
// reference; none draws, none reports an error (a motion at a limit does
// nothing) and none touches anything else: an edit returns where the screen
// must be redrawn from, and its caller records that. No cursor ever passes
// `end`.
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

// The row starts of one logical line, laid out forward once. A walk back
// across many rows of a long line takes each row's columns from the row start
// before it instead of laying the whole line out again at every row: Home at
// the end of a 45055-byte line lays it out once, not 570 times. Good for one
// walk over a text that does not change meanwhile; a fresh one knows nothing.
struct LineLayout {
    Position lineStart = 0;  // the byte after the LF before the line; 0 (the sentinel): nothing laid out
    Position laidOutTo = 0;  // the line is laid out from lineStart up to this place
    int16_t rows = 0;        // row starts held in rowStart
    Position rowStart[rowsOfLongestLine];  // where each row begins, in column 1, in text order
};

inline bool isLeadByte(uint8_t b) { return (b & 0x80) != 0; }

// Whether the text's last byte is a lead byte with no trail byte.
bool endsWithLoneLead(const TextBuffer& t);

// Bytes of the character at p (p before end): 2 for a lead byte with its
// trail byte, else 1.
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

// Moves k, the edit cursor, to screen column c (1-based) of text row r; a row
// off the screen (below 0, or rowCount or more) changes nothing.
void locate(const TextBuffer& t, Cursor& k, int16_t c, int16_t r, int16_t rowCount);

// Inserts n bytes at k and moves k past them. Returns where the redraw
// starts; nothing, and no change, when n is 0 or the text would pass
// textCapacity (an insertion is refused whole).
std::optional<Cursor> insertBytes(TextBuffer& t, Cursor& k, const uint8_t* b, int n);

// Deletes the character at k, which then stands on the character that
// followed. Returns where the redraw starts; nothing at `end`.
std::optional<Cursor> deleteChar(TextBuffer& t, const Cursor& k);
