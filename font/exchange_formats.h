// The font files of other programs, written and read: BDF 2.1, PSF2, the
// .hex form of Unifont, C arrays, and the flat 94 x 94 layout.
//
// The writers take glyphs sorted by character (exchange_glyphs.h) and give
// the whole file's bytes; the readers take a whole file and give glyphs.
// raw94 is by code, not by character, and works on the font's bytes.
//
// Every format carries each glyph bit for bit: a 16-wide glyph as its 16 x 16
// pixels, an ASCII glyph as its 8 x 16 cell (where a format has one width
// only, PSF2 and the C arrays, in the left half of a 16-wide cell).
//
// Error policy: a reader returns false with the line and the reason in
// `err`; nothing here prints or touches a file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "font/exchange_glyphs.h"

enum class ExchangeFormat : uint8_t { bdf, psf, hex, c, raw94 };

// The format a command line names ("bdf", "psf", "hex", "c", "raw94");
// false for any other name.
bool exchangeFormatNamed(std::string_view name, ExchangeFormat& format);

// BDF 2.1, Unicode encodings (ISO10646-1), one 16-pixel cell: ascent 14,
// descent 2. `family` names the font in its XLFD (the font file's name).
std::string bdfOf(const ExchangeGlyphs& glyphs, std::string_view family);

// PSF2 with a Unicode table, 16 x 16 glyphs.
std::string psfOf(const ExchangeGlyphs& glyphs);

// Unifont's .hex: "XXXX:" and 32 (8-wide) or 64 (16-wide) hex digits a line.
std::string hexOf(const ExchangeGlyphs& glyphs);

// C99: `glyphs[N][32]`, the sorted `codePoints[N]`, and the lookup
// `const uint8_t *hz_glyph(uint32_t code_point)`. `from` names the font in
// its opening comment.
std::string cSourceOf(const ExchangeGlyphs& glyphs, std::string_view from);

// 94 x 94 codes from A1A1, 32 bytes each (282752 bytes); rows A8..AF blank,
// as are the places `used`, when given, does not mark.
constexpr size_t raw94Size = size_t{cellsPerRow} * cellsPerRow * glyphBytes;
std::string raw94Of(const std::vector<uint8_t>& font, const std::vector<bool>* used);

// Glyphs of a BDF font with Unicode encodings (CHARSET_REGISTRY ISO10646,
// or none). Unencoded glyphs are skipped.
bool readBdf(std::string_view text, ExchangeGlyphs& glyphs, std::string* err);

// Glyphs of a .hex file. A glyph of another width than 8 or 16 is kept as
// one that cannot be placed.
bool readHex(std::string_view text, ExchangeGlyphs& glyphs, std::string* err);

// A font of the suite from the 94 x 94 layout: rows A1..A7 and B0..F7, and
// the user rows F8..FE up to the last glyph with ink. `missing` receives
// the GB2312 codes a file cut short does not reach; `unplaced` counts the
// glyphs with ink in rows A8..AF, which the font has no place for.
void fontOfRaw94(std::string_view bytes, std::vector<uint8_t>& font, std::vector<HanziCode>& missing, int& unplaced);
