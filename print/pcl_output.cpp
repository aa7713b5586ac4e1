// hzpcl's output: each text line as 16 PCL raster rows at 100 dpi after 8
// empty rows, 8 dots per byte (leftmost in bit 7) behind 6 zero margin bytes.
// `lineWidth` counts bytes. The line is kept by byte columns of 16 rows, so a
// character is one copy, and turned into rows 16 x 16 bytes at a time straight
// into the output. Every row byte comes from a glyph, an ASCII shape or zero,
// so byte 26, which the printer must not get, is replaced once in those copies.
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

constexpr int blockBytes = 16;  // the rows are turned out 16 x 16 bytes at a time
static_assert(blockBytes == lineRows);
constexpr size_t emptyRowSize = sizeof pclEmptyRow - 1;
constexpr size_t rowHeaderMax = sizeof PclRowHeader::text - 1;
static_assert(widestLine(maxcolLimit) + marginBytes <= pclRowBytesMax);
// Whole headers are copied; the margin written after a short one covers what
// the copy put past its end.
static_assert(rowHeaderMax - pclRowHeader(marginBytes).size <= marginBytes);
constexpr size_t maxLineBytes =
    1 + spacingRows * emptyRowSize + lineRows * (rowHeaderMax + marginBytes + rowBytes) + blockBytes;

constexpr int columnsHeld = (rowBytes + blockBytes - 1) / blockBytes * blockBytes;

struct LineImage {
    // columns[x][r]: row r of dots 8x to 8x + 7, the leftmost in bit 7. Past
    // rowBytes only what a block beyond a line's end reads.
    uint8_t columns[columnsHeld][lineRows];
};

LineImage image;

const AsciiColumns asciiColumns(true);

void prepareGlyphs(FontCopy& glyphs) {
    splitGlyphsIntoColumns(glyphs);
    replaceCtrlZ(glyphs.bytes, static_cast<size_t>(glyphsHeld(glyphs)) * glyphBytes);
}

int addAscii([[maybe_unused]] PrintRun& run, int lineWidth, uint8_t c) {
    const int x = lineWidth;
    assert(x >= 0 && x + asciiWidth <= rowBytes);
    std::memcpy(image.columns[x], asciiColumns.columns[c], lineRows);
    return x + asciiWidth;
}

int addGlyph(PrintRun& run, int lineWidth, GlyphIndex index) {
    const int x = lineWidth;
    assert(x >= 0 && x + hanziWidth <= rowBytes);
    std::memcpy(image.columns[x], runGlyph(run, index), 2 * lineRows);
    return x + hanziWidth;
}

// 16 bytes in the compiler's vector type, also seen as 8, 4 or 2 wider
// numbers; the shuffles move whole bytes, so byte order does not matter.
using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Pairs8 = uint16_t __attribute__((vector_size(16)));
using Quads4 = uint32_t __attribute__((vector_size(16)));
using Halves2 = uint64_t __attribute__((vector_size(16)));

// Interleaves the first halves of x and y, then the second halves.
inline void interleave(Bytes16& x, Bytes16& y) {
    Bytes16 low = __builtin_shufflevector(x, y, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    y = __builtin_shufflevector(x, y, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    x = low;
}
inline void interleave(Pairs8& x, Pairs8& y) {
    Pairs8 low = __builtin_shufflevector(x, y, 0, 8, 1, 9, 2, 10, 3, 11);
    y = __builtin_shufflevector(x, y, 4, 12, 5, 13, 6, 14, 7, 15);
    x = low;
}
inline void interleave(Quads4& x, Quads4& y) {
    Quads4 low = __builtin_shufflevector(x, y, 0, 4, 1, 5);
    y = __builtin_shufflevector(x, y, 2, 6, 3, 7);
    x = low;
}
inline void interleave(Halves2& x, Halves2& y) {
    Halves2 low = __builtin_shufflevector(x, y, 0, 2);
    y = __builtin_shufflevector(x, y, 1, 3);
    x = low;
}

// One step of the turn: v[i] with v[i + half] for every i whose bit `half`
// is clear, as vectors of elements of type V.
template <typename V>
inline void interleaveStep(Bytes16 v[16], int half) {
    for (int i = 0; i < 16; ++i) {
        if (i & half) continue;
        V x = reinterpret_cast<V>(v[i]), y = reinterpret_cast<V>(v[i + half]);
        interleave(x, y);
        v[i] = reinterpret_cast<Bytes16>(x);
        v[i + half] = reinterpret_cast<Bytes16>(y);
    }
}

// Column c starts at its bit-reversed place, which the interleaving undoes.
constexpr int turnPlace(int c) { return (c & 1) << 3 | (c & 2) << 1 | (c & 4) >> 1 | (c & 8) >> 3; }

// A 16 x 16 byte transpose (column c in v[turnPlace(c)]) in four interleaves
// of bytes, pairs, quads and halves, between vectors 8, 4, 2 and 1 apart.
inline void turnBlock(Bytes16 v[16]) {
    interleaveStep<Bytes16>(v, 8);
    interleaveStep<Pairs8>(v, 4);
    interleaveStep<Quads4>(v, 2);
    interleaveStep<Halves2>(v, 1);
}

void flushLine(PrintRun& run, int lineWidth) {
    const int n = lineWidth;
    const PclRowHeader header = pclRowHeader(n + marginBytes);  // the row's length, margin included
    static constexpr uint8_t margin[marginBytes] = {};

    uint8_t* at = outputSpace(run.output, maxLineBytes);
    at = turnPageIfFull(run, at);
    for (int i = 0; i < spacingRows; ++i) at = putBytes(at, pclEmptyRow, emptyRowSize);

    // A block may overrun into the next row's header, margin and 4 bytes; the
    // blocks go from the right, rows from the top, and headers and margins
    // come last, so every overrun byte is written again.
    const size_t rowStride = header.size + marginBytes + static_cast<size_t>(n);
    uint8_t* const firstRow = at + header.size + marginBytes;
    for (int x = (n - 1) / blockBytes * blockBytes; x >= 0; x -= blockBytes) {
        Bytes16 block[blockBytes];
        for (int c = 0; c < blockBytes; ++c) std::memcpy(&block[turnPlace(c)], image.columns[x + c], sizeof block[c]);
        turnBlock(block);
        for (int r = 0; r < lineRows; ++r)
            std::memcpy(firstRow + static_cast<size_t>(r) * rowStride + static_cast<size_t>(x), &block[r],
                        sizeof block[r]);
    }
    for (int r = 0; r < lineRows; ++r) {
        // A fixed-size copy becomes one move; the margin covers the excess.
        uint8_t* row = at + static_cast<size_t>(r) * rowStride;
        putBytes(row, header.text, rowHeaderMax);
        putBytes(row + header.size, margin, marginBytes);
    }
    at += lineRows * rowStride;
    endOutput(run.output, at);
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
