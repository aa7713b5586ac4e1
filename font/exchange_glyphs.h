// Glyphs on their way to and from other programs' font files.
//
// Model. The other programs' formats (BDF, PSF2, .hex, C arrays) name a
// glyph by its Unicode character; the suite's font by its place, in GB2312
// code order: rows A1..A7 (glyphs 0..657), then B0..F7 (658..7425), then the
// user glyphs of rows F8..FE. An ExchangeGlyph is one glyph with its
// character and width; a list of them sorted by character is what every
// writer takes and every reader of those formats gives. The characters come
// from the code tables of text/, so export and import agree with the rest of
// the suite on what a code means.
//
// Export: gatherGlyphs, over all of a font or the glyphs that
// glyphsUsedByText marks, with printable ASCII from the 8 x 8 font first.
// Import: a reader gives the list; fontOfGlyphs puts each glyph at its code.
//
// Error policy: nothing here prints or touches a file; what was left out or
// not found comes back for the caller to report.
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

// The code at glyph place g, 0 <= g < codedGlyphCount.
HanziCode codeAtGlyph(int g);

// The place of a code's own glyph, -1 for a code that has none (rows
// A8..AF, bytes outside A1..FE).
int glyphOfCode(HanziCode code);

// The printable ASCII that every export carries, from the 8 x 8 font.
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

// ASCII character c in its 8 x 16 cell as the suite draws it: the 8 x 8
// shape in the lower 8 rows.
ExchangeGlyph asciiGlyph(uint32_t c);

// The glyphs of a text: marks, for each glyph place, whether the text
// (`bytes`, read in `mode` as every program reads a text) draws that glyph.
// `outsideFont` counts the characters the font cannot draw (beyond GB2312).
// False in UTF-8 mode for a text that is not UTF-8 (errno EILSEQ).
bool glyphsUsedByText(std::string_view bytes, EncodingMode mode, std::vector<bool>& used, uint64_t& outsideFont);

struct ExportNotes {
    std::vector<HanziCode> withoutCharacter;  // codes with ink whose code GB2312 leaves empty
    int pastLastCode = 0;                     // glyphs with ink past FEFE, which no code names
};

// The glyphs of the font `font` (its bytes, glyph i at 32i) for export,
// sorted by character: printable ASCII, then every glyph with a character, or
// only those `used` marks when it is given. Glyphs that have no character are
// left out; those with ink are noted.
ExchangeGlyphs gatherGlyphs(const std::vector<uint8_t>& font, const std::vector<bool>* used, ExportNotes& notes);

// A font of the suite from imported glyphs: each character of the GB2312
// set, and each user glyph, at its code's place (an 8-wide glyph centred, as
// CCLIB.16 has it). The font holds the GB2312 rows and the user glyphs up to
// the last one given. `missing` receives the GB2312 codes that found no
// glyph, in code order; they stay blank. False with `err` set when a glyph
// to be placed does not fit the 16 x 16 cell.
bool fontOfGlyphs(const ExchangeGlyphs& glyphs, std::vector<uint8_t>& font, std::vector<HanziCode>& missing,
                  std::string* err);

// Adds to `missing` the GB2312 codes whose places `placed` does not mark, in
// code order.
void missingCodes(const std::vector<bool>& placed, std::vector<HanziCode>& missing);

// True when any of the glyph's 32 bytes is not zero.
bool hasInk(const uint8_t* glyph);

// "B0A1": the name a message gives a code.
std::string codeName(HanziCode code);
