// hzepson's output: each text line as two 8-dot Epson ESC/P bit-image passes
// (pixel rows 0-7, then 8-15), one byte per dot column with the top dot in bit
// 7, each sent as a double-density line (ESC L) after a tab. `lineWidth`
// counts dot columns. Glyphs are turned into pass columns once, in the run's
// font copy, so a Chinese character is two plain copies.
#include <cassert>

#include "font/ascii_font.h"
#include "print/output_modules.h"
#include "print/wide_rows.h"

namespace {

constexpr int passColumns = 1000;  // dot columns a pass holds
constexpr int asciiWidth = 8;
constexpr int hanziWidth = 16;
constexpr int passRows = 8;  // pixel rows a pass holds: one bit of each column byte
static_assert(2 * passRows == glyphRows && passRows == asciiFontRows);

// The widest line `maxcol` lets through: lineWidth stays a multiple of 8
// below maxcol until the last character, which may be a Chinese one.
constexpr int widestLine(int maxcol) { return (maxcol - 1) / asciiWidth * asciiWidth + hanziWidth; }
constexpr int16_t maxcolLimit = 992;
static_assert(widestLine(maxcolLimit) <= passColumns && widestLine(maxcolLimit + 1) > passColumns);

// The graphics header "\t" ESC "L" and the column count, low byte first.
constexpr size_t passHeaderSize = 1 + sizeof epsonBitImage - 1 + 2;
static_assert(sizeof epsonBitImage - 1 == 2);

constexpr char endOfPrint[] = {static_cast<char>(formFeed)};  // ejects the last page
constexpr size_t maxLineBytes = 2 + 2 * (passHeaderSize + passColumns + 2) + widePiece;

// Both passes are drawn here and copied out in wide pieces at the line's
// end: the lower pass's place in the output depends on the line's width, and
// at a fixed place the upper one costs a character no load of where it goes.
struct LineImage {
    alignas(widePiece) uint8_t upper[wholeWidePieces(passColumns)];  // byte x is dot column x, rows 0-7
    alignas(widePiece) uint8_t lower[wholeWidePieces(passColumns)];  // rows 8-15
};

LineImage image;

// 8 pixel rows (row r in byte r, lowest first, leftmost pixel in bit 7) into
// 8 pass columns (top pixel in bit 7): pixel (r, k) moves from bit 8r + 7 - k
// to 8k + 7 - r, an anti-diagonal flip done as three block exchanges (4 x 4,
// 2 x 2, single bits).
inline uint64_t rowsToColumns(uint64_t x) {
    uint64_t t = x ^ (x << 36);
    x ^= 0xF0F0F0F00F0F0F0Full & (t ^ (x >> 36));
    t = 0xCCCC0000CCCC0000ull & (x ^ (x << 18));
    x ^= t ^ (t >> 18);
    t = 0xAA00AA00AA00AA00ull & (x ^ (x << 9));
    x ^= t ^ (t >> 9);
    return x;
}

// 8 glyph rows (2 bytes each) as 16 pass columns, left 8 first, with no byte
// 26 among them.
void turnHalfGlyph(const uint8_t rows[2 * passRows], uint8_t columns[2 * passRows]) {
    // Glyph rows are two bytes, left half first: the even bytes of each half
    // glyph are its left 8 columns, the odd bytes its right 8.
    uint64_t top = loadBytes(rows), bottom = loadBytes(rows + 8);
    uint64_t left = evenBytes(top) | evenBytes(bottom) << 32;
    uint64_t right = evenBytes(top >> 8) | evenBytes(bottom >> 8) << 32;
    storeBytes(columns, rowsToColumns(left));
    storeBytes(columns + 8, rowsToColumns(right));
    replaceCtrlZ(columns, 2 * passRows);
}

// Upper-pass columns in bytes 0 to 15, lower-pass in 16 to 31; a blank glyph
// stays blank.
void prepareGlyphs(FontCopy& glyphs) {
    const int held = glyphsHeld(glyphs);
    for (int g = 0; g < held; ++g) {
        uint8_t* glyph = glyphs.bytes + static_cast<size_t>(g) * glyphBytes;
        uint8_t rows[glyphBytes];
        std::memcpy(rows, glyph, glyphBytes);
        turnHalfGlyph(rows, glyph);
        turnHalfGlyph(rows + 2 * passRows, glyph + 2 * passRows);
    }
}

// The lower-pass columns of every ASCII character, turned once.
struct AsciiPassColumns {
    uint8_t columns[asciiFontCharacters][asciiWidth];
    AsciiPassColumns() {
        for (int c = 0; c < asciiFontCharacters; ++c) {
            storeBytes(columns[c], rowsToColumns(loadBytes(asciiFont + asciiFontRows * c)));
            replaceCtrlZ(columns[c], asciiWidth);
        }
    }
};

const AsciiPassColumns asciiPassColumns;

static_assert(sizeof(AnyBytes16) == hanziWidth);

int addAscii([[maybe_unused]] PrintRun& run, int lineWidth, uint8_t c) {
    const int x = lineWidth;
    assert(x >= 0 && x + asciiWidth <= passColumns);
    std::memset(image.upper + x, 0, asciiWidth);
    std::memcpy(image.lower + x, asciiPassColumns.columns[c], asciiWidth);
    return x + asciiWidth;
}

int addGlyph(PrintRun& run, int lineWidth, GlyphIndex index) {
    const int x = lineWidth;
    assert(x >= 0 && x + hanziWidth <= passColumns);
    const auto* columns = reinterpret_cast<const AnyBytes16*>(runGlyph(run, index));
    const AnyBytes16::Vector top = columns[0].bytes, bottom = columns[1].bytes;
    reinterpret_cast<AnyBytes16*>(image.upper + x)->bytes = top;
    reinterpret_cast<AnyBytes16*>(image.lower + x)->bytes = bottom;
    return x + hanziWidth;
}

void flushLine(PrintRun& run, int lineWidth) {
    const auto n = static_cast<unsigned>(lineWidth);
    // A tab to the first tab stop, then the bit image of n columns.
    const uint8_t header[passHeaderSize] = {'\t', static_cast<uint8_t>(epsonBitImage[0]),
                                            static_cast<uint8_t>(epsonBitImage[1]), static_cast<uint8_t>(n % 256),
                                            static_cast<uint8_t>(n / 256)};
    uint8_t* at = outputSpace(run.output, maxLineBytes);
    at = turnPageIfFull(run, at);
    *at++ = '\n';  // one pass height of paper above the line
    at = putBytes(at, header, passHeaderSize);
    at = putWideRow(at, image.upper, static_cast<size_t>(n));
    at = putText(at, "\r\n");
    at = putBytes(at, header, passHeaderSize);
    at = putWideRow(at, image.lower, static_cast<size_t>(n));
    at = putText(at, "\r\n");
    endOutput(run.output, at);
}

void printText(PrintRun& run) { printLines<addAscii, addGlyph, flushLine>(run); }

}  // namespace

const OutputModule epsonOutput = {
    {"PRN", defaultFontName, 640, 26},
    maxcolLimit,
    // Line spacing 24/216 inch: 8 dot rows, one pass.
    epsonPrologue.view(),
    std::string_view(endOfPrint, sizeof endOfPrint),
    prepareGlyphs,
    printText,
    false,
};
