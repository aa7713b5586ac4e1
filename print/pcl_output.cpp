// hzpcl's output: each line of text as 16 raster rows of a PCL printer at
// 100 dots per inch, after 8 empty rows of line spacing. A row is stored as
// the printer takes it, 8 dots a byte, the leftmost in bit 7, and goes out
// behind 6 zero bytes of left margin. `lineWidth` counts bytes.
#include <cassert>
#include <charconv>

#include "font/ascii_font.h"
#include "print/output_modules.h"

namespace {

constexpr int rowBytes = 150;  // bytes a raster row of the LineImage holds
constexpr int lineRows = 16;
constexpr int asciiWidth = 1;
constexpr int hanziWidth = 2;
constexpr int marginBytes = 6;  // 48 blank dots before the text
constexpr int spacingRows = 8;

// A line ends once lineWidth reaches maxcol, and may pass it by one byte.
constexpr int widestLine(int maxcol) { return maxcol - 1 + hanziWidth; }
constexpr int16_t maxcolLimit = 149;
static_assert(widestLine(maxcolLimit) <= rowBytes && widestLine(maxcolLimit + 1) > rowBytes);

constexpr std::string_view emptyRow = "\x1b*b0W";
constexpr size_t rowHeaderMax = 7;  // "\x1b*b", at most 3 digits (widest row and margin), "W"
static_assert(widestLine(maxcolLimit) + marginBytes < 1000);
// The shortest header ("\x1b*b6W") and the margin hold what a whole-header copy overruns.
static_assert(rowHeaderMax - 5 <= marginBytes);
constexpr size_t maxLineBytes = 1 + spacingRows * emptyRow.size() + lineRows * (rowHeaderMax + marginBytes + rowBytes);

struct LineImage {
    uint8_t rows[lineRows][rowBytes];  // byte b of a row: dots 8b to 8b + 7
};

LineImage image;

int16_t addAscii([[maybe_unused]] PrintRun& run, int16_t lineWidth, uint8_t c) {
    const int x = lineWidth;
    assert(x >= 0 && x + asciiWidth <= rowBytes);
    for (int r = 0; r < lineRows - asciiFontRows; ++r) image.rows[r][x] = 0;
    const uint8_t* shape = asciiFont + asciiFontRows * c;
    for (int r = 0; r < asciiFontRows; ++r) image.rows[lineRows - asciiFontRows + r][x] = shape[r];
    return static_cast<int16_t>(x + asciiWidth);
}

int16_t addGlyph(PrintRun& run, int16_t lineWidth, GlyphIndex index) {
    const int x = lineWidth;
    assert(x >= 0 && x + hanziWidth <= rowBytes);
    uint8_t spare[glyphBytes];
    const uint8_t* glyph = runGlyph(run, index, spare);
    // A glyph row is two bytes, left half first, as a raster row holds it.
    for (int r = 0; r < lineRows; ++r) std::memcpy(image.rows[r] + x, glyph + 2 * r, 2);
    return static_cast<int16_t>(x + hanziWidth);
}

void flushLine(PrintRun& run, int16_t lineWidth) {
    const int n = lineWidth;
    // "\x1b*b%dW" with the row's length, margin included.
    char header[rowHeaderMax] = {'\x1b', '*', 'b'};
    char* digitsEnd = std::to_chars(header + 3, header + rowHeaderMax - 1, n + marginBytes).ptr;
    *digitsEnd = 'W';
    const size_t headerSize = static_cast<size_t>(digitsEnd + 1 - header);
    static constexpr uint8_t margin[marginBytes] = {};

    uint8_t* at = outputSpace(run.output, maxLineBytes);
    at = turnPageIfFull(run, at);
    for (int i = 0; i < spacingRows; ++i) at = putText(at, emptyRow);
    for (const uint8_t* row : image.rows) {
        // All of `header` is copied, at a fixed size the compiler turns into a
        // move; what passes its end is overwritten by the margin.
        putBytes(at, header, rowHeaderMax);
        at += headerSize;
        at = putBytes(at, margin, marginBytes);
        at = putGraphics(at, row, static_cast<size_t>(n));
    }
    endOutput(run.output, at);
}

}  // namespace

const OutputModule pclOutput = {
    {"PRN", defaultFontName, 80, 36},
    maxcolLimit,
    // 100 dots per inch; raster graphics from the left edge of the page.
    std::string_view("\x1b*t100R\x1b*r0A"),
    // End raster graphics; reset, which ejects the last page.
    std::string_view("\x1b*rB\x1b" "E"),
    addAscii,
    addGlyph,
    flushLine,
    printLines<addAscii, addGlyph, flushLine>,
};
