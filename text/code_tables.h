// The code tables: for every code of the text, the character it is written
// as, and for every character the code it is read as. They are built from
// the tables kept as data (code_table_data.cpp, made by tools/mkcodetables
// from the C library's decoders), so no program calls iconv. Not for callers
// outside text/.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/text_encoding.h"

namespace textDetail {

constexpr int rowCount = lastGb2312Row - firstCell + 1;  // 0xA1..0xF7, the rows of the GB2312 set
static_assert(rowCount == 87, "seven symbol rows, the empty 0xA8..0xAF, 72 hanzi rows");
constexpr int writingRows = lastUserRow - firstCell + 1;  // 0xA1..0xFE, every row a code can be written from

constexpr uint32_t planeSize = 0x10000;  // the characters the reading table holds
constexpr uint32_t lastCharacter = 0x10FFFF;

// What a character beyond ASCII may be: 0x80..0x10FFFF, no surrogate (UTF-8
// holds none). The callers from outside may hand over any number.
constexpr bool isCharacterBeyondAscii(uint32_t c) {
    return c >= 0x80 && c <= lastCharacter && !(c >= 0xD800 && c < 0xE000);
}

// ---- The data, as tools/mkcodetables wrote it ----

// GB18030's two-byte codes: lead 0x81..0xFE, trail 0x40..0x7E or 0x80..0xFE;
// the character of each, 0 for none (a few of row FE lie past the plane).
constexpr int gb18030Leads = 126;
constexpr int gb18030Trails = 190;
extern const uint32_t gb18030TwoByte[gb18030Leads * gb18030Trails];

// GB18030's four-byte codes of the plane, numbered from 0x81308130 (the last
// digit counting fastest), as runs: first number, first character, count.
extern const size_t gb18030FourByteRunCount;
extern const uint32_t gb18030FourByteRuns[];

// The cells of the GB2312 set (the codes CCLIB.16 draws): rows 0xA1..0xF7,
// 94 bits a row in three words, cell 0xA1 the lowest bit of the first.
constexpr int gb2312SetRows = rowCount;
extern const uint32_t gb2312SetCells[gb2312SetRows * 3];

// Big5's codes: lead 0xA1..0xF9, trail 0x40..0x7E or 0xA1..0xFE; 0 for none.
constexpr int big5Leads = 89;
constexpr int big5Trails = 157;
extern const uint16_t big5TwoByte[big5Leads * big5Trails];

// The index of a GB18030 trail byte in a row, -1 for none.
constexpr int gb18030TrailIndex(uint8_t trail) {
    if (trail >= 0x40 && trail <= 0x7E) return trail - 0x40;
    if (trail >= 0x80 && trail <= 0xFE) return trail - 0x41;
    return -1;
}

// The character GB18030 reads a two-byte code as, 0 for none.
inline uint32_t gb18030TwoByteCharacter(uint8_t lead, uint8_t trail) {
    int index = gb18030TrailIndex(trail);
    if (lead < 0x81 || lead == 0xFF || index < 0) return 0;
    return gb18030TwoByte[(lead - 0x81) * gb18030Trails + index];
}

// The number of a four-byte code b1 b2 b3 b4 (b1, b3 in 0x81..0xFE; b2, b4
// digits), counted from 0x81308130; -1 when the bytes are no such code.
constexpr int64_t gb18030FourByteNumber(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
    if (b1 < 0x81 || b1 == 0xFF || b3 < 0x81 || b3 == 0xFF || b2 < 0x30 || b2 > 0x39 || b4 < 0x30 || b4 > 0x39)
        return -1;
    return ((static_cast<int64_t>(b1 - 0x81) * 10 + (b2 - 0x30)) * 126 + (b3 - 0x81)) * 10 + (b4 - 0x30);
}
constexpr int64_t gb18030FirstFarNumber = gb18030FourByteNumber(0x90, 0x30, 0x81, 0x30);  // U+10000
static_assert(gb18030FirstFarNumber == 189000, "the planes past the first start at 90 30 81 30");

// The character GB18030 reads the four-byte code of number n as, 0 for none.
uint32_t gb18030FourByteCharacter(int64_t n);

// True when the code is in the GB2312 set.
inline bool inGb2312Set(uint8_t lead, uint8_t trail) {
    unsigned row = lead - firstCell, cell = trail - firstCell;
    if (row >= static_cast<unsigned>(gb2312SetRows) || cell >= static_cast<unsigned>(cellsPerRow)) return false;
    return gb2312SetCells[row * 3 + cell / 32] >> (cell % 32) & 1;
}

// ---- The tables the converters use ----

// An entry of the reading table: a code as it lies in text (lead in the low
// byte, trail in the high one: never below lowestCode, since both bytes are
// 0x80 or more), or noCode.
constexpr uint16_t noCode = 0;
constexpr uint16_t lowestCode = 0x8080;

constexpr uint16_t packCode(uint8_t lead, uint8_t trail) { return static_cast<uint16_t>(lead | trail << 8); }
static_assert(packCode(0x80, 0x80) == lowestCode && lowestCode > noCode, "noCode lies below every code");

// Built once, at the first conversion of a character beyond ASCII. Nothing
// of the GB2312 set lies past U+FFFF.
struct CodeTables {
    // Writing: for each code of rows 0xA1..0xFE, the character it is written
    // as (0: none) and its UTF-8 bytes, the first lowest; rows 0xA9..0xAF
    // hold the symbols they show, rows 0xF8..0xFE the user glyphs.
    uint32_t character[writingRows][cellsPerRow];
    uint32_t utf8[writingRows][cellsPerRow];
    uint16_t code[planeSize];  // reading: packCode or noCode

    CodeTables();
};

// The tables, built at the first call and never destroyed: a program may
// still write a text while it ends (the editor's rescue on a signal), after
// static objects are gone.
CodeTables& tables();

// The reading-table entry of a character beyond ASCII.
inline uint16_t entryOf(const CodeTables& t, uint32_t c) { return c < planeSize ? t.code[c] : noCode; }

// The packed UTF-8 of a code, 0 when it has no character; `c` its character.
uint32_t writingOf(const CodeTables& t, uint8_t lead, uint8_t trail, uint32_t* c);

// True when the entry is a code that writes back as `c`.
bool comesBack(const CodeTables& t, uint16_t entry, uint32_t c);

}  // namespace textDetail
