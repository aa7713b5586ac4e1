// hztext's output: each line of text as 16 lines of characters, one a pixel,
// byte 178 (the dark shade of code page 437) for ink and a space for
// background. The leftmost pixel column of a line is not written, so a line
// `lineWidth` columns wide prints as rows of lineWidth - 1 characters.
// `lineWidth` counts pixel columns.
//
// The line is kept as bits, one byte for each 8 columns of a pixel row, and
// turned into characters only as it is written, straight into the output.
#include <cassert>

#include "font/ascii_font.h"
#include "print/output_modules.h"

namespace {

constexpr int rowColumns = 81;  // characters a row of the LineImage holds
constexpr int lineRows = 16;
constexpr int cellColumns = 8;  // pixel columns of one byte of bits
constexpr int lineCells = (rowColumns + cellColumns - 1) / cellColumns;
constexpr int asciiWidth = 8;
constexpr int hanziWidth = 16;
constexpr uint8_t ink = 178;
constexpr uint8_t background = ' ';
static_assert(asciiWidth == cellColumns && hanziWidth == 2 * cellColumns && 2 * asciiFontRows == lineRows);

constexpr int widestLine(int maxcol) { return (maxcol - 1) / asciiWidth * asciiWidth + hanziWidth; }
constexpr int16_t maxcolLimit = 72;
static_assert(widestLine(maxcolLimit) <= rowColumns && widestLine(maxcolLimit + 1) > rowColumns);

constexpr size_t maxLineBytes = 2 + lineRows * (rowColumns + 2);

// The line's pixels by cells of 8 columns, each cell its 16 rows of 8 bits
// (the leftmost pixel in bit 7), so that a character is one copy: an ASCII
// cell 16 bytes, a Chinese character, two cells side by side, 32.
struct LineImage {
    uint8_t cells[lineCells][lineRows];  // cells[k][r]: row r of columns 8k to 8k + 7
};

LineImage image;

// The 8 characters of every byte of pixels, made once.
struct PixelText {
    uint8_t text[256][8];
    PixelText() {
        for (int b = 0; b < 256; ++b)
            for (int k = 0; k < 8; ++k) text[b][k] = (b >> (7 - k)) & 1 ? ink : background;
    }
};

const PixelText pixelText;

// Every ASCII character as a cell of 16 rows.
const AsciiColumns asciiCells(false);

int addAscii([[maybe_unused]] PrintRun& run, int lineWidth, uint8_t c) {
    const int x = lineWidth;
    assert(x >= 0 && x + asciiWidth <= rowColumns && x % cellColumns == 0);
    std::memcpy(image.cells[x / cellColumns], asciiCells.columns[c], lineRows);
    return x + asciiWidth;
}

int addGlyph(PrintRun& run, int lineWidth, GlyphIndex index) {
    const int x = lineWidth;
    assert(x >= 0 && x + hanziWidth <= rowColumns && x % cellColumns == 0);
    std::memcpy(image.cells[x / cellColumns], runGlyph(run, index), 2 * lineRows);
    return x + hanziWidth;
}

void flushLine(PrintRun& run, int lineWidth) {
    const int cells = lineWidth / cellColumns;
    uint8_t* at = outputSpace(run.output, maxLineBytes);
    at = turnPageIfFull(run, at);
    *at++ = '\n';  // a bare line feed: an empty text line above the rows
    for (int r = 0; r < lineRows; ++r) {
        // Column 0 of the line is never written.
        if (cells > 0) at = putBytes(at, pixelText.text[image.cells[0][r]] + 1, cellColumns - 1);
        for (int k = 1; k < cells; ++k) at = putBytes(at, pixelText.text[image.cells[k][r]], cellColumns);
        at = putText(at, "\r\n");
    }
    endOutput(run.output, at);
}

}  // namespace

const OutputModule textOutput = {
    {"CON", defaultFontName, 70, 9999},
    maxcolLimit,
    std::string_view("\r\n"),
    std::string_view("\r\n"),
    splitGlyphsIntoColumns,
    printLines<addAscii, addGlyph, flushLine>,
};
