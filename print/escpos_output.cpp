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
// The line is kept row by row, already scaled across, each character put
// in as 16 copies of its scaled rows (ASCII cells and the glyphs used last
// are scaled once); a row goes out `scale` times when the line is written.
// Raster data is counted, so no byte of it needs to be changed for the
// printer.
#include <cassert>
#include <climits>
#include <cstdint>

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
static_assert(lineRows == glyphRows && lineRows == 2 * asciiFontRows);
// ESC J takes one byte: the longest feed, three empty lines at the largest
// scale, must fit it.
static_assert(endFeedLines * (lineRows + lineSpacingRows) * largestScale <= 255);

constexpr size_t rasterHeaderSize = sizeof escposRasterImage - 1 + 5;  // GS v 0, m, xL xH yL yH
constexpr size_t feedSize = sizeof escposFeedDots - 1 + 1;
constexpr size_t maxLineBytes =
    rasterHeaderSize + static_cast<size_t>(lineRows * largestScale * widestRoll / cellDots) + feedSize;

// This run's roll and scale, from -w and -x.
struct Layout {
    int16_t dots;   // printable width
    int16_t scale;  // printed dots across and down for each dot of the fonts
    int columns() const { return dots / (cellDots * scale); }  // ASCII cells a line holds
};

Layout layout = {defaultWidth, defaultScale};

// A character's row is written as 8 bytes whatever its width (at most 2 x 4
// bytes), its unused bytes zero: the next character covers them, or they
// stay blank past the line's end.
constexpr size_t rowPiece = 8;
constexpr size_t imageRowBytes = widestRoll / cellDots + rowPiece;

struct LineImage {
    // rows[r]: row r of the font's grid as it prints across, `scale` bytes
    // for each 8 dots; zero past the line, so a row goes out whole.
    uint8_t rows[lineRows][imageRowBytes];
};

LineImage image;

// Each byte of the font's dots as the `scale` bytes it prints as, first
// byte first, then zeros; made once a run.
uint8_t scaledBytes[256][4];

// Every ASCII cell's 16 rows, scaled, made once a run.
uint8_t scaledAscii[asciiFontCharacters][lineRows][rowPiece];

// The last glyphs drawn, scaled: a text uses few characters often, and a
// glyph from here costs 16 copies instead of 32 look-ups.
constexpr int cacheSlots = 512;
struct GlyphCache {
    int32_t index[cacheSlots];                   // the glyph each slot holds; none at first
    uint8_t rows[cacheSlots][lineRows][rowPiece];  // its rows, scaled, both halves
};
GlyphCache cache;
constexpr int32_t noGlyph = INT32_MIN;  // no GlyphIndex is this
static_assert((cacheSlots & (cacheSlots - 1)) == 0);

void prepareScaling(int scale) {
    for (int b = 0; b < 256; ++b) {
        uint32_t wide = 0;  // 8 x scale dots, the leftmost highest
        for (int k = 7; k >= 0; --k)
            for (int i = 0; i < scale; ++i) wide = wide << 1 | ((b >> k) & 1);
        for (int i = 0; i < 4; ++i)
            scaledBytes[b][i] = i < scale ? static_cast<uint8_t>(wide >> (8 * (scale - 1 - i))) : 0;
    }
    std::memset(scaledAscii, 0, sizeof scaledAscii);
    for (int c = 0; c < asciiFontCharacters; ++c)
        for (int r = 0; r < asciiFontRows; ++r)
            std::memcpy(scaledAscii[c][lineRows - asciiFontRows + r], scaledBytes[asciiFont[asciiFontRows * c + r]], 4);
    for (int32_t& i : cache.index) i = noGlyph;
}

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

// The glyphs stay as the font has them, row by row: each is scaled when it
// is first drawn.
void keepGlyphRows(FontCopy&) {}

uint8_t* putFeed(uint8_t* at, int dots) {
    at = putBytes(at, escposFeedDots, sizeof escposFeedDots - 1);
    *at++ = static_cast<uint8_t>(dots);
    return at;
}

// The module's operations for one roll width and scale, so that every
// length in them is known to the compiler.
template <int dots, int scale>
struct Roll {
    static constexpr int rowBytes = dots / cellDots;
    static constexpr int columns = dots / (cellDots * scale);
    static constexpr int rows = lineRows * scale;
    static_assert(columns * scale <= rowBytes && rowBytes + rowPiece <= imageRowBytes);

    static int addAscii([[maybe_unused]] PrintRun& run, int lineWidth, uint8_t c) {
        const int x = lineWidth;
        assert(x >= 0 && x + asciiWidth <= columns);
        for (int r = 0; r < lineRows; ++r) std::memcpy(image.rows[r] + x * scale, scaledAscii[c][r], rowPiece);
        return x + asciiWidth;
    }

    static int addGlyph(PrintRun& run, int lineWidth, GlyphIndex index) {
        int x = lineWidth;
        if (x + hanziWidth > columns) {
            flushLine(run, x);
            x = 0;
        }
        const int slot = index & (cacheSlots - 1);
        if (cache.index[slot] != index) {
            const uint8_t* glyph = runGlyph(run, index);
            std::memset(cache.rows[slot], 0, sizeof cache.rows[slot]);
            for (int r = 0; r < lineRows; ++r) {
                std::memcpy(cache.rows[slot][r], scaledBytes[glyph[2 * r]], 4);
                std::memcpy(cache.rows[slot][r] + scale, scaledBytes[glyph[2 * r + 1]], 4);
            }
            cache.index[slot] = index;
        }
        for (int r = 0; r < lineRows; ++r) std::memcpy(image.rows[r] + x * scale, cache.rows[slot][r], rowPiece);
        return x + hanziWidth;
    }

    static void flushLine(PrintRun& run, [[maybe_unused]] int lineWidth) {
        assert(lineWidth >= 0 && lineWidth <= columns);
        static constexpr uint8_t header[] = {escposRasterNormal, rowBytes % 256, rowBytes / 256, rows % 256, rows / 256};
        static_assert(sizeof escposRasterImage - 1 + sizeof header == rasterHeaderSize);
        uint8_t* at = outputSpace(run.output, maxLineBytes);
        at = putBytes(at, escposRasterImage, sizeof escposRasterImage - 1);
        at = putBytes(at, header, sizeof header);
        // Each row of the font's grid goes out `scale` times; then it is
        // cleared for the next line.
        for (int r = 0; r < lineRows; ++r) {
            for (int k = 0; k < scale; ++k) at = putBytes(at, image.rows[r], rowBytes);
            std::memset(image.rows[r], 0, imageRowBytes);
        }
        at = putFeed(at, lineSpacingRows * scale);
        endOutput(run.output, at);
    }

    static void printText(PrintRun& run) { printLines<addAscii, addGlyph, flushLine>(run); }
};

template <int scale>
void printTextAt(PrintRun& run, int dots) {
    if (dots == 576) return Roll<576, scale>::printText(run);
    if (dots == 512) return Roll<512, scale>::printText(run);
    Roll<384, scale>::printText(run);
}
static_assert(sizeof rollWidths / sizeof rollWidths[0] == 3 && rollWidths[0] == 384 && rollWidths[1] == 576 &&
              rollWidths[2] == 512);

// The lines, then the paper fed past the tear-off and cut.
void printText(PrintRun& run) {
    prepareScaling(layout.scale);
    switch (layout.scale) {
    case 1: printTextAt<1>(run, layout.dots); break;
    case 2: printTextAt<2>(run, layout.dots); break;
    case 3: printTextAt<3>(run, layout.dots); break;
    default: printTextAt<4>(run, layout.dots); break;
    }
    static_assert(largestScale == 4);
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
    // The end feed and the cut depend on the scale: printText writes them.
    std::string_view("", 0),
    keepGlyphRows,
    printText,
    false,
    &escposOptions,
};
