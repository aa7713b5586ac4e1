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
// The line is kept as byte columns (16 rows of 8 dots each), already
// scaled across, so each character is a few aligned 16-byte stores; when the
// line is written its columns are turned into rows in blocks of 16, and each
// row goes out `scale` times. The glyphs used last are kept scaled. Raster
// data is counted, so no byte of it needs to be changed for the printer.
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

#include "font/ascii_font.h"
#include "print/byte_transpose.h"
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

// A column: one byte of each of the line's 16 rows, top first.
constexpr int blockColumns = 16;  // columns turned into rows at once
static_assert(sizeof(Bytes16) == lineRows && sizeof(Bytes16) == blockColumns);
constexpr int imageColumns = (widestRoll / cellDots + blockColumns - 1) / blockColumns * blockColumns;

struct LineImage {
    // columns[c]: byte c of every row as it prints across, `scale` bytes
    // for each 8 dots of the fonts. Only the line's own columns are
    // written; the rest of its last block is cleared when it goes out.
    Bytes16 columns[imageColumns];
};

LineImage image;

// Which bits of the `part`-th byte that a font byte widens into, at `scale`,
// come from the font byte moved `shift` bits up (down when negative).
constexpr uint8_t widenedBits(int scale, int part, int shift) {
    unsigned bits = 0;
    for (int p = 0; p < 8; ++p) {  // bit 7 is the leftmost dot
        const int dot = cellDots * part + 7 - p;
        const int source = 7 - dot / scale;
        if (p - source == shift) bits |= 1u << p;
    }
    return static_cast<uint8_t>(bits);
}

// Byte `part` of each of 16 font bytes widened `scale` times: a sum of
// shifted copies, each masked to the bits it gives. The masks keep no bit
// that a shift carries into the next byte, so 64-bit lanes serve.
template <int scale, int part, int shift = -7>
[[gnu::always_inline]] inline Halves2 widenedColumn(Halves2 x) {
    Halves2 bits = {};
    if constexpr (constexpr uint8_t mask = widenedBits(scale, part, shift); mask != 0) {
        constexpr uint64_t lanes = 0x0101010101010101ull * mask;
        bits = (shift >= 0 ? x << (shift & 7) : x >> (-shift & 7)) & lanes;
    }
    if constexpr (shift < 7) bits |= widenedColumn<scale, part, shift + 1>(x);
    return bits;
}

// A column of the font widened into `scale` columns at `out`.
template <int scale>
[[gnu::always_inline]] inline void widenColumn(Bytes16* out, const uint8_t* column) {
    Halves2 x;
    std::memcpy(&x, column, sizeof x);
    [&]<int... part>(std::integer_sequence<int, part...>) __attribute__((always_inline)) {
        ((out[part] = reinterpret_cast<Bytes16>(widenedColumn<scale, part>(x))), ...);
    }(std::make_integer_sequence<int, scale>{});
}

// Every ASCII cell's `scale` columns, made once a run: 8 blank rows above
// its 8 rows of shape, as the font has them.
Bytes16 scaledAscii[asciiFontCharacters][largestScale];

// The last glyphs drawn, scaled: a text uses few characters often, and a
// glyph from here is 2 x scale copies of a column instead of its widening.
// The slots take at most 64 KiB at any scale.
constexpr size_t cacheBytes = 64 * 1024;
constexpr int cacheSlots(int scale) {
    int slots = 1;
    while (static_cast<size_t>(2 * slots) * 2 * static_cast<size_t>(scale) * sizeof(Bytes16) <= cacheBytes) slots *= 2;
    return slots;
}
constexpr int mostCacheSlots = cacheSlots(2);  // scale 1 draws from the font copy, no slots
struct GlyphCache {
    int32_t index[mostCacheSlots];                    // the glyph each slot holds; none at first
    Bytes16 columns[cacheBytes / sizeof(Bytes16)];  // slot s: its 2 x scale columns from 2 x scale x s
};
GlyphCache cache;
constexpr int32_t noGlyph = INT32_MIN;  // no GlyphIndex is this

void prepareScaling(int scale) {
    const AsciiColumns ascii(false);
    for (int c = 0; c < asciiFontCharacters; ++c) {
        Bytes16* out = scaledAscii[c];
        switch (scale) {
        case 1: widenColumn<1>(out, ascii.columns[c]); break;
        case 2: widenColumn<2>(out, ascii.columns[c]); break;
        case 3: widenColumn<3>(out, ascii.columns[c]); break;
        default: widenColumn<4>(out, ascii.columns[c]); break;
        }
    }
    static_assert(largestScale == 4);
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

// Each glyph as its two columns, left then right: the form the line holds.
void prepareGlyphs(FontCopy& glyphs) { splitGlyphsIntoColumns(glyphs); }

// The 16 columns from `columns` as 16 rows.
template <int... c>
[[gnu::always_inline]] inline void turnColumns(Bytes16 rows[16], const Bytes16* columns, std::integer_sequence<int, c...>) {
    ((rows[turnPlace(c)] = columns[c]), ...);
    turnBlock(rows);
}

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
    static constexpr int blocks = (rowBytes + blockColumns - 1) / blockColumns;
    static constexpr int slots = cacheSlots(scale);
    static constexpr int glyphColumns = hanziWidth * scale;
    static_assert(columns * scale <= rowBytes && blocks * blockColumns <= imageColumns);
    static_assert(scale == 1 || (slots <= mostCacheSlots && slots * glyphColumns * sizeof(Bytes16) <= cacheBytes));

    // Built into the reading loops, whose many copies (a loop for each
    // width and scale) would otherwise outgrow what the compiler inlines.
    [[gnu::always_inline]] static int addAscii([[maybe_unused]] PrintRun& run, int lineWidth, uint8_t c) {
        const int x = lineWidth;
        assert(x >= 0 && x + asciiWidth <= columns);
        for (int k = 0; k < scale; ++k) image.columns[x * scale + k] = scaledAscii[c][k];
        return x + asciiWidth;
    }

    [[gnu::always_inline]] static int addGlyph(PrintRun& run, int lineWidth, GlyphIndex index) {
        int x = lineWidth;
        if (x + hanziWidth > columns) {
            flushLine(run, x);
            x = 0;
        }
        Bytes16* to = image.columns + x * scale;
        const uint8_t* glyph = runGlyph(run, index);
        if constexpr (scale == 1) {
            std::memcpy(to, glyph, glyphBytes);
        } else if (index >= UnicodeGlyphs::firstSlot) [[unlikely]] {
            // The slot of a Unicode glyph is given to another character
            // when one needs it, so its glyph is never kept here.
            widenColumn<scale>(to, glyph);
            widenColumn<scale>(to + scale, glyph + lineRows);
        } else {
            const int slot = index & (slots - 1);
            Bytes16* kept = cache.columns + slot * glyphColumns;
            if (cache.index[slot] != index) {
                widenColumn<scale>(kept, glyph);
                widenColumn<scale>(kept + scale, glyph + lineRows);
                cache.index[slot] = index;
            }
            for (int k = 0; k < glyphColumns; ++k) to[k] = kept[k];
        }
        return x + hanziWidth;
    }

    static void flushLine(PrintRun& run, int lineWidth) {
        assert(lineWidth >= 0 && lineWidth <= columns);
        static constexpr uint8_t header[] = {escposRasterNormal, rowBytes % 256, rowBytes / 256, rows % 256, rows / 256};
        static_assert(sizeof escposRasterImage - 1 + sizeof header == rasterHeaderSize);
        // A block's rows may reach past the roll's width into the next row,
        // and the last one past the image: room for that too.
        uint8_t* at = outputSpace(run.output, maxLineBytes + blockColumns);
        at = putBytes(at, escposRasterImage, sizeof escposRasterImage - 1);
        at = putBytes(at, header, sizeof header);

        // The columns after the line's, up to its last block, go out blank;
        // blocks past the line need no turning.
        const int used = lineWidth * scale;
        const int turned = (used + blockColumns - 1) / blockColumns;
        for (int c = used; c < turned * blockColumns; ++c) image.columns[c] = Bytes16{};
        // Blocks go from the right, so that what one writes past a row's end
        // is written again by the first block of the next row.
        for (int b = blocks - 1; b >= 0; --b) {
            Bytes16 block[blockColumns];
            if (b < turned) {
                turnColumns(block, image.columns + b * blockColumns, std::make_integer_sequence<int, blockColumns>{});
            } else {
                for (Bytes16& row : block) row = Bytes16{};
            }
            for (int r = 0; r < lineRows; ++r)
                for (int k = 0; k < scale; ++k)
                    std::memcpy(at + (r * scale + k) * rowBytes + b * blockColumns, &block[r], sizeof block[r]);
        }
        at += rows * rowBytes;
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
    prepareGlyphs,
    printText,
    false,
    &escposOptions,
};
