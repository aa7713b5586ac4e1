// hztext's output: each line of text as 16 lines of characters, one a pixel,
// byte 178 (the dark shade of code page 437) for ink and a space for
// background. The leftmost pixel column of a line is not written, so a line
// `lineWidth` columns wide prints as rows of lineWidth - 1 characters.
// `lineWidth` counts pixel columns.
#include <cassert>

#include "font/ascii_font.h"
#include "print/output_modules.h"

namespace {

constexpr int rowColumns = 81;  // characters a row of the LineImage holds
constexpr int lineRows = 16;
constexpr int asciiWidth = 8;
constexpr int hanziWidth = 16;
constexpr uint8_t ink = 178;
constexpr uint8_t background = ' ';

constexpr int widestLine(int maxcol) { return (maxcol - 1) / asciiWidth * asciiWidth + hanziWidth; }
constexpr int16_t maxcolLimit = 72;
static_assert(widestLine(maxcolLimit) <= rowColumns && widestLine(maxcolLimit + 1) > rowColumns);

constexpr size_t maxLineBytes = 2 + lineRows * (rowColumns + 2);

struct LineImage {
    uint8_t rows[lineRows][rowColumns];  // byte x: the character for pixel column x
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

inline void putPixels(uint8_t* at, uint8_t pixels) { std::memcpy(at, pixelText.text[pixels], 8); }

int16_t addAscii([[maybe_unused]] PrintRun& run, int16_t lineWidth, uint8_t c) {
    const int x = lineWidth;
    assert(x >= 0 && x + asciiWidth <= rowColumns);
    for (int r = 0; r < lineRows - asciiFontRows; ++r) putPixels(image.rows[r] + x, 0);
    const uint8_t* shape = asciiFont + asciiFontRows * c;
    for (int r = 0; r < asciiFontRows; ++r) putPixels(image.rows[lineRows - asciiFontRows + r] + x, shape[r]);
    return static_cast<int16_t>(x + asciiWidth);
}

int16_t addGlyph(PrintRun& run, int16_t lineWidth, GlyphIndex index) {
    const int x = lineWidth;
    assert(x >= 0 && x + hanziWidth <= rowColumns);
    uint8_t spare[glyphBytes];
    const uint8_t* glyph = runGlyph(run, index, spare);
    for (int r = 0; r < lineRows; ++r) {
        putPixels(image.rows[r] + x, glyph[2 * r]);
        putPixels(image.rows[r] + x + 8, glyph[2 * r + 1]);
    }
    return static_cast<int16_t>(x + hanziWidth);
}

void flushLine(PrintRun& run, int16_t lineWidth) {
    const int n = lineWidth;
    uint8_t* at = outputSpace(run.output, maxLineBytes);
    at = turnPageIfFull(run, at);
    *at++ = '\n';  // a bare line feed: an empty text line above the rows
    for (const uint8_t* row : image.rows) {
        if (n > 1) at = putBytes(at, row + 1, static_cast<size_t>(n - 1));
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
    addAscii,
    addGlyph,
    flushLine,
    printLines<addAscii, addGlyph, flushLine>,
};
