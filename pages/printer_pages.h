// The suite's printer streams turned back into the sheets a printer would
// give out: each sheet the whole paper as a bitmap of dots at the printer's
// own grid, every dot where the printer puts it.
//
//   PCL    100 dots per inch both ways. Raster graphics start at the left
//          edge of the logical page (0.25 inch from the paper's edge; 0.24 on
//          A4) and at the first line of the page, 0.62 inch from the top; a
//          raster row moves down one dot. A form feed gives out the sheet
//          and the next one starts at the top again, still in raster
//          graphics; the reset (ESC E) gives out a sheet that has something
//          on it and forgets the raster resolution. Dots past the paper's
//          edges are lost, as on the printer.
//   Epson  120 dots per inch across, 72 down. The head starts at the left
//          margin, 0.25 inch from the paper's edge; a tab moves it to the next
//          tab stop (every 0.8 inch), a space 0.1 inch, a bit image one dot a
//          column, a carriage return back to the margin. A line feed moves the
//          paper by the line spacing (n/216 inch after ESC 3 n; 1/6 inch at
//          first) and the head back to the margin; a pass of 8 dot rows is
//          printed from the dot row nearest the paper's position. The form is
//          11 inches long: a form feed gives out the sheet, and feeding past
//          the form's end goes on to the next sheet, as continuous paper does.
//   ESC/POS A roll, as wide as the raster images' rows (384 or 576 dots at
//          203 dpi, 512 at 180), both ways at that grid. An image prints
//          from the paper's position down, its left edge at the paper's, and
//          the paper moves on by its rows; ESC J n feeds n dots. A cut gives
//          out the piece of roll printed since the last one, as long as it
//          is: one sheet a print. A form feed is no ESC/POS command.
//
// A form feed always gives out a sheet, blank or not; the end of the stream
// gives out the sheet in progress when something was printed on it (a
// raster row, a bit image; on a roll, a feed too). So a stream that prints nothing (hzpcl of an
// empty text) has no sheet, while hzepson's and the editor's prints of an
// empty text give one blank sheet, as the printer would feed it.
//
// Order of calls: startPages; readPages for each block of bytes; endPages
// once. Each finished sheet goes to the sink at once and is not kept: the
// reader holds one sheet, whatever the length of the stream. After a fault
// endPages still gives out the sheet in progress, so what the stream printed
// before the fault is never lost. Nothing here prints or exits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "pages/paper_size.h"
#include "pages/printer_commands.h"

// PCL geometry, in dots of 1/100 inch.
constexpr int pclDotsPerInch = 100;
constexpr int pclRasterResolution = 100;  // the only one the suite writes
constexpr int pclFirstRasterRow = 62;     // 0.62 inch
constexpr int pclLogicalPageLeft = 25;    // 0.25 inch; letter and every paper but A4
constexpr int pclLogicalPageLeftA4 = 24;  // 0.24 inch

// Epson geometry: dots of 1/120 inch across, dot rows of 1/72 inch, paper
// motion in 1/216 inch.
constexpr int epsonDotsPerInchAcross = 120;
constexpr int epsonDotsPerInchDown = 72;
constexpr int epsonFeedPerInch = 216;
constexpr int epsonFeedPerRow = epsonFeedPerInch / epsonDotsPerInchDown;
constexpr int epsonLeftMargin = 30;  // 0.25 inch
constexpr int epsonTabStop = 96;     // 8 pica characters, 0.8 inch
constexpr int epsonSpaceWidth = 12;  // a pica character, 0.1 inch
constexpr int epsonDefaultSpacing = 36;  // 1/6 inch
constexpr int epsonPassRows = 8;
constexpr int epsonFormInches = 11;
constexpr int epsonFormFeed = epsonFormInches * epsonFeedPerInch;
constexpr int epsonFormRows = epsonFormInches * epsonDotsPerInchDown;
static_assert(epsonFeedPerRow * epsonDotsPerInchDown == epsonFeedPerInch);
static_assert(epsonLeftMargin * 4 == epsonDotsPerInchAcross && epsonTabStop == 8 * epsonSpaceWidth);

// ESC/POS geometry: the roll's printable widths, in dots, and their grids.
constexpr int escposNarrowRoll = 384;       // 58 mm at 203 dpi
constexpr int escposWideRoll = 576;         // 80 mm at 203 dpi
constexpr int escposWideRoll180 = 512;      // 80 mm at 180 dpi
constexpr int escposDotsPerInch = 203;
constexpr int escposDotsPerInch180 = 180;
// The grid of a roll `width` dots wide: 203 dpi, 180 for the 512-dot roll.
constexpr int escposGridOf(int width) { return width == escposWideRoll180 ? escposDotsPerInch180 : escposDotsPerInch; }
// The longest sheet of a roll: a print that runs on past it (4 m at 203 dpi)
// goes on on the next one. It keeps a sheet within what an image may be.
constexpr int escposLongestPiece = 32767;

// One sheet as the printer gave it out.
struct PrintedPage {
    PrinterLanguage language;
    int number;          // sheets counted from 1
    int width, height;   // dots across and down: the whole paper
    int dotsPerInchAcross, dotsPerInchDown;
    size_t stride;       // bytes a row
    const uint8_t* dots; // rows from the top; bit 7 of a byte is its leftmost dot; 1 is ink
    // Its size: the paper's, or the piece of a roll's; 0 leaves it to the
    // document (the paper it was opened with).
    double widthPoints = 0, heightPoints = 0;
    bool ink(int x, int y) const { return (dots[static_cast<size_t>(y) * stride + x / 8] >> (7 - x % 8)) & 1; }
};

// Receives each sheet; returns false to stop reading (the caller's own
// reason, such as an output that failed).
using PageSink = std::function<bool(const PrintedPage&)>;

struct PageReader {
    Paper paper;                  // what the sheets are
    CommandReader commands;       // the stream's commands, and its faults
    StreamFault fault;            // the first fault of the stream, from either level
    bool stopped = false;         // the sink asked to stop
    int pagesDone = 0;            // sheets given out
    int formFeedsBeforeLanguage = 0;  // blank sheets fed before the stream said its language

    // The sheet being printed, once the language is known.
    PrinterLanguage language = PrinterLanguage::unknown;
    int width = 0, height = 0;    // in dots
    size_t stride = 0;
    std::vector<uint8_t> dots;
    bool marked = false;          // something was printed on it

    // PCL
    bool resolutionSet = false;   // ESC * t 100 R since the last reset
    bool rasterOn = false;        // between start and end raster graphics
    int rasterRow = pclFirstRasterRow;  // dot row the next raster row prints on
    int rasterLeft = pclLogicalPageLeft;

    // Epson
    int headX = 0;                // dots right of the left margin
    int feed = 0;                 // paper position below the top of the form, 1/216 inch
    int lineSpacing = epsonDefaultSpacing;  // 1/216 inch
    std::vector<uint8_t> overflow;  // the dot rows of a pass that run past the form's end
    bool overflowMarked = false;

    // ESC/POS: the sheet is the piece of roll since the last cut; `height`
    // is the paper fed so far and `dots` grows with it.
    int rollWidth = 0;            // dots across, from the first raster image; 0 before it
    uint64_t firstFormFeed = 0;   // where a form feed before the language stood
};

void startPages(PageReader& reader, const Paper& paper);

// Reads a block. Returns false at a fault (reader.fault) or when the sink
// stopped.
bool readPages(PageReader& reader, const uint8_t* bytes, size_t size, const PageSink& sink);

// The end of the stream: gives out the sheet in progress (also after a
// fault, unless the sink stopped) and checks that the stream ended where a
// printer stream of the suite can end. Returns false when reader.fault
// holds a fault, now or from before.
bool endPages(PageReader& reader, const PageSink& sink);
