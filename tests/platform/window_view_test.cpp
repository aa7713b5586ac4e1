// Where the window shows the screen and how: the opening scale, the view
// rectangle and the mouse transform, the input method's rectangle, and the
// sharp scaling of a row of pixels.
#include "platform/graphics/window_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The result counts half steps of a 640 x 480 screen, so 3 means 1.5 x. The tighter side decides:
// 1920 x 1050 allows 3 x across but only 2.19 x down, which rounds down to 4 halves. The last case
// pins the lower limit of 2 halves, even where the window then exceeds the usable area.
TEST(WindowView, OpensAtTheLargestHalfScaleThatFitsTheUsableArea) {
    struct Case {
        const char* name;
        int usableWidth, usableHeight;
        int halves;
    } cases[] = {
        {"a 1366 x 768 laptop with a panel", 1366, 740, 3},
        {"1366 x 768 whole", 1366, 768, 3},
        {"1280 x 1024", 1280, 1024, 4},
        {"1920 x 1080 with a panel", 1920, 1050, 4},
        {"2560 x 1440", 2560, 1440, 6},
        {"3840 x 2160", 3840, 2160, 9},
        {"exactly 1.5 x", 960, 720, 3},
        {"a pixel short of 1.5 x", 959, 720, 2},
        {"smaller than the screen: still 1 x", 300, 200, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(openingScaleHalves(c.usableWidth, c.usableHeight), c.halves) << c.name;
}

TEST(WindowView, KeepsFourToThreeLetterboxedAndMapsTheMouseAndTheCursorThroughIt) {
    struct Point {
        int outX, outY;        // an output pixel
        int screenX, screenY;  // the screen pixel under it
    };
    struct Case {
        const char* name;
        int outputWidth, outputHeight, screenHeight;
        ViewRect view;
        std::vector<Point> points;
        ViewRect cursorCell;  // where the cell at (8, 104), 8 x 16, stands
    } cases[] = {
        {"1 x", 640, 480, 480, {0, 0, 640, 480}, {{0, 0, 0, 0}, {639, 479, 639, 479}, {320, 240, 320, 240}}, {8, 104, 8, 16}},
        {"1.5 x", 960, 720, 480, {0, 0, 960, 720},
         {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 1, 1}, {3, 3, 2, 2}, {959, 719, 639, 479}}, {12, 156, 12, 24}},
        {"2 x", 1280, 960, 480, {0, 0, 1280, 960}, {{1, 1, 0, 0}, {2, 3, 1, 1}, {1279, 959, 639, 479}}, {16, 208, 16, 32}},
        {"EGA at 1 x, shown 4:3", 640, 480, 350, {0, 0, 640, 480},
         {{0, 479, 0, 349}, {0, 240, 0, 175}, {639, 0, 639, 0}}, {8, 142, 8, 22}},
        {"EGA at 2 x", 1280, 960, 350, {0, 0, 1280, 960}, {{0, 959, 0, 349}, {0, 480, 0, 175}}, {16, 285, 16, 44}},
        {"resized wider: bars left and right", 1000, 600, 480, {100, 0, 800, 600},
         {{100, 0, 0, 0}, {50, 300, 0, 240}, {500, 300, 320, 240}, {899, 599, 639, 479}, {999, 0, 639, 0}},
         {110, 130, 10, 20}},
        {"resized taller: bars above and below", 700, 900, 480, {0, 187, 700, 525},
         {{0, 0, 0, 0}, {0, 187, 0, 0}, {699, 711, 639, 479}, {699, 899, 639, 479}}, {8, 300, 9, 18}},
        {"smaller than the screen", 320, 240, 480, {0, 0, 320, 240}, {{1, 1, 2, 2}, {319, 239, 638, 478}}, {4, 52, 4, 8}},
    };
    for (const Case& c : cases) {
        // Only the output size goes in, so a 350-line screen gets the same 4:3 rectangle as a
        // 480-line one, its rows stretched to fill it. For 700 x 900 the width limits: 525 rows
        // are used, and half of the 375 left over, rounded down, puts the top at 187.
        ViewRect v = fitView(c.outputWidth, c.outputHeight);
        EXPECT_EQ(v.x, c.view.x) << c.name;
        EXPECT_EQ(v.y, c.view.y) << c.name;
        EXPECT_EQ(v.w, c.view.w) << c.name;
        EXPECT_EQ(v.h, c.view.h) << c.name;
        for (const Point& p : c.points) {
            // Positions in the bars clamp to the nearest edge pixel. With the view at x 100 and
            // 800 wide, 50 gives 0, 999 gives 639, and 500 gives (500 - 100) * 640 / 800 = 320.
            EXPECT_EQ(sourcePixel(p.outX, v.x, v.w, 640), p.screenX) << c.name << " at " << p.outX << "," << p.outY;
            EXPECT_EQ(sourcePixel(p.outY, v.y, v.h, c.screenHeight), p.screenY)
                << c.name << " at " << p.outX << "," << p.outY;
        }
        // The expected sizes agree with rounding both edges down and subtracting, not with
        // rounding the size down: for EGA at 1 x, 104 * 480 / 350 gives 142 and 120 * 480 / 350
        // gives 164, so the height is 22, while 16 * 480 / 350 alone would give 21.
        ViewRect cell = outputRect(v, c.screenHeight, 8, 104, 8, 16);
        EXPECT_EQ(cell.x, c.cursorCell.x) << c.name;
        EXPECT_EQ(cell.y, c.cursorCell.y) << c.name;
        EXPECT_EQ(cell.w, c.cursorCell.w) << c.name;
        EXPECT_EQ(cell.h, c.cursorCell.h) << c.name;
    }
}

// One row of the picture scaled: '.' black, '#' white, '+' half of each.
std::string scaledRow(const std::string& pixels, int output) {
    std::vector<uint32_t> row;
    for (char c : pixels) row.push_back(c == '#' ? 0xFFFFFF : 0x000000);
    // One source row to one output row keeps the vertical axis out of the result, so only the
    // column taps shape the string.
    std::vector<AxisTap> columns = axisTaps(static_cast<int>(row.size()), output), rows = axisTaps(1, 1);
    std::vector<uint32_t> out(static_cast<size_t>(output));
    scaleRows(row.data(), static_cast<int>(row.size()), columns, rows, 0, 1, out.data(), output);
    std::string shown;
    // Half of 0xFF rounds down to 0x7F. Any other value becomes '?', which no expected string
    // contains, so an uneven blend fails the comparison.
    for (uint32_t p : out) shown += p == 0 ? '.' : p == 0xFFFFFF ? '#' : p == 0x7F7F7F ? '+' : '?';
    return shown;
}

// For ".#.#" at 1.5 x, doubling gives "..##..##"; output pixel 1 is then centred at 1.5, midway
// between black and white, hence '+'. In "..##" the edge falls exactly between two output pixels,
// so nothing blends.
TEST(WindowView, AWholeScaleIsNearestNeighbourAndAnyOtherSharp) {
    struct Case {
        const char* name;
        std::string pixels;
        int output;
        std::string shown;
    } cases[] = {
        {"1 x", ".#.#", 4, ".#.#"},
        {"2 x", ".#.#", 8, "..##..##"},
        {"3 x", ".#", 6, "...###"},
        // Nearest to 2 x, then linear down: every pixel a block, one blend at most between two.
        {"1.5 x", ".#.#", 6, ".+#.+#"},
        {"1.5 x of a block", "..##", 6, "...###"},
        {"2.5 x", ".#.#", 10, "..+##..+##"},
    };
    for (const Case& c : cases) EXPECT_EQ(scaledRow(c.pixels, c.output), c.shown) << c.name;
}

TEST(WindowView, TapsStayOnTheSourceInOrderAndWholeScalesNeverBlend) {
    struct Case {
        const char* name;
        int source, output;
        bool whole;
    } cases[] = {
        {"1 x", 640, 640, true},     {"2 x", 640, 1280, true},    {"1.5 x", 640, 960, false},
        {"EGA rows at 1 x", 350, 480, false}, {"EGA rows at 2 x", 350, 960, false},
        {"a resized window", 480, 601, false}, {"smaller", 640, 500, false},
    };
    for (const Case& c : cases) {
        std::vector<AxisTap> taps = axisTaps(c.source, c.output);
        // Stops the test on a wrong count, since front() and back() below need a non-empty vector.
        ASSERT_EQ(static_cast<int>(taps.size()), c.output) << c.name;
        EXPECT_EQ(taps.front().i0, 0) << c.name;
        EXPECT_EQ(taps.back().i1, c.source - 1) << c.name;
        bool blends = false;
        for (size_t o = 0; o < taps.size(); ++o) {
            const AxisTap& t = taps[o];
            // Both indices must be readable even when the second has no weight, so at the last
            // pixel i1 may equal i0. A full weight on i1 is ruled out.
            EXPECT_TRUE(t.i0 >= 0 && t.i1 < c.source && (t.i1 == t.i0 || t.i1 == t.i0 + 1) && t.w1 < tapUnit)
                << c.name << " at " << o;
            if (o > 0) {
                EXPECT_GE(t.i0, taps[o - 1].i0) << c.name << " at " << o;
            }
            blends = blends || t.w1 != 0;
        }
        // Checked both ways: a whole scale must have no weighted second tap, and any other scale
        // here must have at least one.
        EXPECT_EQ(blends, !c.whole) << c.name;
    }
}

}  // namespace
