// The sheets of a printer stream, one command at a time. A command out of
// place (a raster row outside raster, a resolution the suite never writes) is
// a fault; the sheet in progress is kept for endPages.
#include "pages/printer_pages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Rounds to the nearest dot rather than truncating, so a floating-point result just under a whole
// number doesn't lose a dot: 8.5 inches of paper at 100 dpi is 850.
int dotsFor(double points, int dotsPerInch) {
    return static_cast<int>(std::lround(points / pointsPerInch * dotsPerInch));
}

// Returns false so that a command handler can record the fault and stop the reading in one return
// statement.
bool fail(PageReader& r, const PrinterCommand& c, std::string what) {
    r.fault.found = true;
    r.fault.offset = c.offset;
    r.fault.what = std::move(what);
    return false;
}

// Sizes the sheet for the language. onCommand calls it before any handler runs, as the drawing
// code relies on the stride and buffers set here.
void setLanguage(PageReader& r, PrinterLanguage language) {
    r.language = language;
    if (language == PrinterLanguage::escpos) {
        // The roll's width comes with its first image.
        r.width = r.height = 0;
        r.stride = 0;
        r.dots.clear();
        return;
    }
    if (language == PrinterLanguage::pcl) {
        r.width = dotsFor(r.paper.widthPoints, pclDotsPerInch);
        r.height = dotsFor(r.paper.heightPoints, pclDotsPerInch);
        r.rasterLeft = isA4(r.paper) ? pclLogicalPageLeftA4 : pclLogicalPageLeft;
    } else {
        r.width = dotsFor(r.paper.widthPoints, epsonDotsPerInchAcross);
        r.height = dotsFor(r.paper.heightPoints, epsonDotsPerInchDown);
    }
    // Rounded up to whole bytes: 850 dots take 107 bytes, whose last 6 bits lie past the paper.
    r.stride = static_cast<size_t>((r.width + 7) / 8);
    r.dots.assign(r.stride * static_cast<size_t>(r.height), 0);
    // Eight rows are enough: a line feed leaves the feed at 2375 at most, which puts the top pin
    // on row 792, the first past the form, and the bottom pin on row 799.
    r.overflow.assign(r.stride * epsonPassRows, 0);
}

// A roll only fed before any image is given out at the narrow width.
void settleRollWidth(PageReader& r, int width) {
    r.rollWidth = r.width = width;
    r.stride = static_cast<size_t>(width / 8);
    // Rows fed before the width was known were only counted in the height; here they get their
    // blank dots.
    r.dots.assign(r.stride * static_cast<size_t>(r.height), 0);
}

// Hands the sheet to the sink and readies the reader for the next one. The page points into
// r.dots, which is blanked right after the call, so a sink that needs the dots later must copy
// them.
bool givePage(PageReader& r, const PageSink& sink) {
    const bool roll = r.language == PrinterLanguage::escpos;
    if (roll && r.rollWidth == 0) settleRollWidth(r, escposNarrowRoll);
    const int across = roll ? escposGridOf(r.width) : r.language == PrinterLanguage::pcl ? pclDotsPerInch : epsonDotsPerInchAcross;
    const int down = roll ? across : r.language == PrinterLanguage::pcl ? pclDotsPerInch : epsonDotsPerInchDown;
    PrintedPage page{r.language,
                     r.pagesDone + 1,
                     r.width,
                     r.height,
                     across,
                     down,
                     r.stride,
                     r.dots.data(),
                     roll ? r.width * pointsPerInch / across : r.paper.widthPoints,
                     roll ? r.height * pointsPerInch / down : r.paper.heightPoints};
    ++r.pagesDone;
    const bool taken = sink(page);
    // A roll starts its next piece with no rows but keeps its width and stride; a paper sheet
    // keeps its size and is blanked.
    if (roll) {
        r.height = 0;
        r.dots.clear();
    } else {
        std::fill(r.dots.begin(), r.dots.end(), 0);
    }
    r.marked = false;
    if (!taken) r.stopped = true;
    return taken;
}

// Leftmost dot in bit 7; dots past the paper's edge are dropped.
void putDots(PageReader& r, uint8_t* row, int x, const uint8_t* data, int count) {
    const int lastByte = static_cast<int>(r.stride) - 1;
    // Data bytes rarely line up with the row's, so each is split over two. At x = 25 the shift is
    // 1: 0x81 puts 0x40 in byte 3 and 0x80 in byte 4.
    const int shift = x % 8;
    int at = x / 8;
    for (int i = 0; i < count && at <= lastByte; ++i, ++at) {
        const uint8_t b = data[i];
        if (b == 0) continue;
        row[at] |= static_cast<uint8_t>(b >> shift);
        if (shift != 0 && at < lastByte) row[at + 1] |= static_cast<uint8_t>(b << (8 - shift));
    }
    // Clears the spare bits of the last byte: a width of 850 leaves 2 dots there, so the mask is
    // 0xC0.
    if (r.width % 8 != 0) row[lastByte] &= static_cast<uint8_t>(0xFF << (8 - r.width % 8));
}

bool pclCommand(PageReader& r, const PrinterCommand& c, const PageSink& sink) {
    switch (c.kind) {
    case CommandKind::pclPrinterReset: {
        // An unmarked sheet isn't given out, so a reset at the start of the stream or right after
        // a form feed makes no blank sheet.
        const bool give = r.marked;
        r.resolutionSet = false;
        r.rasterOn = false;
        r.rasterRow = pclFirstRasterRow;
        return !give || givePage(r, sink);
    }
    case CommandKind::pclRasterResolution:
        // Raster dots are copied one to one onto the sheet's grid, with no scaling, so another
        // resolution can't be placed.
        if (c.value != pclRasterResolution)
            return fail(r, c, "raster resolution " + std::to_string(c.value) + " dpi: the suite's streams are at " +
                                  std::to_string(pclRasterResolution));
        r.resolutionSet = true;
        return true;
    case CommandKind::pclStartRaster:
        if (c.value > 1) return fail(r, c, "start raster graphics with mode " + std::to_string(c.value));
        if (!r.resolutionSet) return fail(r, c, "raster graphics started before the raster resolution was set");
        r.rasterOn = true;
        return true;
    case CommandKind::pclRasterEnd: r.rasterOn = false; return true;
    case CommandKind::pclRasterRow:
        if (!r.rasterOn) return fail(r, c, "a raster row outside raster graphics");
        // A row below the paper or without data draws nothing, yet it still moves the position
        // down and marks the sheet.
        if (r.rasterRow < r.height && c.value > 0)
            putDots(r, r.dots.data() + static_cast<size_t>(r.rasterRow) * r.stride, r.rasterLeft, c.data, c.value);
        ++r.rasterRow;
        r.marked = true;
        return true;
    case CommandKind::pageEject:
        // rasterOn is left alone, so rows after the form feed go on at the top of the next sheet
        // without a new start command.
        r.rasterRow = pclFirstRasterRow;
        return givePage(r, sink);
    default: return fail(r, c, "an Epson command in a PCL stream");
    }
}

// The form's dot row under the head's top pin.
int epsonTopRow(const PageReader& r) { return (r.feed + epsonFeedPerRow / 2) / epsonFeedPerRow; }

// Prints one pass of 8 rows, a data byte per column. Each row goes to the sheet, to the overflow
// kept for the next form, or nowhere when the paper is shorter than the form.
void drawBitImage(PageReader& r, const PrinterCommand& c) {
    r.marked = true;
    const int top = epsonTopRow(r);
    const int left = epsonLeftMargin + r.headX;
    // The head moves by the full image even where the paper's edge clips it; `left` is taken
    // first, as the image starts at the old position.
    r.headX += c.value;
    for (int k = 0; k < epsonPassRows; ++k) {
        const int y = top + k;
        uint8_t* row = nullptr;
        if (y >= epsonFormRows) {
            row = r.overflow.data() + static_cast<size_t>(y - epsonFormRows) * r.stride;
            r.overflowMarked = true;
        } else if (y < r.height) {
            row = r.dots.data() + static_cast<size_t>(y) * r.stride;
        } else {
            continue;  // below the paper's edge, above the form's end
        }
        // The top pin is the byte's high bit: k = 0 tests 0x80, k = 7 tests 0x01.
        const uint8_t pin = static_cast<uint8_t>(0x80 >> k);
        const int end = std::min(left + c.value, r.width);
        for (int x = left; x < end; ++x)
            if (c.data[x - left] & pin) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
}

// Copies over the top rows instead of merging, so givePage must have blanked the sheet first.
void startWithOverflow(PageReader& r) {
    const size_t rows = std::min<size_t>(epsonPassRows, static_cast<size_t>(r.height));
    std::memcpy(r.dots.data(), r.overflow.data(), rows * r.stride);
    r.marked = r.overflowMarked;
    std::fill(r.overflow.begin(), r.overflow.end(), 0);
    r.overflowMarked = false;
}

bool epsonNextForm(PageReader& r, const PageSink& sink) {
    // Subtracts a form instead of zeroing, so the distance past the form's end carries over: 2360
    // + 36 = 2396 becomes 20, which is row 7 of the next form.
    r.feed -= epsonFormFeed;
    if (!givePage(r, sink)) return false;
    startWithOverflow(r);
    return true;
}

// Of these commands just the bit image marks a sheet, even one of no columns. Tabs, spaces and
// line feeds move the position without marking.
bool epsonCommand(PageReader& r, const PrinterCommand& c, const PageSink& sink) {
    switch (c.kind) {
    case CommandKind::epsonLineSpacing: r.lineSpacing = c.value; return true;
    case CommandKind::epsonBitImageColumns:
        if (c.value > 0) drawBitImage(r, c);
        else r.marked = true;
        return true;
    // Moves on even from a stop: 95 goes to 96, but 96 goes to 192.
    case CommandKind::epsonTab: r.headX = (r.headX / epsonTabStop + 1) * epsonTabStop; return true;
    case CommandKind::epsonCarriageReturn: r.headX = 0; return true;
    case CommandKind::epsonSpace: r.headX += epsonSpaceWidth; return true;
    case CommandKind::epsonLineFeed:
        r.headX = 0;
        r.feed += r.lineSpacing;
        // Keeps the feed below one form (2376), the bound that keeps drawBitImage inside the
        // overflow rows.
        while (r.feed >= epsonFormFeed)
            if (!epsonNextForm(r, sink)) return false;
        return true;
    case CommandKind::pageEject: {
        r.headX = 0;
        r.feed = 0;
        // The form feed skips the paper's rest, so a pass cut by the form loses it.
        std::fill(r.overflow.begin(), r.overflow.end(), 0);
        r.overflowMarked = false;
        return givePage(r, sink);
    }
    default: return fail(r, c, "a PCL command in an Epson stream");
    }
}

// The paper moves on one blank row; a piece at its longest goes out first, so
// a marked piece always has rows.
bool feedRow(PageReader& r, const PageSink& sink) {
    // Checked before the row is added, so a long feed or image is split over pieces of 32767 rows.
    if (r.height == escposLongestPiece && !givePage(r, sink)) return false;
    ++r.height;
    r.marked = true;
    // Until the first image sets the width, only the height grows; settleRollWidth makes the dots
    // later.
    if (r.rollWidth != 0) r.dots.resize(r.stride * static_cast<size_t>(r.height), 0);
    return true;
}

bool feedRoll(PageReader& r, int rows, const PageSink& sink) {
    for (int i = 0; i < rows; ++i)
        if (!feedRow(r, sink)) return false;
    return true;
}

bool printRaster(PageReader& r, const PrinterCommand& c, const PageSink& sink) {
    const int width = c.rowBytes * 8;
    if (width != escposNarrowRoll && width != escposWideRoll && width != escposWideRoll180)
        return fail(r, c, "a raster image " + std::to_string(width) + " dots wide: the suite's rolls are " +
                              std::to_string(escposNarrowRoll) + ", " + std::to_string(escposWideRoll) + " and " +
                              std::to_string(escposWideRoll180) + " dots wide");
    // Must come before the comparison below, so that the first image sets the roll's width and
    // later ones have to match it.
    if (r.rollWidth == 0) settleRollWidth(r, width);
    if (width != r.rollWidth)
        return fail(r, c, "a raster image " + std::to_string(width) + " dots wide on a roll of " +
                              std::to_string(r.rollWidth));
    // The width check above has ruled out a rowBytes of 0. As an example, 4800 bytes at 48 a row
    // are 100 rows.
    const int rows = c.value / c.rowBytes;
    for (int y = 0; y < rows; ++y) {
        // May give out a full piece or move the dots in memory, so the row's address is worked out
        // after it, from the new height.
        if (!feedRow(r, sink)) return false;
        std::memcpy(r.dots.data() + static_cast<size_t>(r.height - 1) * r.stride, c.data + static_cast<size_t>(y) * r.stride,
                    r.stride);
    }
    return true;  // an image of no rows prints nothing
}

bool escposCommand(PageReader& r, const PrinterCommand& c, const PageSink& sink) {
    switch (c.kind) {
    case CommandKind::escposReset: return true;  // the reader keeps no printer settings
    case CommandKind::escposPaperFeed: return feedRoll(r, c.value, sink);
    case CommandKind::escposRaster: return printRaster(r, c, sink);
    case CommandKind::escposCut:
        // The feed belongs to the piece being cut off, so it comes before the sheet is given out.
        if (!feedRoll(r, c.value, sink)) return false;
        // Two cuts in a row cut nothing off between them.
        return r.height == 0 || givePage(r, sink);
    default: return fail(r, c, "a command of another printer in an ESC/POS stream");
    }
}

// Settles the language, then passes the command to that language's handler. Form feeds that come
// first can't be given out yet, since the sheet's size depends on the language, so they are
// counted.
bool onCommand(PageReader& r, const PrinterCommand& c, const PageSink& sink) {
    if (r.language == PrinterLanguage::unknown) {
        const PrinterLanguage language = languageOf(c.kind);
        if (language == PrinterLanguage::unknown) {
            if (r.formFeedsBeforeLanguage++ == 0) r.firstFormFeed = c.offset;
            return true;
        }
        setLanguage(r, language);
        // The fault names the first form feed, not the command that revealed the language.
        if (language == PrinterLanguage::escpos && r.formFeedsBeforeLanguage > 0) {
            r.fault = StreamFault{true, r.firstFormFeed, "FF is no printer command in an ESC/POS stream"};
            return false;
        }
        // The held blank sheets go out before the current command runs, which keeps the sheets in
        // stream order.
        for (; r.formFeedsBeforeLanguage > 0; --r.formFeedsBeforeLanguage)
            if (!givePage(r, sink)) return false;
    }
    switch (r.language) {
    case PrinterLanguage::pcl: return pclCommand(r, c, sink);
    case PrinterLanguage::escpos: return escposCommand(r, c, sink);
    default: return epsonCommand(r, c, sink);
    }
}

}  // namespace

void startPages(PageReader& reader, const Paper& paper) {
    // Replaces the whole state, so a reader can be used again for another stream after a fault or
    // a stop.
    reader = PageReader{};
    reader.paper = paper;
}

bool readPages(PageReader& r, const uint8_t* bytes, size_t size, const PageSink& sink) {
    if (r.fault.found || r.stopped) return false;
    const bool ok = readCommands(r.commands, bytes, size, [&](const PrinterCommand& c) { return onCommand(r, c, sink); });
    // Faults found by onCommand are already in r.fault; those of the command level are copied, so
    // callers have one place to look.
    if (r.commands.fault.found) r.fault = r.commands.fault;
    return ok;
}

bool endPages(PageReader& r, const PageSink& sink) {
    if (r.stopped) return false;
    // An earlier fault is kept, as a stream broken off there would only add a misleading second
    // one.
    if (!r.fault.found && !endCommands(r.commands)) r.fault = r.commands.fault;
    if (!r.fault.found) {
        StreamFault& f = r.fault;
        if (r.commands.offset == 0) {
            f = StreamFault{true, 0, "the stream is empty"};
        } else if (r.language == PrinterLanguage::unknown) {
            f = StreamFault{true, r.commands.offset, "only form feeds: nothing tells the printer language"};
        } else if (r.language == PrinterLanguage::pcl && r.rasterOn) {
            f = StreamFault{true, r.commands.offset, "the stream ends inside raster graphics (cut short?)"};
        }
    }
    // Without a language the sheet has no size, so there is nothing to give out. The result can be
    // ignored because a refusal sets r.stopped, tested next.
    if (r.language != PrinterLanguage::unknown && r.marked) givePage(r, sink);
    // Drawing into the overflow also marks the current sheet, so that sheet was given out and
    // blanked just above.
    if (!r.stopped && r.overflowMarked) {
        // The last pass ran past the form: its rest starts the next sheet.
        startWithOverflow(r);
        givePage(r, sink);
    }
    // Also false when the sink stopped, in which case r.fault may be empty.
    return !r.fault.found && !r.stopped;
}
