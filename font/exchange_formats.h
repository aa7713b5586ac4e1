// Other programs' font files, written and read: BDF 2.1, PSF2, Unifont .hex, C
// arrays and the flat 94 x 94 layout. Glyphs go bit for bit; single-width
// formats (PSF2, C) put ASCII in the left half. Readers fail with line and
// reason in `err`; nothing here prints or touches a file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "font/exchange_glyphs.h"

enum class ExchangeFormat : uint8_t { bdf, psf, hex, c, raw94 };

bool exchangeFormatNamed(std::string_view name, ExchangeFormat& format);

// Ascent 14, descent 2; `family` goes in the XLFD.
std::string bdfOf(const ExchangeGlyphs& glyphs, std::string_view family);

std::string psfOf(const ExchangeGlyphs& glyphs);

std::string hexOf(const ExchangeGlyphs& glyphs);

// `from` names the font in the file's opening comment.
std::string cSourceOf(const ExchangeGlyphs& glyphs, std::string_view from);

// Rows A8..AF are blank, as are places `used` does not mark.
constexpr size_t raw94Size = size_t{cellsPerRow} * cellsPerRow * glyphBytes;
std::string raw94Of(const std::vector<uint8_t>& font, const std::vector<bool>* used);

// Registry ISO10646 or none; unencoded glyphs are skipped.
bool readBdf(std::string_view text, ExchangeGlyphs& glyphs, std::string* err);

// A glyph neither 8 nor 16 wide is kept as unplaceable.
bool readHex(std::string_view text, ExchangeGlyphs& glyphs, std::string* err);

// User rows are kept up to the last inked glyph. `missing` gets codes a short
// file does not reach; `unplaced` counts inked glyphs in rows A8..AF.
void fontOfRaw94(std::string_view bytes, std::vector<uint8_t>& font, std::vector<HanziCode>& missing, int& unplaced);
