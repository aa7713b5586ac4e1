#include "editor/screen.h"

#include <cstring>

#include "editor/command_codes.h"
#include "editor/screen_layout.h"
#include "font/font_file.h"
#include "font/unicode_font.h"
#include "platform/graphics/graphics.h"
#include "text/text_encoding.h"

namespace {

// putimage's 16 x 16 image: two words (width - 1, height - 1), then per pixel
// row four plane rows of two bytes, planes 3 to 0. Only plane 1 is inked: colour 2.
constexpr int glyphSide = glyphRows;
constexpr int planeRowBytes = glyphColumns / 8;
constexpr int planes = 4;
constexpr int imageHeaderBytes = 4;
constexpr int inkPlaneSlot = 2;  // plane 1 is the third plane row
constexpr int glyphImageBytes = imageHeaderBytes + glyphSide * planes * planeRowBytes;
static_assert(glyphImageBytes == 4 + 128, "a 16 x 16 four-plane image");
static_assert(glyphColumns == glyphSide && glyphBytes == glyphSide * planeRowBytes, "a glyph row is one plane row");

// Ruler marks by glyph number: each pinyin initial at its first hanzi; "*" at
// the font's start, the third symbol row and the level-2 hanzi; an unlabelled
// one at the last glyph of a full font.
struct RulerMark {
    int16_t glyph;
    const char* label;
};
const RulerMark rulerMarks[] = {
    {0, "*"},     {188, "*"},   {658, "A"},   {694, "B"},   {878, "C"},   {1111, "D"},
    {1295, "E"},  {1317, "F"},  {1442, "G"},  {1597, "H"},  {1778, "J"},  {2073, "K"},
    {2173, "L"},  {2421, "M"},  {2572, "N"},  {2653, "O"},  {2661, "P"},  {2783, "Q"},
    {2940, "R"},  {2999, "S"},  {3285, "T"},  {3441, "W"},  {3561, "X"},  {3784, "Y"},
    {4090, "Z"},  {4490, "*"},  {7425, ""},
};
static_assert(sizeof rulerMarks / sizeof rulerMarks[0] == 27, "27 Ruler marks");

void clearCell(int16_t column, int16_t row) {
    int x = cellX(column);
    int y = rowY(row);
    bar(x, y, x + cellWidth - 1, y + cellHeight - 1);
}

// Sets every pixel of the glyph's square, so no earlier ink shows through.
using GlyphRenderer = void (*)(int16_t x, int16_t y, const uint8_t rows[glyphBytes]);

void imageRenderer(int16_t x, int16_t y, const uint8_t rows[glyphBytes]) {
    uint8_t image[glyphImageBytes] = {};
    image[0] = glyphSide - 1;
    image[1] = 0;
    image[2] = glyphSide - 1;
    image[3] = 0;
    for (int i = 0; i < glyphSide; ++i) {
        uint8_t* plane = image + imageHeaderBytes + (i * planes + inkPlaneSlot) * planeRowBytes;
        plane[0] = rows[2 * i];
        plane[1] = rows[2 * i + 1];
    }
    putimage(x, y, image, COPY_PUT);
}

void pixelRenderer(int16_t x, int16_t y, const uint8_t rows[glyphBytes]) {
    for (int i = 0; i < glyphSide; ++i) {
        for (int half = 0; half < 2; ++half) {
            uint8_t bits = rows[2 * i + half];
            for (int j = 0; j < 8; ++j, bits = static_cast<uint8_t>(bits << 1))
                putpixel(x + 8 * half + j, y + i, (bits & 0x80) ? pixelInk : black);
        }
    }
}

GlyphRenderer rendererOf(const EditorState& editor) {
    return editor.renderer == Renderer::pixel ? pixelRenderer : imageRenderer;
}

}  // namespace

bool enterGraphicsMode(EditorState& editor) {
    registerbgidriver(EGAVGA_driver);
    editor.graphDriver = DETECT;
    initgraph(&editor.graphDriver, &editor.graphMode, "");
    if (graphresult() != 0) return false;
    const int driver = editor.graphDriver;
    editor.renderer = (driver == EGA || driver == VGA) ? Renderer::image : Renderer::pixel;
    editor.rowCount = static_cast<int16_t>(textRowsFor(getmaxy()));
    return true;
}

void drawFirstScreen(EditorState& editor) {
    setcolor(menuColour);
    for (const MenuLabel& item : menuLabels)
        outtextxy(menuPlaceWidth * menuPlaceOf(item.code), menuRowOf(item.code) == 1 ? menuRow1Y : menuRow2Y,
                  item.label);

    setcolor(frameColour);
    for (int y : {paletteFrameY, menuFrameY, rulerFrameY, rowY(editor.rowCount) + bottomFrameOffset})
        line(0, y, lineEnd, y);

    setcolor(rulerColour);
    editor.glyphCount = glyphCountOf(fontLength(editor.font));
    // An empty font gives no marks; a click on the Ruler still goes to glyph 0.
    if (editor.glyphCount != 0) {
        int offset = rulerLabelHigh;
        for (const RulerMark& mark : rulerMarks) {
            auto x = static_cast<int16_t>(int32_t{mark.glyph} * lineEnd / editor.glyphCount);
            line(x, rulerTop, x, rulerBottom);
            outtextxy(x + 1, rulerTop + offset, mark.label);
            offset = offset == rulerLabelHigh ? rulerLabelLow : rulerLabelHigh;
        }
    }

    setfillstyle(SOLID_FILL, black);
    showPrompt(editor, nullptr);
    setwritemode(XOR_PUT);
}

namespace {

// ASCII in the 8 x 8 font; the rest of the name, read as UTF-8 (U+FFFD for a
// stray byte), as 16 x 16 glyphs from UNIFONT.16 in rows 0 to 15.
void showFileName(const EditorState& editor, const char* name) {
    const auto* p = reinterpret_cast<const uint8_t*>(name);
    const size_t size = std::strlen(name);
    int x = 0;
    for (size_t i = 0; i < size && x <= screenRight;) {
        if (p[i] < 0x80) {
            const char one[2] = {static_cast<char>(p[i]), 0};
            outtextxy(x, promptY, one);
            x += cellWidth;
            ++i;
            continue;
        }
        const Utf8Sequence q = readUtf8Sequence(p + i, size - i);
        uint8_t glyph[glyphBytes];
        readUnicodeGlyph(editor.unicodeFont, q.length > 0 ? q.character : replacementCharacter, glyph);
        rendererOf(editor)(static_cast<int16_t>(x), promptY, glyph);
        x += 2 * cellWidth;
        i += q.length > 0 ? static_cast<size_t>(q.length) : 1;
    }
}

bool holdsHighByte(const char* text) {
    for (; *text; ++text)
        if (static_cast<uint8_t>(*text) >= 0x80) return true;
    return false;
}

}  // namespace

void showPrompt(const EditorState& editor, const char* text) {
    setcolor(promptColour);
    // Glyphs of a name reach below the line; cleared with it so none stays
    // under a notice.
    const bool wide = holdsHighByte(editor.fileName);
    bar(0, promptY, screenRight, wide ? promptY + cellHeight - 1 : promptBottom);
    if (text || !wide) outtextxy(0, promptY, text ? text : editor.fileName);
    else showFileName(editor, editor.fileName);
    setcolor(textColour);
}

void drawPalette(const EditorState& editor, int16_t firstGlyph) {
    // Through the glyph cache, whole two-byte rows only, as in the text.
    GlyphRenderer render = rendererOf(editor);
    uint8_t glyph[glyphBytes];
    for (int i = 0; i < paletteGlyphs; ++i) {
        const int g = firstGlyph + i;
        if (g < namableGlyphs) {
            readGlyph(editor.font, static_cast<GlyphIndex>(g), glyph);
        } else {  // past what a glyph index names, in a font of over 1 MiB
            const size_t got = readFontBytes(editor.font, int64_t{g} * glyphBytes, glyph, glyphBytes) & ~size_t{1};
            std::memset(glyph + got, 0, glyphBytes - got);
        }
        render(static_cast<int16_t>(paletteCellWidth * i), paletteY, glyph);
    }
}

namespace {

// One one-byte character; LF clears its row from this cell to the right end.
void drawCell(int16_t column, int16_t row, uint8_t b) {
    int x = cellX(column);
    int y = rowY(row);
    if (b == lineFeed) {
        bar(x, y, lineEnd, y + cellHeight - 1);
        return;
    }
    bar(x, y, x + cellWidth - 1, y + cellHeight - 1);
    char one[2] = {static_cast<char>(b), 0};
    outtextxy(x, y + asciiShapeOffset, one);
}

// One glyph of the text area; index is b1 * 94 + b2 + 8273 of the signed bytes.
void drawGlyph(const EditorState& editor, int16_t column, int16_t row, int16_t index) {
    if (index < 0) index = static_cast<int16_t>(index + 752);
    // A code that names no glyph, or one past the font's end, shows blank.
    uint8_t glyph[glyphBytes];
    readGlyph(editor.font, index, glyph);
    rendererOf(editor)(static_cast<int16_t>(cellX(column)), static_cast<int16_t>(rowY(row)), glyph);
}

// A code of the text's own: the glyph of its character, from UNIFONT.16.
void drawOwnCode(const EditorState& editor, int16_t column, int16_t row, uint8_t lead, uint8_t trail) {
    uint8_t glyph[glyphBytes];
    readUnicodeGlyph(editor.unicodeFont, editor.ownCodes.character[ownCodeIndex(editor.ownCodes, lead, trail)], glyph);
    rendererOf(editor)(static_cast<int16_t>(cellX(column)), static_cast<int16_t>(rowY(row)), glyph);
}

}  // namespace

void drawTextFrom(const EditorState& editor, Cursor& k) {
    const TextBuffer& t = editor.text;
    while (k.row < editor.rowCount) {
        if (k.position >= t.end) {
            if (k.row >= 0) drawCell(k.column, k.row, lineFeed);
            for (++k.row; k.row < editor.rowCount; ++k.row)
                if (k.row >= 0) drawCell(1, k.row, lineFeed);
            return;
        }
        int16_t column = k.column;
        int16_t row = k.row;
        uint8_t b = t.bytes[k.position];
        int width = charLength(t, k.position);
        // Rows above the top one are walked, not drawn: they lie on the Ruler.
        if (row >= 0) {
            if (!isLeadByte(b)) {
                drawCell(column, row, b);
            } else if (width == 2 && ownCodeIndex(editor.ownCodes, b, t.bytes[k.position + 1]) >= 0) {
                drawOwnCode(editor, column, row, b, t.bytes[k.position + 1]);
            } else if (width == 2) {
                auto b1 = static_cast<int8_t>(b);
                auto b2 = static_cast<int8_t>(t.bytes[k.position + 1]);
                drawGlyph(editor, column, row, static_cast<int16_t>(b1 * 94 + b2 + 8273));
            } else {
                clearCell(column, row);  // a lone lead byte at the end: blank
            }
        }
        advance(t, k);
        // A row with no LF cell to clear it (it wraps with column 80 empty, or a
        // pair took the LF as its trail) is cleared from its next free column.
        if (row >= 0 && k.row != row && b != lineFeed && column + width <= screenColumns)
            drawCell(static_cast<int16_t>(column + width), row, lineFeed);
    }
}

void drawCursorMark(EditorState& editor, const Cursor& k) {
    // Drawn by exclusive-or: the same line again takes the old mark away.
    auto markLine = [](int column, int y) { line(cellX(column), y, cellX(column) + markLength, y); };
    setcolor(markColour);
    if (editor.markColumn > 0) markLine(editor.markColumn, editor.markY);
    editor.markColumn = k.column;
    editor.markY = static_cast<int16_t>(rowY(k.row) + markOffset);
    markLine(editor.markColumn, editor.markY);
    setcolor(textColour);
    // The input method composes at the cursor's cell.
    setTextCursor(cellX(k.column), rowY(k.row), cellWidth, cellHeight);
}
