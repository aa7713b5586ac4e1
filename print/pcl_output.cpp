// hzpcl's output: each line of text as 16 raster rows of a PCL printer at
// 100 dots per inch, after 8 empty rows of line spacing. A row is stored as
// the printer takes it, 8 dots a byte, the leftmost in bit 7, and goes out
// behind 6 zero bytes of left margin. `lineWidth` counts bytes.
//
// The line is kept by byte columns, each column its 16 rows, so that a
// character is one copy (an ASCII cell 16 bytes, a Chinese character 32);
// the rows are turned out of the columns 8 x 8 bytes at a time, straight into
// the output, when the line is written. Every byte of a row is a byte of a
// glyph, of an ASCII shape or zero, so the 26 that the printer must not
// receive is replaced once, in the run's copy of the glyphs and in the
// module's copy of the shapes.
#include <cassert>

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

constexpr int blockBytes = 8;  // the rows are turned out 8 x 8 bytes at a time
constexpr size_t emptyRowSize = sizeof pclEmptyRow - 1;
constexpr size_t rowHeaderMax = sizeof PclRowHeader::text - 1;
static_assert(widestLine(maxcolLimit) + marginBytes <= pclRowBytesMax);
// Whole headers are copied; the margin written after a short one covers what
// the copy put past its end.
static_assert(rowHeaderMax - pclRowHeader(marginBytes).size <= marginBytes);
// What a row's last block writes past its end stays within the next header
// and margin.
static_assert(7 <= pclRowHeader(marginBytes).size + marginBytes);
constexpr size_t maxLineBytes =
    1 + spacingRows * emptyRowSize + lineRows * (rowHeaderMax + marginBytes + rowBytes) + blockBytes;

struct LineImage {
    // columns[x][r]: row r of dots 8x to 8x + 7, the leftmost in bit 7. Past
    // rowBytes only what a block beyond a line's end reads.
    uint8_t columns[(rowBytes + blockBytes - 1) / blockBytes * blockBytes][lineRows];
};

LineImage image;

// Every ASCII character as a column: 8 blank rows above its shape, as the
// printer takes it.
struct AsciiColumns {
    uint8_t columns[asciiFontCharacters][lineRows] = {};
    AsciiColumns() {
        for (int c = 0; c < asciiFontCharacters; ++c) {
            std::memcpy(columns[c] + lineRows - asciiFontRows, asciiFont + asciiFontRows * c, asciiFontRows);
            replaceCtrlZ(columns[c], lineRows);
        }
    }
};

const AsciiColumns asciiColumns;

// Each glyph of the copy becomes two columns, its 16 left halves of rows and
// then its 16 right halves, as the printer takes them. A blank glyph stays
// blank.
void prepareGlyphs(FontCopy& glyphs) {
    const int held = glyphsHeld(glyphs);
    for (int g = 0; g < held; ++g) {
        uint8_t* glyph = glyphs.bytes + static_cast<size_t>(g) * glyphBytes;
        uint8_t rows[glyphBytes];
        std::memcpy(rows, glyph, glyphBytes);
        for (int r = 0; r < glyphRows; ++r) {
            glyph[r] = rows[2 * r];
            glyph[lineRows + r] = rows[2 * r + 1];
        }
        replaceCtrlZ(glyph, glyphBytes);
    }
}

int16_t addAscii([[maybe_unused]] PrintRun& run, int16_t lineWidth, uint8_t c) {
    const int x = lineWidth;
    assert(x >= 0 && x + asciiWidth <= rowBytes);
    std::memcpy(image.columns[x], asciiColumns.columns[c], lineRows);
    return static_cast<int16_t>(x + asciiWidth);
}

int16_t addGlyph(PrintRun& run, int16_t lineWidth, GlyphIndex index) {
    const int x = lineWidth;
    assert(x >= 0 && x + hanziWidth <= rowBytes);
    std::memcpy(image.columns[x], runGlyph(run, index), 2 * lineRows);
    return static_cast<int16_t>(x + hanziWidth);
}

// Swaps the bytes of an 8 x 8 block between rows and columns: byte i of
// word j becomes byte j of word i. Three exchanges of blocks, 4 x 4, 2 x 2
// and single bytes.
inline void turnBlock(uint64_t w[8]) {
    constexpr struct {
        int shift;
        uint64_t mask;
        int pairs[4];  // the first word of each pair; the second is shift / 8 on
    } steps[] = {
        {32, 0x00000000FFFFFFFFull, {0, 1, 2, 3}},
        {16, 0x0000FFFF0000FFFFull, {0, 1, 4, 5}},
        {8, 0x00FF00FF00FF00FFull, {0, 2, 4, 6}},
    };
    for (const auto& step : steps) {
        for (int a : step.pairs) {
            uint64_t& first = w[a];
            uint64_t& second = w[a + step.shift / 8];
            uint64_t t = ((first >> step.shift) ^ second) & step.mask;
            second ^= t;
            first ^= t << step.shift;
        }
    }
}

void flushLine(PrintRun& run, int16_t lineWidth) {
    const int n = lineWidth;
    const PclRowHeader header = pclRowHeader(n + marginBytes);  // the row's length, margin included
    const size_t rowStride = header.size + marginBytes + static_cast<size_t>(n);
    static constexpr uint8_t margin[marginBytes] = {};

    uint8_t* at = outputSpace(run.output, maxLineBytes);
    at = turnPageIfFull(run, at);
    for (int i = 0; i < spacingRows; ++i) at = putBytes(at, pclEmptyRow, emptyRowSize);

    // The rows' bytes first, 8 at a time: a row's last block may reach up to
    // 7 bytes past its end, where the next row's header and margin go next.
    uint8_t* const data = at + header.size + marginBytes;
    for (int top = 0; top < lineRows; top += blockBytes) {
        for (int x = 0; x < n; x += blockBytes) {
            uint64_t block[blockBytes];
            for (int j = 0; j < blockBytes; ++j) block[j] = loadBytes(image.columns[x + j] + top);
            turnBlock(block);
            for (int i = 0; i < blockBytes; ++i)
                storeBytes(data + static_cast<size_t>(top + i) * rowStride + static_cast<size_t>(x), block[i]);
        }
    }
    for (int r = 0; r < lineRows; ++r) {
        // All of `header` is copied, at a fixed size the compiler turns into a
        // move; what passes its end is overwritten by the margin.
        uint8_t* row = at + static_cast<size_t>(r) * rowStride;
        putBytes(row, header.text, rowHeaderMax);
        putBytes(row + header.size, margin, marginBytes);
    }
    endOutput(run.output, at + lineRows * rowStride);
}

}  // namespace

const OutputModule pclOutput = {
    {"PRN", defaultFontName, 80, 36},
    maxcolLimit,
    // 100 dots per inch; raster graphics from the left edge of the page.
    std::string_view(pclPrologue, sizeof pclPrologue - 1),
    // End raster graphics; reset, which ejects the last page.
    std::string_view(pclEndRasterAndReset, sizeof pclEndRasterAndReset - 1),
    prepareGlyphs,
    printLines<addAscii, addGlyph, flushLine>,
};
