// The page reader: where each language puts its dots on the paper, when a
// sheet is given out, and what a fault leaves.
#include "pages/printer_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A sheet as it was given out: its size and the places of its ink.
struct Sheet {
    PrinterLanguage language;
    int width, height;
    std::vector<std::pair<int, int>> ink;  // (x, y), row by row
};

// What a whole run left behind: the sheets in the order they came out, those from before a fault
// included, and the verdict of endPages with the reader's fault.
struct Read {
    std::vector<Sheet> sheets;
    bool ok = false;
    StreamFault fault;
};

// Runs a stream through one reader from startPages to endPages. A blockSize of 0 stands for the
// whole stream in one block; for an empty stream it stays 0, which does no harm as the loop below
// then never starts.
Read readAll(const std::string& stream, const Paper& paper = letterPaper(), size_t blockSize = 0) {
    PageReader reader;
    startPages(reader, paper);
    Read read;
    auto sink = [&](const PrintedPage& page) {
        Sheet sheet{page.language, page.width, page.height, {}};
        // Going down the rows and across each one fixes the order of the pairs, and the expected
        // lists have to be written in that order, not in the order of printing.
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x)
                if (page.ink(x, y)) sheet.ink.emplace_back(x, y);
        read.sheets.push_back(sheet);
        return true;
    };
    if (blockSize == 0) blockSize = stream.size();
    for (size_t at = 0; at < stream.size(); at += blockSize)
        if (!readPages(reader, reinterpret_cast<const uint8_t*>(stream.data()) + at,
                       std::min(blockSize, stream.size() - at), sink))
            break;
    // endPages is called after a failed readPages too. The fault cases count on that: it must
    // still return false there, and the sheet that was begun must be among those given out by
    // then.
    read.ok = endPages(reader, sink);
    read.fault = reader.fault;
    return read;
}

std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

using Ink = std::vector<std::pair<int, int>>;

// The resolution has to come before the start of raster graphics, which is a fault without it. The
// 12 bytes of this prologue count in the offsets of the fault cases.
const std::string pclStart = "\x1b*t100R\x1b*r0A";
// Empty data gives ESC*b0W, a row that prints nothing but still moves down one dot row.
std::string pclRow(const std::string& data) { return "\x1b*b" + std::to_string(data.size()) + "W" + data; }
const std::string pclEnd = "\x1b*rB\x1b" "E";
// The spacing is 24/216 inch, which is 8 dot rows at 72 to the inch.
const std::string epsonStart = "\x1b" "3\x18\r";
// The count of columns goes low byte first, one data byte to a column.
std::string bitImage(const std::string& columns) {
    return "\x1bL" + bytes({static_cast<int>(columns.size() % 256), static_cast<int>(columns.size() / 256)}) + columns;
}

// GS v 0 of `rows` rows of `rowBytes` bytes: `data`, then blank.
std::string raster(int rowBytes, int rows, const std::string& data = "") {
    std::string image = "\x1dv0" + bytes({0, rowBytes % 256, rowBytes / 256, rows % 256, rows / 256});
    // The data must not be longer than rowBytes * rows, or the count of blank bytes would wrap
    // around.
    return image + data + std::string(static_cast<size_t>(rowBytes * rows) - data.size(), '\0');
}
const std::string escposStart = "\x1b@";
// The last byte is extra feed before the cut, here none; a 2 in its place makes the piece 2 dot
// rows longer.
const std::string escposCut = "\x1dV\x42" + bytes({0});

// A row's highest bit is its leftmost dot. In the third PCL case 0x41 is the second byte, with
// bits 1 and 7 from the left set, so its dots lie 8 + 1 and 8 + 7 right of the edge at 25, and one
// row below 62 because an empty row came first.
TEST(PrinterPages, EachLanguagePutsItsDotsWhereThePrinterDoes) {
    // The Epson grid is 120 dots to the inch across and 72 down. The margin is 30 dots and the tab
    // adds 96, which gives 126; nine spaces of 12 dots lead to 138, and the blank first column
    // moves the ink to 139. In a column 0x80 is the top pin and 0x01 the bottom one, 7 rows lower.
    // After 12 rows, a feed of 2/216 inch adds two thirds of a row, and 12.67 goes to 13.
    const struct {
        const char* name;
        std::string stream;
        Paper paper;
        // For ESC/POS, the feed of 5 puts the first image at row 5. Its 48th byte, 0x02, is dot 47
        // * 8 + 6 = 382, and 0x01 in the next row is dot 383, the last of the roll. Two rows and a
        // feed of 1 lead to row 8.
        Ink firstSheet;
    } cases[] = {
        {"PCL on letter: the logical page's left edge, the first line", pclStart + pclRow("\x80") + pclEnd,
         letterPaper(), {{25, 62}}},
        {"PCL on A4", pclStart + pclRow("\x80") + pclEnd, a4Paper(), {{24, 62}}},
        {"PCL: each row one dot lower, 8 dots a byte", pclStart + pclRow("") + pclRow(bytes({0, 0x41})) + pclEnd,
         letterPaper(), {{25 + 9, 63}, {25 + 15, 63}}},
        {"Epson: the tab stop 0.8 inch in from the 0.25 inch margin, after a line feed of 24/216",
         epsonStart + "\n\t" + bitImage(bytes({0x80, 0x01})) + "\x0c", letterPaper(), {{126, 8}, {127, 15}}},
        {"Epson: nine spaces, and a bit image moves the head", epsonStart + "\n" + std::string(9, ' ') +
                                                                  bitImage(bytes({0, 0x80})) + bitImage("\x80") + "\x0c",
         letterPaper(), {{139, 8}, {140, 8}}},
        {"Epson: a carriage return goes back to the margin, a line feed too", "\r" + bitImage("\x80") + "\r" +
                                                                                  bitImage("\x40") + "\x1b" "3\x03\n" +
                                                                                  bitImage("\x80") + "\x0c",
         letterPaper(), {{30, 0}, {30, 1}}},
        {"Epson: 1/6 inch before any ESC 3; a position between dot rows goes to the nearest",
         "\n" + bitImage("\x80") + "\x1b" "3\x02\n" + bitImage("\x80") + "\x0c", letterPaper(), {{30, 12}, {30, 13}}},
        {"ESC/POS: an image from the paper's position down, from the roll's left edge to its right",
         escposStart + "\x1bJ\x05" + raster(48, 2, "\x80" + std::string(46, '\0') + "\x02" + std::string(47, '\0') + "\x01") +
             "\x1bJ\x01" + raster(48, 1, "\x20") + escposCut,
         letterPaper(), {{0, 5}, {382, 5}, {383, 6}, {2, 8}}},
    };
    for (const auto& c : cases) {
        Read read = readAll(c.stream, c.paper);
        EXPECT_TRUE(read.ok) << c.name << ": " << read.fault.what;
        // This has to end the test on a failure, since the first sheet is indexed right after it.
        ASSERT_EQ(read.sheets.size(), 1u) << c.name;
        EXPECT_EQ(read.sheets[0].ink, c.firstSheet) << c.name;
    }
}

// Each stream has the least that yields a sheet. An empty PCL row counts as printed, so the reset
// gives the sheet out; the empty bit image tells the language, which a form feed alone does not.
// A4 is 8.27 by 11.69 inches, so 120 and 72 dots to the inch make 992 by 842.
TEST(PrinterPages, SheetsAreTheWholePaperAtThePrintersGrid) {
    const struct {
        const char* name;
        std::string stream;
        Paper paper;
        int width, height;
    } cases[] = {
        {"PCL, letter", pclStart + pclRow("") + pclEnd, letterPaper(), 850, 1100},
        {"PCL, A4", pclStart + pclRow("") + pclEnd, a4Paper(), 827, 1169},
        {"Epson, letter", bitImage("") + "\x0c", letterPaper(), 1020, 792},
        {"Epson, A4", bitImage("") + "\x0c", a4Paper(), 992, 842},
    };
    for (const auto& c : cases) {
        Read read = readAll(c.stream, c.paper);
        ASSERT_EQ(read.sheets.size(), 1u) << c.name;
        EXPECT_EQ(read.sheets[0].width, c.width) << c.name;
        EXPECT_EQ(read.sheets[0].height, c.height) << c.name;
    }
}

// A receipt is a piece of roll: as wide as its images, as long as the
// print, at 203 dpi (180 for the 512-dot roll), whatever the paper.
TEST(PrinterPages, AReceiptIsOnePieceOfRollAsLongAsThePrint) {
    const struct {
        const char* name;
        std::string stream;
        // The lengths are sums of image rows and feeds: 3 rows, a feed of 10 and 2 at the cut make
        // 15. With no image to set the width, the feed of 60 comes out 384 wide.
        std::vector<std::pair<int, int>> sizes;  // of the sheets, in dots
        int dpi;
    } cases[] = {
        {"58 mm: 3 rows, 10 dots of feed, 2 more at the cut", escposStart + raster(48, 3) + "\x1bJ\x0a\x1dV\x42\x02",
         {{384, 15}}, 203},
        {"80 mm", raster(72, 32) + "\x1bJ\x08" + escposCut, {{576, 40}}, 203},
        {"80 mm at 180 dpi", raster(64, 16) + escposCut, {{512, 16}}, 180},
        {"hzescpos, an empty text: the end feed, cut off, as wide as the narrow roll", escposStart + "\x1bJ\x3c" + escposCut,
         {{384, 60}}, 203},
        {"two prints, two pieces; a cut right after a cut cuts nothing",
         escposStart + raster(72, 2) + escposCut + escposCut + escposStart + raster(72, 5) + escposCut, {{576, 2}, {576, 5}},
         203},
        {"a print that ends without its cut still gives its piece", escposStart + raster(48, 4), {{384, 4}}, 203},
        {"an image of no rows prints nothing", escposStart + raster(48, 0), {}, 203},
        {"a print longer than the longest sheet goes on on the next",
         escposStart + raster(48, 1) + [] {
             // ESC J has a single byte for its feed, so 255 is the most at once. With the one
             // image row, 129 of them make 32896 dot rows, and what is over escposLongestPiece
             // must come out as a second piece with no row lost.
             std::string feeds;
             for (int i = 0; i < 129; ++i) feeds += "\x1bJ\xff";
             return feeds;
         }() + escposCut,
         {{384, escposLongestPiece}, {384, 1 + 129 * 255 - escposLongestPiece}}, 203},
    };
    for (const auto& c : cases) {
        // The same sizes are expected for both papers, which shows that a receipt takes nothing
        // from the paper.
        for (const Paper& paper : {letterPaper(), a4Paper()}) {
            PageReader reader;
            startPages(reader, paper);
            std::vector<std::pair<int, int>> sizes;
            auto sink = [&](const PrintedPage& page) {
                sizes.emplace_back(page.width, page.height);
                EXPECT_EQ(page.dotsPerInchAcross, c.dpi) << c.name;
                EXPECT_EQ(page.dotsPerInchDown, c.dpi) << c.name;
                EXPECT_DOUBLE_EQ(page.widthPoints, page.width * 72.0 / c.dpi) << c.name;
                EXPECT_DOUBLE_EQ(page.heightPoints, page.height * 72.0 / c.dpi) << c.name;
                return true;
            };
            // The result can be dropped here because endPages reports an earlier fault as well.
            readPages(reader, reinterpret_cast<const uint8_t*>(c.stream.data()), c.stream.size(), sink);
            EXPECT_TRUE(endPages(reader, sink)) << c.name << ": " << reader.fault.what;
            EXPECT_EQ(sizes, c.sizes) << c.name;
        }
    }
}

// A form feed always gives out a sheet; the end of the stream and the PCL
// reset only one that has something printed on it.
TEST(PrinterPages, WhenASheetIsGivenOut) {
    const struct {
        const char* name;
        std::string stream;
        // One count of ink dots for each sheet, so {} means no sheet and {0} one blank sheet. A
        // raster row of zero bytes gives {0}: it leaves no ink, yet the sheet counts as printed
        // on. Form feeds ahead of the language have to wait for it, since the size of their sheets
        // depends on it.
        std::vector<size_t> inkOnSheets;
    } cases[] = {
        {"hzpcl, an empty text: nothing printed, no sheet", pclStart + pclEnd, {}},
        {"hzepson, an empty text: the form feed feeds one blank sheet", epsonStart + "\x0c", {0}},
        {"the editor's PCL print of an empty text", pclStart + "\x0c\x1b*rB", {0}},
        {"a blank raster row is something printed", pclStart + pclRow(std::string(3, '\0')) + pclEnd, {0}},
        {"rows, a form feed, rows: raster graphics go on from the top of the next sheet",
         pclStart + pclRow("\x01") + "\x0c" + pclRow("\x01") + pclRow("\x01") + pclEnd, {1, 2}},
        {"a form feed right before the reset gives no second sheet", pclStart + pclRow("\x01") + "\x0c" + pclEnd, {1}},
        {"a stream that ends without its reset still gives its sheet", epsonStart + "\n" + bitImage("\x01"), {1}},
        {"form feeds before the language are blank sheets of its size", "\x0c\x0c" + epsonStart + bitImage("\x01"),
         {0, 0, 1}},
        {"the reset forgets nothing printed before it", pclStart + pclRow("\x01") + pclEnd + pclStart + pclRow("\x03") + pclEnd,
         {1, 2}},
    };
    for (const auto& c : cases) {
        Read read = readAll(c.stream);
        EXPECT_TRUE(read.ok) << c.name << ": " << read.fault.what;
        std::vector<size_t> ink;
        for (const auto& sheet : read.sheets) ink.push_back(sheet.ink.size());
        EXPECT_EQ(ink, c.inkOnSheets) << c.name;
    }
}

TEST(PrinterPages, DotsPastTheEdgesAreLostAndContinuousPaperFeedsOn) {
    // From 0.25 inch on letter, byte 103 of a row holds dots 849 to 856: only
    // the first is on the paper; byte 110 is off it whole.
    Read wide = readAll(pclStart + pclRow(std::string(103, '\0') + "\xc0" + std::string(6, '\0') + "\xff") + pclEnd);
    // The byte 0xc0 sets dots 849 and 850, one on each side of the edge of a sheet 850 dots wide.
    ASSERT_EQ(wide.sheets.size(), 1u);
    EXPECT_EQ(wide.sheets[0].ink, (Ink{{849, 62}}));

    std::string tall = pclStart;
    // Row i lands at 62 + i, so 1037 is the last row of the sheet, 1099, and 1038 is the first one
    // past it. Its dot must vanish and must not start a second sheet.
    for (int i = 0; i < 1100; ++i) tall += pclRow(i == 1037 || i == 1038 ? "\x80" : "");
    Read cut = readAll(tall + pclEnd);
    ASSERT_EQ(cut.sheets.size(), 1u) << "a laser printer's raster stops at the paper's end";
    EXPECT_EQ(cut.sheets[0].ink, (Ink{{25, 1099}}));

    // 11 inches are 99 line feeds of 24/216 inch. After 98 of them and one of
    // 9/216 the pass starts at dot row 787 (of 792): its bottom pin prints on
    // the next sheet, at row 2.
    std::string feed = epsonStart + std::string(98, '\n') + "\x1b" "3\x09\n" + bitImage("\x81") + "\n\n" +
                       bitImage("\x80") + "\x0c";
    Read flow = readAll(feed);
    ASSERT_EQ(flow.sheets.size(), 2u);
    EXPECT_EQ(flow.sheets[0].ink, (Ink{{30, 787}}));
    // The pass at 787 has its bottom pin at 794, which is row 2 of the next sheet. Two more feeds
    // of 3 rows lead to 793, row 1 there, so the dot printed last comes first in the list.
    EXPECT_EQ(flow.sheets[1].ink, (Ink{{30, 1}, {30, 2}}));

    // A stream that ends right after such a pass still gives out the rest of
    // it, on a sheet of its own.
    Read ended = readAll(epsonStart + std::string(98, '\n') + "\x1b" "3\x09\n" + bitImage("\x81"));
    ASSERT_EQ(ended.sheets.size(), 2u);
    EXPECT_EQ(ended.sheets[0].ink, (Ink{{30, 787}}));
    EXPECT_EQ(ended.sheets[1].ink, (Ink{{30, 2}}));
}

// A PCL row of one byte is 6 bytes long, so 12 + 6 + 1 + 6 = 25 is the end of the stream cut
// between rows, and the '!' after one more row is at 31. The second image on the roll starts at 2
// + 8 + 48 = 58. The form feed before ESC/POS is faulted at its own offset, 0, although only the
// command after it tells the language.
TEST(PrinterPages, AFaultKeepsWhatWasPrintedBeforeIt) {
    const struct {
        const char* name;
        std::string stream;
        uint64_t offset;
        std::string what;
        // Counts the sheet that was begun as well as the finished ones: a form feed between two
        // rows and then a fault make 2.
        size_t sheets;
    } cases[] = {
        {"an empty stream", "", 0, "the stream is empty", 0},
        {"only form feeds", "\x0c\x0c", 2, "only form feeds: nothing tells the printer language", 0},
        {"a resolution the suite never writes", "\x1b*t300R", 0, "raster resolution 300 dpi: the suite's streams are at 100", 0},
        {"raster graphics before the resolution", "\x1b*r0A", 0, "raster graphics started before the raster resolution was set", 0},
        {"a raster row outside raster graphics", "\x1b*t100R\x1b*b0W", 7, "a raster row outside raster graphics", 0},
        {"a PCL stream cut between rows", pclStart + pclRow("\x01") + "\x0c" + pclRow("\x01"), 25,
         "the stream ends inside raster graphics (cut short?)", 2},
        {"a fault on the second sheet keeps the first and what the second had",
         pclStart + pclRow("\x01") + "\x0c" + pclRow("\x01") + "\x1b*b1Wx!", 31, "'!' (0x21) is no printer command in a PCL stream", 2},
        {"a raster image of a width no roll has", escposStart + raster(10, 1), 2,
         "a raster image 80 dots wide: the suite's rolls are 384, 576 and 512 dots wide", 0},
        {"a roll that changes its width keeps what it printed", escposStart + raster(48, 1, "\x01") + raster(72, 1), 58,
         "a raster image 576 dots wide on a roll of 384", 1},
        {"a form feed before ESC/POS", "\x0c" + escposStart, 0, "FF is no printer command in an ESC/POS stream", 0},
    };
    for (const auto& c : cases) {
        // Here 0 is the whole stream in one block. With one byte a block, the fault and the sheets
        // kept must be the same.
        for (size_t block : {size_t{0}, size_t{1}}) {
            Read read = readAll(c.stream, letterPaper(), block);
            EXPECT_FALSE(read.ok) << c.name;
            EXPECT_EQ(read.fault.offset, c.offset) << c.name;
            EXPECT_EQ(read.fault.what, c.what) << c.name;
            EXPECT_EQ(read.sheets.size(), c.sheets) << c.name;
        }
    }
}

}  // namespace
