// Glyphs on their way to and from other programs' font files. Those formats
// name a glyph by Unicode character, ours by GB2312 place: A1..A7 (0..657),
// B0..F7 (658..7425), then user rows F8..FE. Every writer takes, and every
// reader gives, a list sorted by character; the characters come from text/'s
// code tables so all programs agree. Nothing here prints or touches a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "font/font_file.h"
#include "text/text_encoding.h"

constexpr int symbolRowCount = 7;                                // rows A1..A7
constexpr uint8_t firstHanziRow = 0xB0;
constexpr int firstHanziGlyph = symbolRowCount * cellsPerRow;    // 658, code B0A1
constexpr int gb2312GlyphCount = 7426;                           // through F7FE, the size of CCLIB.16
constexpr int codedGlyphCount = gb2312GlyphCount + (lastUserRow - firstUserRow + 1) * cellsPerRow;  // through FEFE
static_assert(gb2312GlyphCount == firstHanziGlyph + (lastGb2312Row - firstHanziRow + 1) * cellsPerRow,
              "the symbol rows, then the hanzi rows");
static_assert(codedGlyphCount == 8084, "the user rows follow the hanzi rows");

HanziCode codeAtGlyph(int g);

// -1 for rows A8..AF and bytes outside A1..FE.
int glyphOfCode(HanziCode code);

constexpr uint32_t firstExportedAscii = 0x20;
constexpr uint32_t lastExportedAscii = 0x7E;
constexpr int narrowWidth = 8;  // pixels of an ASCII cell

struct ExchangeGlyph {
    uint32_t character;            // its Unicode code point
    uint8_t width;                 // narrowWidth or glyphColumns
    bool outside;                  // read with ink outside the 16 x 16 cell: cannot be placed
    uint8_t rows[glyphBytes];      // as in the font file; a narrow glyph fills only each row's left byte
};

using ExchangeGlyphs = std::vector<ExchangeGlyph>;

// The 8 x 8 shape in the lower 8 rows, as the suite draws it.
ExchangeGlyph asciiGlyph(uint32_t c);

// Marks the glyph places the text draws, read as every program reads a text.
// `outsideFont` counts characters beyond GB2312. False (EILSEQ) for bad UTF-8.
bool glyphsUsedByText(std::string_view bytes, EncodingMode mode, std::vector<bool>& used, uint64_t& outsideFont);

struct ExportNotes {
    std::vector<HanziCode> withoutCharacter;  // codes with ink whose code GB2312 leaves empty
    int pastLastCode = 0;                     // glyphs with ink past FEFE, which no code names
};

// Sorted by character, ASCII first. Glyphs with no character are left out; those
// with ink are noted.
ExchangeGlyphs gatherGlyphs(const std::vector<uint8_t>& font, const std::vector<bool>* used, ExportNotes& notes);

// Places each glyph at its code (8-wide centred, as in CCLIB.16). `missing` gets
// the GB2312 codes left blank. False with `err` when a glyph overflows 16 x 16.
bool fontOfGlyphs(const ExchangeGlyphs& glyphs, std::vector<uint8_t>& font, std::vector<HanziCode>& missing,
                  std::string* err);

void missingCodes(const std::vector<bool>& placed, std::vector<HanziCode>& missing);

bool hasInk(const uint8_t* glyph);

std::string codeName(HanziCode code);
