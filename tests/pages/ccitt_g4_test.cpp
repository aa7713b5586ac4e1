// The Group 4 coder, checked by an independent decoder: sheets drawn into a
// PDF page by the renderer and read back by poppler's pdftoppm dot by dot.
// The sheets hold runs at both edges, widths that are not whole bytes, runs
// of every length up to past the longest make-up code, and rows that code in
// each of the modes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pages/page_render.h"
#include "pages_test_support.h"

namespace {

constexpr int sheetDpi = 100;
constexpr int readDpi = 400;  // 4 x 4 pixels a dot
constexpr int pixelsPerDot = readDpi / sheetDpi;

struct SheetCase {
    const char* name;
    int width, height;
    std::function<bool(int x, int y)> ink;
};

// Whether dot x is black in a row of runs of `first`, first + 1, first + 2,
// ... dots, white first.
bool increasingRuns(int x, int first) {
    bool black = false;
    for (int run = first, end = first; end <= x; end += ++run) black = !black;
    return black;
}

// Below a white row every run is coded as it is (horizontal mode), so each
// row of runs follows a white one.
bool belowWhite(int y) { return y % 2 == 1; }

uint32_t noise(int x, int y) {
    uint32_t h = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

const SheetCase sheetCases[] = {
    {"ink at both edges, 101 wide", 101, 40,
     [](int x, int y) { return x == 0 || x == 100 || (y % 7 == 3 && x >= 90) || (y % 5 == 0 && x < 9); }},
    {"black rows and white rows, 83 wide", 83, 30, [](int, int y) { return y % 3 != 1; }},
    {"a checkerboard of single dots, 64 wide", 64, 20, [](int x, int y) { return (x + y) % 2 == 0; }},
    {"steps one to four dots wide (vertical and pass modes)", 200, 60,
     [](int x, int y) { return (x + y * (1 + y % 4)) % 23 < 11; }},
    {"every run shorter than 64 in both colours", 2800, 140,
     [](int x, int y) { return belowWhite(y) && increasingRuns(x, y / 2); }},
    {"every make-up code in both colours", 2800, 170,
     [](int x, int y) {
         const int j = y / 2, length = 64 * (j / 2 + 1) + j * 23 % 64;
         return belowWhite(y) && ((x < length) == (j % 2 == 1));
     }},
    {"long black runs from the left edge", 2700, 24, [](int x, int y) { return x < 2560 + 5 * y; }},
    {"long white runs to ink at the right edge", 2700, 24, [](int x, int y) { return x >= 2600 + 4 * y; }},
    {"noise", 333, 80, [](int x, int y) { return noise(x, y) % 3 == 0; }},
};

TEST(CcittG4, PdfPagesDecodeToTheSheet) {
    ScratchFolder dir;
    for (const SheetCase& c : sheetCases) {
        const size_t stride = static_cast<size_t>((c.width + 7) / 8);
        std::vector<uint8_t> dots(stride * static_cast<size_t>(c.height), 0);
        Bitmap expected = blankSheet(c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (c.ink(x, y)) {
                    dots[static_cast<size_t>(y) * stride + static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> x % 8);
                    expected[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
                }
        const PrintedPage page{PrinterLanguage::pcl, 1, c.width, c.height, sheetDpi, sheetDpi, stride, dots.data()};
        const Paper paper{"sheet", c.width * pointsPerInch / sheetDpi, c.height * pointsPerInch / sheetDpi};

        std::string pdf;
        PdfDocument document;
        openPdf(document, paper, [&pdf](const uint8_t* bytes, size_t size) {
            pdf.append(reinterpret_cast<const char*>(bytes), size);
            return true;
        });
        ASSERT_TRUE(addPdfPage(document, page)) << c.name;
        ASSERT_TRUE(closePdf(document)) << c.name;
        EXPECT_NE(pdf.find("/CCITTFaxDecode"), std::string::npos) << c.name;
        writeFile(dir.path("sheet.pdf"), pdf);

        EXPECT_EQ(firstDifference(expected, pdfDots(dir.path("sheet.pdf"), 1, readDpi, pixelsPerDot, pixelsPerDot)), "")
            << c.name;
    }
}

}  // namespace
