/*
 * Prints the text by drawing it one screenful at a time and reading the pixels back. printText
 * moves the editor's own cursor through the text and hands the top of each drawn row to a band
 * routine, which turns the pixels into printer bytes. The screen must therefore stay as drawn
 * until its last row is sent.
 */
#include "editor/page_print.h"

#include "editor/screen.h"
#include "editor/screen_layout.h"
#include "platform/graphics/graphics.h"
#include "platform/printing/printer_port.h"

namespace {

constexpr int spacingRows = 8;       // blank pixel rows between two text rows
constexpr int pclMarginBytes = 8;    // 64 blank dots left of the text
constexpr int epsonIndent = 9;       // spaces before each pass
constexpr int passRows = 8;          // pixel rows of one Epson pass

static_assert(spacingRows == rowPitch - cellHeight, "the gap between rows prints blank");
// Every raster row of a text row: the margin and the 640 dots, 88 bytes.
constexpr PclRowHeader pclTextRowHeader = pclRowHeader(pclMarginBytes + lineEnd / 8);

static_assert(pclRowBytes == spacingRows * (sizeof pclEmptyRow - 1) +
                                 cellHeight * (pclTextRowHeader.size + pclMarginBytes + lineEnd / 8),
              "a PCL text row: 8 empty raster rows, 16 rows of 88 bytes with their headers");
static_assert(epsonRowBytes == 1 + 2 * (epsonIndent + sizeof epsonBitImage - 1 + 2 + lineEnd + 2),
              "an Epson text row: LF, two passes of 640 columns");
static_assert(lineEnd == 128 + 2 * 256, "the bit-image count bytes 128, 2");

int dot(int x, int y) { return getpixel(x, y) != 0 ? 1 : 0; }

}  // namespace

// Stops at the first zero byte, so zero data bytes, such as the PCL margin, go through
// biosPrinterWrite directly.
int printerWrite(const char* text) {
    int status = 0;
    for (const char* p = text; *p; ++p) status = biosPrinterWrite(static_cast<uint8_t>(*p));
    return status;
}

int printText(EditorState& editor, const char* prologue, BandRoutine band, int16_t pageLength) {
    Cursor& k = editor.cursor;
    k.column = 1;
    k.position = textStart;
    printerWrite(prologue);
    int16_t pageRow = 0;
    while (k.position < editor.text.end) {
        // Only the row starts over; the position stays where the last screenful ended.
        k.row = 0;
        drawTextFrom(editor, k);
        for (int r = 0; r < editor.rowCount; ++r) {
            // With a length of 40, rows 1 to 39 print, and the 40th comes after a form feed as row
            // 1.
            if (++pageRow >= pageLength) {
                biosPrinterWrite(formFeed);
                pageRow = 1;
            }
            band(static_cast<int16_t>(rowY(r)));
        }
    }
    return biosPrinterWrite(formFeed);
}

int pclBand(int16_t top) {
    int status = 0;
    for (int i = 0; i < spacingRows; ++i) status = printerWrite(pclEmptyRow);
    for (int t = top; t < top + cellHeight; ++t) {
        printerWrite(pclTextRowHeader.text);
        for (int i = 0; i < pclMarginBytes; ++i) biosPrinterWrite(0);
        uint8_t accumulator = 0;
        for (int x = 0; x <= screenRight; ++x) {
            // The leftmost dot ends in the highest bit: 1,0,0,0,0,0,0,1 gives 0x81. Eight shifts
            // push out the old byte, so nothing is cleared.
            accumulator = static_cast<uint8_t>(accumulator << 1 | dot(x, t));
            if (x % 8 == 7) status = biosPrinterWrite(accumulator);
        }
    }
    return status;
}

int epsonBand(int16_t top) {
    int status = biosPrinterWrite('\n');
    for (int pass = top; pass < top + cellHeight; pass += passRows) {
        for (int i = 0; i < epsonIndent; ++i) biosPrinterWrite(' ');
        printerWrite(epsonBitImage);
        // Low byte first: 640 goes out as 128, then 2.
        biosPrinterWrite(lineEnd % 256);
        biosPrinterWrite(lineEnd / 256);
        uint8_t accumulator = 0;
        for (int x = 0; x <= screenRight; ++x) {
            // One byte is a column of eight dots, the top one in the highest bit.
            for (int t = pass; t < pass + passRows; ++t) accumulator = static_cast<uint8_t>(accumulator << 1 | dot(x, t));
            biosPrinterWrite(accumulator);
        }
        biosPrinterWrite('\r');
        status = biosPrinterWrite('\n');
    }
    return status;
}
