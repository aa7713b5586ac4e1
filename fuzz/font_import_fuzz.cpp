// The readers of other programs' font files on any bytes: BDF, .hex and the
// 94 x 94 layout, as hzfont --import reads them.
//
// Input: one byte choosing the format, then the file.
//
// Properties:
//   - no reader reads outside its input or its glyphs, whatever the bytes;
//   - every glyph read is 8 or 16 wide, an 8-wide one with its right half
//     blank;
//   - a font made of them holds the GB2312 rows whole, and a glyph it placed
//     comes back the same when the font is written as BDF and read again;
//   - a 94 x 94 file made into a font and written out again is the file's
//     own glyphs at every place the font has (rows A8..AF blank).
#include <algorithm>
#include <cstring>

#include "font/exchange_formats.h"
#include "fuzz/fuzz_support.h"

namespace {

void checkGlyphs(const ExchangeGlyphs& glyphs) {
    for (const ExchangeGlyph& g : glyphs) {
        FUZZ_CHECK(g.width == narrowWidth || g.width == glyphColumns, "a glyph of width " + std::to_string(g.width));
        if (g.width == narrowWidth)
            for (int r = 0; r < glyphRows; ++r) FUZZ_CHECK(g.rows[2 * r + 1] == 0, "a narrow glyph with ink on the right");
    }
}

void checkFont(const std::vector<uint8_t>& font) {
    FUZZ_CHECK(font.size() % glyphBytes == 0, "a font of part of a glyph");
    FUZZ_CHECK(font.size() >= size_t{gb2312GlyphCount} * glyphBytes, "a font short of the GB2312 rows");
    FUZZ_CHECK(font.size() <= size_t{codedGlyphCount} * glyphBytes, "a font past FEFE");
}

// The font's glyphs with ink, written as BDF and read again, give the same
// font (the blank ones, left out, come back blank).
void checkRoundTrip(const std::vector<uint8_t>& font) {
    std::vector<bool> inked(font.size() / glyphBytes);
    for (size_t g = 0; g < inked.size(); ++g) inked[g] = hasInk(font.data() + g * glyphBytes);
    ExportNotes notes;
    ExchangeGlyphs glyphs = gatherGlyphs(font, &inked, notes);
    ExchangeGlyphs again;
    std::string err;
    FUZZ_CHECK(readBdf(bdfOf(glyphs, "fuzz"), again, &err), "our own BDF is refused: " + err);
    std::vector<uint8_t> back;
    std::vector<HanziCode> missing;
    FUZZ_CHECK(fontOfGlyphs(again, back, missing, &err), "our own glyphs do not fit: " + err);
    back.resize(std::max(back.size(), font.size()), 0);  // blank user glyphs at the end were left out
    FUZZ_CHECK(back == font, "the font changed on its way through BDF");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in{data, size};
    const uint8_t choice = in.byte() % 3;
    const std::string_view file = in.rest();

    std::vector<uint8_t> font;
    std::vector<HanziCode> missing;
    std::string err;
    if (choice == 2) {
        int unplaced = 0;
        fontOfRaw94(file, font, missing, unplaced);
        checkFont(font);
        std::string raw = raw94Of(font, nullptr);
        FUZZ_CHECK(raw.size() == raw94Size, "a raw94 file of the wrong size");
        for (int lead = firstCell; lead <= lastCell; ++lead)
            for (int trail = firstCell; trail <= lastCell; ++trail) {
                int g = glyphOfCode({static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)});
                size_t at = (static_cast<size_t>(lead - firstCell) * cellsPerRow + (trail - firstCell)) * glyphBytes;
                std::string_view ours(raw.data() + at, glyphBytes);
                if (g >= 0 && static_cast<size_t>(g) < font.size() / glyphBytes) {
                    if (at + glyphBytes <= file.size())
                        FUZZ_CHECK(ours == file.substr(at, glyphBytes), "a glyph moved through raw94");
                } else {
                    FUZZ_CHECK(std::all_of(ours.begin(), ours.end(), [](char b) { return b == 0; }),
                               "ink where the font has no glyph");
                }
            }
        return 0;
    }
    ExchangeGlyphs glyphs;
    bool read = choice == 0 ? readBdf(file, glyphs, &err) : readHex(file, glyphs, &err);
    if (!read) return 0;
    checkGlyphs(glyphs);
    if (!fontOfGlyphs(glyphs, font, missing, &err)) return 0;
    checkFont(font);
    checkRoundTrip(font);
    return 0;
}
