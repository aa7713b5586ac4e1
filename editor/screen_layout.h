// Where everything stands on the editor's 640-pixel-wide screen, and in which
// colour; click sorting and printing's read-back use the same places.
//   y   0..  7  prompt line           y  36      frame line
//   y  16.. 23  menu row 1            y  44.. 59 glyph palette (40 glyphs)
//   y  24.. 31  menu row 2            y  68      frame line
//   y  72.. 95  Ruler                 y 100      frame line
//   y 104 + 24 r .. 119 + 24 r        text row r, 80 cells of 8 x 16
//   y 122 + 24 r                      cursor mark under row r
//   y 100 + 24 rowCount               frame line under the last row
#pragma once

#include "editor/command_codes.h"
#include "editor/editor_limits.h"

constexpr int screenRight = 639;     // the last pixel column
constexpr int lineEnd = 640;         // right end passed for lines and bars (clipped)

constexpr int promptY = 0;
constexpr int promptBottom = 7;
constexpr int menuRow1Y = 16;
constexpr int menuRow2Y = 24;
constexpr int menuPlaceWidth = 64;
constexpr int menuFrameY = 36;
constexpr int paletteY = 44;
constexpr int paletteCellWidth = 16;
constexpr int paletteFrameY = 68;
constexpr int rulerTop = 72;
constexpr int rulerBottom = 95;
constexpr int rulerLabelHigh = 3;    // label offsets below rulerTop, alternating
constexpr int rulerLabelLow = 12;
constexpr int rulerFrameY = 100;
constexpr int textTop = 104;         // top of text row 0
constexpr int rowPitch = 24;         // text rows stand this far apart
constexpr int cellWidth = 8;
constexpr int cellHeight = 16;
constexpr int asciiShapeOffset = 8;  // a one-byte character's 8 x 8 shape in the lower half of its cell
constexpr int markOffset = 18;       // the cursor mark, below the top of its row
constexpr int markLength = 8;        // the mark runs from x to x + 8, both ends drawn
constexpr int bottomFrameOffset = -4;  // the last frame line, below the last row's pitch

// Text rows on a screen whose largest y is maxY.
constexpr int textRowsFor(int maxY) { return (maxY - textTop) / rowPitch; }

constexpr int cellX(int column) { return cellWidth * (column - 1); }
constexpr int rowY(int row) { return textTop + rowPitch * row; }

enum Colour {
    black = 0,
    frameColour = 1,    // blue
    textColour = 2,     // green: one-byte characters, glyphs of the image renderer
    rulerColour = 3,    // cyan
    promptColour = 6,   // brown
    menuColour = 7,     // light grey
    markColour = 14,    // yellow
    pixelInk = 15,      // white: glyphs of the pixel renderer
};

static_assert(screenColumns * cellWidth == lineEnd, "80 cells fill the width");
static_assert(paletteGlyphs * paletteCellWidth == lineEnd, "the strip fills the width");
static_assert(menuPlaces * menuPlaceWidth == lineEnd, "ten menu places fill the width");
static_assert(textRowsFor(479) == 15 && textRowsFor(349) == 10, "15 rows on VGA, 10 on EGA");
static_assert(rowY(15) + bottomFrameOffset == 460 && rowY(10) + bottomFrameOffset == 340,
              "the bottom frame line lies in the gap under the last row");
static_assert(markOffset >= cellHeight && markOffset < rowPitch, "the mark lies in the gap between rows");
