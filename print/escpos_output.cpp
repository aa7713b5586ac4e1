// hzescpos's output: each line of text as one ESC/POS raster image (GS v 0)
// as wide as the roll's printable width, every dot of the fonts printed as
// N x N dots, then a short feed between lines. `lineWidth` counts ASCII
// cells: 1 for an ASCII character, 2 for a Chinese one, each 8 N dots wide.
//
// The width (-w) and the scale (-x) are this module's own options; they fix
// how many cells a line holds, which is both the default `maxcol` and its
// limit. A Chinese character that would pass the roll's edge starts the next
// line instead, since the printer has nowhere to put its right half.
//
// The line is kept by byte columns of the font's grid, each column its 16
// rows, so that a character is one copy (as hzpcl keeps it); the rows are
// made, scaled, straight into the output when the line is written. Raster
// data is counted, so no byte of it needs to be changed for the printer.
#include <cassert>

#include "font/ascii_font.h"
#include "print/output_modules.h"

namespace {

// The widths a roll prints, in dots: 58 mm and 80 mm at 203 dpi, 80 mm at 180 dpi.
constexpr int16_t rollWidths[] = {384, 576, 512};
constexpr int widestRoll = 576;
constexpr int16_t defaultWidth = 384;
constexpr int16_t defaultScale = 2;
constexpr int16_t largestScale = 4;
constexpr int lineRows = 16;
constexpr int cellDots = 8;  // an ASCII cell, and one byte of a raster row, at scale 1
constexpr int asciiWidth = 1;
constexpr int hanziWidth = 2;
constexpr int lineSpacingRows = 4;  // font rows of paper between lines, N dots each
constexpr int endFeedLines = 3;     // empty lines fed before the cut
constexpr int columnsHeld = widestRoll / cellDots;
static_assert(lineRows == glyphRows && lineRows == 2 * asciiFontRows);
// ESC J takes one byte: the longest feed, three empty lines at the largest
// scale, must fit it.
static_assert(endFeedLines * (lineRows + lineSpacingRows) * largestScale <= 255);

constexpr size_t rasterHeaderSize = sizeof escposRasterImage - 1 + 5;  // GS v 0, m, xL xH yL yH
constexpr size_t feedSize = sizeof escposFeedDots - 1 + 1;
// A row's last character is written as 4 bytes however many it takes.
constexpr size_t rowOverrun = 4 - 1;
constexpr size_t maxLineBytes =
    rasterHeaderSize + static_cast<size_t>(lineRows * largestScale * widestRoll / cellDots) + rowOverrun + feedSize;

// This run's roll and scale, from -w and -x.
struct Layout {
    int16_t dots;   // printable width
    int16_t scale;  // printed dots across and down for each dot of the fonts
    int rowBytes() const { return dots / cellDots; }
    int columns() const { return dots / (cellDots * scale); }  // ASCII cells a line holds
};

Layout layout = {defaultWidth, defaultScale};

struct LineImage {
    // columns[x][r]: row r of the font's dots 8x to 8x + 7, the leftmost in bit 7.
    uint8_t columns[columnsHeld][lineRows];
};

LineImage image;

// Each byte of the font's dots as the `scale` bytes it prints as, first
// byte first, made once a run.
uint8_t scaledBytes[256][4];

void scaleBytes(int scale) {
    for (int b = 0; b < 256; ++b) {
        uint32_t wide = 0;  // 8 x scale dots, the leftmost highest
        for (int k = 7; k >= 0; --k)
            for (int i = 0; i < scale; ++i) wide = wide << 1 | ((b >> k) & 1);
        for (int i = 0; i < 4; ++i)
            scaledBytes[b][i] = i < scale ? static_cast<uint8_t>(wide >> (8 * (scale - 1 - i))) : 0;
    }
}

const AsciiColumns asciiColumns(false);

void resetLayout() { layout = {defaultWidth, defaultScale}; }

void takeOption(char letter, int16_t value) {
    if (letter == 'w') layout.dots = value;
    if (letter == 'x') layout.scale = value;
}

bool settleLayout(int16_t& maxcolDefault, int16_t& maxcolLimit) {
    bool knownWidth = false;
    for (int16_t w : rollWidths) knownWidth = knownWidth || w == layout.dots;
    if (!knownWidth || layout.scale < 1 || layout.scale > largestScale) return false;
    maxcolDefault = maxcolLimit = static_cast<int16_t>(layout.columns());
    return true;
}

const ModuleOptions escposOptions = {
    resetLayout,
    takeOption,
    settleLayout,
    "-w#\t: printable width in dots, 384, 576 or 512 (384)\n"
    "-x#\t: each dot of the fonts printed # x #, 1 to 4 (2)\n",
};

int addAscii([[maybe_unused]] PrintRun& run, int lineWidth, uint8_t c) {
    const int x = lineWidth;
    assert(x >= 0 && x + asciiWidth <= layout.columns());
    std::memcpy(image.columns[x], asciiColumns.columns[c], lineRows);
    return x + asciiWidth;
}

void flushLine(PrintRun& run, int lineWidth);

int addGlyph(PrintRun& run, int lineWidth, GlyphIndex index) {
    int x = lineWidth;
    if (x + hanziWidth > layout.columns()) {
        flushLine(run, x);
        x = 0;
    }
    std::memcpy(image.columns[x], runGlyph(run, index), 2 * lineRows);
    return x + hanziWidth;
}

uint8_t* putFeed(uint8_t* at, int dots) {
    at = putBytes(at, escposFeedDots, sizeof escposFeedDots - 1);
    *at++ = static_cast<uint8_t>(dots);
    return at;
}

void flushLine(PrintRun& run, int lineWidth) {
    const int n = lineWidth, scale = layout.scale;
    assert(n >= 0 && n <= layout.columns());
    const size_t rowBytes = static_cast<size_t>(layout.rowBytes());
    const int rows = lineRows * scale;
    const uint8_t header[] = {escposRasterNormal, static_cast<uint8_t>(rowBytes % 256),
                              static_cast<uint8_t>(rowBytes / 256), static_cast<uint8_t>(rows % 256),
                              static_cast<uint8_t>(rows / 256)};
    static_assert(sizeof escposRasterImage - 1 + sizeof header == rasterHeaderSize);

    uint8_t* at = outputSpace(run.output, maxLineBytes);
    at = putBytes(at, escposRasterImage, sizeof escposRasterImage - 1);
    at = putBytes(at, header, sizeof header);
    const size_t filled = static_cast<size_t>(n * scale);
    for (int r = 0; r < lineRows; ++r) {
        uint8_t* row = at + static_cast<size_t>(r * scale) * rowBytes;
        // Each byte's dots written 4 bytes at a time, `scale` of them kept:
        // the rest is covered by the next byte, the blank end of the row or
        // the rows that follow.
        uint8_t* p = row;
        for (int x = 0; x < n; ++x, p += scale) std::memcpy(p, scaledBytes[image.columns[x][r]], 4);
        std::memset(row + filled, 0, rowBytes - filled);
        for (int k = 1; k < scale; ++k) std::memcpy(row + static_cast<size_t>(k) * rowBytes, row, rowBytes);
    }
    at += static_cast<size_t>(rows) * rowBytes;
    at = putFeed(at, lineSpacingRows * scale);
    endOutput(run.output, at);
}

// The lines, then the paper fed past the tear-off and cut.
void printText(PrintRun& run) {
    scaleBytes(layout.scale);
    printLines<addAscii, addGlyph, flushLine>(run);
    uint8_t* at = outputSpace(run.output, feedSize + sizeof escposPartialCut);
    at = putFeed(at, endFeedLines * (lineRows + lineSpacingRows) * layout.scale);
    at = putBytes(at, escposPartialCut, sizeof escposPartialCut - 1);
    *at++ = 0;  // no feed beyond the cutter
    endOutput(run.output, at);
}

}  // namespace

const OutputModule escposOutput = {
    {"PRN", defaultFontName, static_cast<int16_t>(defaultWidth / (cellDots * defaultScale)), 9999},
    static_cast<int16_t>(defaultWidth / (cellDots * defaultScale)),
    // Initialize: the printer's own settings back, nothing left of a print before.
    std::string_view(escposInitialize, sizeof escposInitialize - 1),
    std::string_view(),
    splitGlyphsIntoColumns,
    printText,
    false,
    &escposOptions,
};
