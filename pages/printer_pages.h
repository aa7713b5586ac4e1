// The suite's printer streams turned back into the sheets a printer gives out:
// each sheet is the whole paper as dots at the printer's own grid.
//   PCL    100 dpi. Raster starts at the logical page's left edge (0.25 inch in,
//          0.24 on A4), 0.62 inch down; a row moves one dot down. FF gives out
//          the sheet and stays in raster; ESC E gives out a marked sheet and
//          forgets the resolution. Dots past the paper are lost, as on paper.
//   Epson  120 dpi across, 72 down. The head starts at the margin (0.25 inch);
//          TAB goes to the next 0.8-inch stop, space 0.1 inch, a bit image one
//          dot per column, CR back. LF feeds the line spacing (n/216 after
//          ESC 3 n, 1/6 inch at first); a pass of 8 rows prints from the row
//          nearest the paper. The form is 11 inches and feeds on past its end,
//          as continuous paper does.
//   ESC/POS A roll as wide as the images' rows (384 or 576 at 203 dpi, 512 at
//          180). An image prints from the paper's position down; ESC J n feeds
//          n dots; a cut gives out the piece since the last cut. No FF here.
// FF always gives out a sheet; the end gives out only a marked one, so hzpcl of
// an empty text makes no sheet while hzepson and the editor make one blank one.
// startPages, readPages per block, endPages once. Sheets go to the sink at once
// (one held, whatever the length); after a fault endPages still gives out the
// sheet in progress so nothing printed is lost. Nothing here prints or exits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "pages/paper_size.h"
#include "pages/printer_commands.h"

constexpr int pclDotsPerInch = 100;
constexpr int pclRasterResolution = 100;  // the only one the suite writes
constexpr int pclFirstRasterRow = 62;     // 0.62 inch
constexpr int pclLogicalPageLeft = 25;    // 0.25 inch; letter and every paper but A4
constexpr int pclLogicalPageLeftA4 = 24;  // 0.24 inch

// Epson motion is in 1/216 inch.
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

constexpr int escposNarrowRoll = 384;       // 58 mm at 203 dpi
constexpr int escposWideRoll = 576;         // 80 mm at 203 dpi
constexpr int escposWideRoll180 = 512;      // 80 mm at 180 dpi
constexpr int escposDotsPerInch = 203;
constexpr int escposDotsPerInch180 = 180;
constexpr int escposGridOf(int width) { return width == escposWideRoll180 ? escposDotsPerInch180 : escposDotsPerInch; }
// A print past 4 m at 203 dpi goes on the next sheet, within an image's limit.
constexpr int escposLongestPiece = 32767;

struct PrintedPage {
    PrinterLanguage language;
    int number;          // sheets counted from 1
    int width, height;   // dots across and down: the whole paper
    int dotsPerInchAcross, dotsPerInchDown;
    size_t stride;       // bytes a row
    const uint8_t* dots; // rows from the top; bit 7 of a byte is its leftmost dot; 1 is ink
    // 0 leaves the size to the document's paper.
    double widthPoints = 0, heightPoints = 0;
    bool ink(int x, int y) const { return (dots[static_cast<size_t>(y) * stride + x / 8] >> (7 - x % 8)) & 1; }
};

// False stops reading, for the caller's own reason (a failed output).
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

    // ESC/POS: the sheet is the roll since the last cut and grows as it feeds.
    int rollWidth = 0;            // dots across, from the first raster image; 0 before it
    uint64_t firstFormFeed = 0;   // where a form feed before the language stood
};

void startPages(PageReader& reader, const Paper& paper);

// False at a fault (reader.fault) or when the sink stopped.
bool readPages(PageReader& reader, const uint8_t* bytes, size_t size, const PageSink& sink);

// Gives out the sheet in progress (even after a fault) and checks the stream
// ended where a suite stream can. False when reader.fault holds a fault.
bool endPages(PageReader& reader, const PageSink& sink);
