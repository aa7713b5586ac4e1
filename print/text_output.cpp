// hztext's output: each text line as 16 lines of characters, one per pixel:
// byte 178 (code page 437's dark shade) for ink, a space for background. The
// leftmost pixel column is never written, so rows are lineWidth - 1 long;
// `lineWidth` counts pixel columns. The line is kept as bits and turned into
// characters only as it is written. For UTF-8 text (or HZ_ENCODING=UTF-8) the
// ink is "▓" (U+2593), what byte 178 shows on the PC console.
#include <cassert>
#include <cstring>

#include "font/ascii_font.h"
#include "platform/console/cp437.h"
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

// In UTF-8 a pixel takes up to this many bytes: the block's character, 3.
constexpr size_t widestPixel = 3;
constexpr size_t cellUtf8Bytes = cellColumns * widestPixel;  // 8 pixels at most
constexpr size_t cellUtf8Room = 32;  // a table row: a whole cell copied from up to 3 bytes in
static_assert(cellUtf8Room >= widestPixel + cellUtf8Bytes);
constexpr size_t cellCopy = 16;  // most cells (at most 4 pixels of ink) fit one word
static_assert(cellCopy < cellUtf8Bytes && cellUtf8Bytes <= 2 * cellCopy);
// A line in UTF-8; a row's last cell is copied whole, up to cellUtf8Bytes
// past the row's end.
constexpr size_t maxUtf8LineBytes = 2 + lineRows * (rowColumns * widestPixel + 2) + cellUtf8Bytes;

// Cells of 8 columns by 16 rows (leftmost pixel in bit 7), so a character is
// one copy: 16 bytes for ASCII, 32 for a Chinese character.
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

// The same in UTF-8, with their size.
struct PixelUtf8 {
    uint8_t text[256][cellUtf8Room];
    uint8_t size[256];
    uint8_t inkSize;  // bytes of the block's character
    PixelUtf8() {
        const char* inkText = cp437ToUtf8(ink);
        inkSize = static_cast<uint8_t>(std::strlen(inkText));
        assert(inkSize <= widestPixel && std::strlen(cp437ToUtf8(background)) == 1);
        std::memset(text, 0, sizeof text);
        for (int b = 0; b < 256; ++b) {
            size_t n = 0;
            for (int k = 0; k < 8; ++k) {
                if ((b >> (7 - k)) & 1) {
                    std::memcpy(text[b] + n, inkText, inkSize);
                    n += inkSize;
                } else {
                    text[b][n++] = background;
                }
            }
            size[b] = static_cast<uint8_t>(n);
        }
    }
};

// Made on first use, so a run in byte 178 never makes it.
const PixelUtf8& pixelUtf8() {
    static const PixelUtf8 table;
    return table;
}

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

// A cell's `size` characters at `at`, copied as one 16-byte word, and a
// second word only for the few cells with more ink than that holds.
inline uint8_t* putCell(uint8_t* at, const uint8_t* text, size_t size) {
    std::memcpy(at, text, cellCopy);
    if (size > cellCopy) [[unlikely]]
        std::memcpy(at + cellCopy, text + cellCopy, cellUtf8Bytes - cellCopy);
    return at + size;
}

void flushUtf8Line(PrintRun& run, int lineWidth) {
    const PixelUtf8& shown = pixelUtf8();
    const int cells = lineWidth / cellColumns;
    uint8_t* at = outputSpace(run.output, maxUtf8LineBytes);
    at = turnPageIfFull(run, at);
    *at++ = '\n';
    for (int r = 0; r < lineRows; ++r) {
        // Each cell is copied whole; the next starts where its characters end.
        if (cells > 0) {
            const uint8_t b = image.cells[0][r];
            const size_t first = b & 0x80 ? shown.inkSize : 1;
            at = putCell(at, shown.text[b] + first, shown.size[b] - first);
        }
        for (int k = 1; k < cells; ++k) {
            const uint8_t b = image.cells[k][r];
            at = putCell(at, shown.text[b], shown.size[b]);
        }
        at = putText(at, "\r\n");
    }
    endOutput(run.output, at);
}

// One reading loop per encoding, each compiled as if it were the only one.
void printText(PrintRun& run) {
    void (*const loop)(PrintRun&) = run.artInUtf8 ? printLines<addAscii, addGlyph, flushUtf8Line>
                                                  : printLines<addAscii, addGlyph, flushLine>;
    loop(run);
}

}  // namespace

const OutputModule textOutput = {
    {"CON", defaultFontName, 70, 9999},
    maxcolLimit,
    std::string_view("\r\n"),
    std::string_view("\r\n"),
    splitGlyphsIntoColumns,
    printText,
    true,
};
