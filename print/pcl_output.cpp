// hzpcl's output: each text line as 16 PCL raster rows at 100 dpi after 8
// empty rows, 8 dots per byte (leftmost in bit 7) behind 6 zero margin bytes.
// `lineWidth` counts bytes. The line is kept by byte columns (print/pcl_rows.h),
// so a character is one copy. Every row byte comes from a glyph, an ASCII
// shape or zero, so byte 26, which the printer must not get, is replaced once
// in those copies.
#include <cassert>

#include "font/ascii_font.h"
#include "print/output_modules.h"
#include "print/pcl_rows.h"

namespace {

constexpr int asciiWidth = 1;
constexpr int hanziWidth = 2;
constexpr int spacingRows = 8;

// A line ends once lineWidth reaches maxcol, and may pass it by one byte.
constexpr int widestLine(int maxcol) { return maxcol - 1 + hanziWidth; }
constexpr int16_t maxcolLimit = 149;
static_assert(widestLine(maxcolLimit) <= pclImageBytes && widestLine(maxcolLimit + 1) > pclImageBytes);

constexpr size_t emptyRowSize = sizeof pclEmptyRow - 1;
constexpr size_t rowHeaderMax = sizeof PclRowHeader::text - 1;
static_assert(widestLine(maxcolLimit) + pclMarginBytes <= pclRowBytesMax);

// The 8 empty rows above a line, as one copy.
constexpr auto spacing = [] {
    struct {
        char text[spacingRows * emptyRowSize];
    } s{};
    for (size_t i = 0; i < sizeof s.text; ++i) s.text[i] = pclEmptyRow[i % emptyRowSize];
    return s;
}();

constexpr size_t maxLineBytes = 1 + sizeof spacing.text +
                                pclLineRows * (rowHeaderMax + pclMarginBytes + pclImageBytes) + pclRowsOverrun;

PclLineImage image;

const AsciiColumns asciiColumns(true);

void prepareGlyphs(FontCopy& glyphs) {
    splitGlyphsIntoColumns(glyphs);
    replaceCtrlZ(glyphs.bytes, static_cast<size_t>(glyphsHeld(glyphs)) * glyphBytes);
}

int addAscii([[maybe_unused]] PrintRun& run, int lineWidth, uint8_t c) {
    const int x = lineWidth;
    assert(x >= 0 && x + asciiWidth <= pclImageBytes);
    std::memcpy(image.columns[x], asciiColumns.columns[c], pclLineRows);
    return x + asciiWidth;
}

int addGlyph(PrintRun& run, int lineWidth, GlyphIndex index) {
    const int x = lineWidth;
    assert(x >= 0 && x + hanziWidth <= pclImageBytes);
    std::memcpy(image.columns[x], runGlyph(run, index), 2 * pclLineRows);
    return x + hanziWidth;
}

void flushLine(PrintRun& run, int lineWidth) {
    uint8_t* at = outputSpace(run.output, maxLineBytes);
    at = turnPageIfFull(run, at);
    at = putBytes(at, spacing.text, sizeof spacing.text);
    endOutput(run.output, putPclRows(at, image, lineWidth));
}

}  // namespace

const OutputModule pclOutput = {
    {"PRN", defaultFontName, 80, 36},
    maxcolLimit,
    // 100 dots per inch; raster graphics from the left edge of the page.
    pclPrologue.view(),
    // End raster graphics; reset, which ejects the last page.
    pclEndRasterAndReset.view(),
    prepareGlyphs,
    printLines<addAscii, addGlyph, flushLine>,
    false,
};
