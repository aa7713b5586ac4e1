// The graphics library on the headless screen, read back with getpixel.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "font/ascii_font.h"
#include "platform/graphics/screen_dump.h"
#include "platform_test_support.h"

namespace {

using Rows = std::vector<std::string>;

// Gives each test of the fixture a fresh graphics mode on the headless screen and drops it
// afterwards, so a colour, fill style or write mode set in one test does not reach the next. The
// tests draw through the library's calls and read the result back with region, countNonZero or
// getpixel. The plain TEST cases call enterGraphics and resetGraphicsForTest themselves because
// they need settings of their own.
class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override { enterGraphics(); }
    void TearDown() override { resetGraphicsForTest(); }
};

TEST(GraphicsAdapter, DetectsTheAdapterOfTheSettings) {
    struct Case {
        const char* name;
        const char* adapter;
        int maxy;
        int mode;
    } cases[] = {
        {"default", "", 479, 2},
        {"vga", "vga", 479, 2},
        {"ega", "ega", 349, 1},
        {"other", "other", 479, 0},
    };
    for (const Case& c : cases) {
        MachineSettings m;
        m.adapter = c.adapter;
        auto [driver, mode] = enterGraphics(m);
        ASSERT_EQ(graphresult(), 0) << c.name;
        EXPECT_EQ(getmaxx(), 639) << c.name;
        EXPECT_EQ(getmaxy(), c.maxy) << c.name;
        EXPECT_EQ(mode, c.mode) << c.name;
        // The driver number separates ega and vga; for "other" it must be positive but neither of
        // those two, so the case pins no exact value.
        if (std::string(c.adapter) == "ega") EXPECT_EQ(driver, EGA) << c.name;
        else if (std::string(c.adapter) == "other") EXPECT_TRUE(driver > 0 && driver != EGA && driver != VGA) << c.name << " " << driver;
        else EXPECT_EQ(driver, VGA) << c.name;
    }
    resetGraphicsForTest();
}

TEST(GraphicsAdapter, FailsWithoutTheRegisteredDriverOrForAnUnknownSetting) {
    // The environment is set by hand here because enterGraphics registers the real driver, which
    // would hide the failure under test.
    resetGraphicsForTest();
    setenv("HZ_DISPLAY", "headless", 1);
    unsetenv("HZ_KEYS");
    unsetenv("HZ_ADAPTER");
    // A refused registration must not count as one: the initgraph that follows still has to fail.
    EXPECT_LT(registerbgidriver("some other driver"), 0);
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    EXPECT_LT(graphresult(), 0) << "no driver registered";

    MachineSettings m;
    m.adapter = "cga";
    // This time the right driver is registered, so the error can come only from the adapter
    // setting.
    enterGraphics(m);
    EXPECT_LT(graphresult(), 0) << "HZ_ADAPTER=cga";
    resetGraphicsForTest();
}

TEST_F(GraphicsTest, StartsBlackWithWhiteInkSolidFillAndCopyMode) {
    EXPECT_EQ(countNonZero(0, 0, 640, 480), 0);
    line(0, 0, 3, 0);
    bar(0, 1, 1, 1);
    // In exclusive-or mode this second drawing would turn pixel (0, 0) from 15 back to 0, and the
    // first row would read ".FFF.".
    line(0, 0, 0, 0);  // copy mode: drawing again changes nothing
    EXPECT_EQ(region(0, 0, 5, 2), (Rows{"FFFF.", "FF..."}));
}

TEST_F(GraphicsTest, BarFillsBothCornersByOverwritingAndIsClipped) {
    setfillstyle(SOLID_FILL, 4);
    bar(0, 0, 9, 9);
    setfillstyle(SOLID_FILL, 3);
    bar(2, 1, 5, 3);
    // The region starts at x = 1, so the bar over x 2 to 5 shows as characters 1 to 4 of rows 1 to
    // 3.
    EXPECT_EQ(region(1, 0, 6, 5), (Rows{"444444", "433334", "433334", "433334", "444444"}));

    setfillstyle(SOLID_FILL, 0);  // the editor's clearing bar
    bar(5, 3, 2, 1);              // corners given the other way round
    EXPECT_EQ(region(1, 0, 6, 5), (Rows{"444444", "4....4", "4....4", "4....4", "444444"}));

    setwritemode(XOR_PUT);  // applies to line only
    setfillstyle(SOLID_FILL, 6);
    bar(630, 470, 700, 600);
    // Only x = 0 and 1 of this bar are on the screen, hence "66." in row 470 and nothing in row
    // 469 above it.
    bar(-20, 470, 1, 479);
    EXPECT_EQ(region(636, 476, 4, 4), (Rows{"6666", "6666", "6666", "6666"}));
    EXPECT_EQ(countNonZero(630, 470, 10, 10), 100);
    EXPECT_EQ(region(0, 469, 3, 2), (Rows{"...", "66."}));

    setfillstyle(EMPTY_FILL, 9);  // the background colour, whatever the colour
    // The write mode is still XOR_PUT. A bar that combined colour 0 by exclusive or would leave
    // the 4s of the first bar standing, so a count of 0 shows that it overwrites.
    bar(0, 0, 9, 9);
    EXPECT_EQ(countNonZero(0, 0, 10, 10), 0);
}

TEST_F(GraphicsTest, LinesIncludeBothEndsAndFollowTheSlope) {
    setcolor(2);
    line(0, 0, 7, 2);
    // The row is 2x/7 rounded to the nearest: x = 1 gives 0.29 and stays in row 0, x = 2 gives
    // 0.57 and moves to row 1, x = 6 gives 1.71 and reaches row 2.
    EXPECT_EQ(region(0, 0, 8, 3), (Rows{"22......", "..2222..", "......22"}));
    setfillstyle(SOLID_FILL, 0);
    bar(0, 0, 20, 20);
    setcolor(5);
    line(1, 1, 1, 1);  // a point
    EXPECT_EQ(region(0, 0, 3, 3), (Rows{"...", ".5.", "..."}));
}

// Every direction from the middle of a square, to the eight octants and the
// axes: both ends drawn, one pixel a step along the longer axis, each step
// moving at most one pixel on either axis, and the same pixels whichever end
// comes first.
TEST_F(GraphicsTest, LinesInEveryOctantAreUnbrokenAndSymmetric) {
    // Offsets from the centre to the far end. Beside the octants and axes there are exact
    // diagonals, where neither axis is the longer, and two slopes close to them.
    const std::pair<int, int> ends[] = {{17, 3},  {17, -3}, {-17, 3}, {-17, -3}, {3, 17},  {-3, 17},
                                        {3, -17}, {-3, -17}, {17, 0}, {-17, 0},  {0, 17},  {0, -17},
                                        {12, 12}, {-12, 12}, {9, 14}, {-14, -9}};
    const int cx = 100, cy = 100;
    for (auto [dx, dy] : ends) {
        std::string name = std::to_string(dx) + "," + std::to_string(dy);
        setfillstyle(SOLID_FILL, 0);
        bar(0, 0, 300, 300);
        setcolor(7);
        line(cx, cy, cx + dx, cy + dy);
        std::vector<std::pair<int, int>> pixels;
        // The longest offset is 17, so a window of 20 on each side leaves a margin in which a line
        // that overshoots its end would be counted.
        for (int y = cy - 20; y <= cy + 20; ++y)
            for (int x = cx - 20; x <= cx + 20; ++x)
                if (getpixel(x, y)) pixels.push_back({x, y});
        // For (17, 3) this is 17 steps, so 18 pixels with both ends included.
        int steps = std::max(std::abs(dx), std::abs(dy));
        EXPECT_EQ(static_cast<int>(pixels.size()), steps + 1) << name;
        EXPECT_EQ(getpixel(cx, cy), 7u) << name;
        EXPECT_EQ(getpixel(cx + dx, cy + dy), 7u) << name;
        // Along the longer axis there is exactly one pixel for each coordinate.
        std::set<int> along;
        // Duplicates collapse in the set. As the pixel count is also steps + 1, a matching set
        // size means that no two pixels share a coordinate on the longer axis. On an exact
        // diagonal x is used.
        for (auto [x, y] : pixels) along.insert(std::abs(dx) >= std::abs(dy) ? x : y);
        EXPECT_EQ(static_cast<int>(along.size()), steps + 1) << name;
        // Unbroken: every pixel but the ends has a neighbour on each side.
        for (auto [x, y] : pixels) {
            // Neighbours count in all eight directions. A gap would give an inner pixel fewer than
            // two, and a doubled corner would give some pixel more.
            int neighbours = 0;
            for (auto [u, v] : pixels)
                if ((u != x || v != y) && std::abs(u - x) <= 1 && std::abs(v - y) <= 1) ++neighbours;
            bool end = (x == cx && y == cy) || (x == cx + dx && y == cy + dy);
            EXPECT_EQ(neighbours, end ? 1 : 2) << name << " at " << x << "," << y;
        }
        // Both scans go row by row, so the two lists are comparable whichever end the line was
        // drawn from. The fill colour is still 0, so the bar below clears the first line.
        auto before = pixels;
        bar(0, 0, 300, 300);
        line(cx + dx, cy + dy, cx, cy);
        pixels.clear();
        for (int y = cy - 20; y <= cy + 20; ++y)
            for (int x = cx - 20; x <= cx + 20; ++x)
                if (getpixel(x, y)) pixels.push_back({x, y});
        EXPECT_EQ(pixels, before) << name << " drawn the other way round";
    }
}

TEST_F(GraphicsTest, LinesAreClippedAtTheScreenEdges) {
    setcolor(1);
    // x = 640 is one past the last column, 639. Written without clipping, it would land at x = 0
    // of row 37.
    line(0, 36, 640, 36);  // the editor's frame line
    EXPECT_EQ(countNonZero(0, 36, 640, 1), 640);
    EXPECT_EQ(countNonZero(0, 35, 640, 1), 0);
    EXPECT_EQ(countNonZero(0, 37, 640, 1), 0) << "x = 640 must not wrap into the next row";

    // Unclipped, this vertical line would wrap to x = 0 of rows 101 to 201, which the count over
    // rows 90 to 389 takes in.
    line(640, 100, 640, 200);  // wholly outside
    line(-5, 300, -1, 310);
    EXPECT_EQ(countNonZero(0, 90, 640, 300), 0);

    // Clipping must not bend the line: the part inside still runs through (0, 0), (1, 1), (2, 2)
    // and (3, 3), as it would on an unlimited plane.
    line(-10, -10, 3, 3);
    EXPECT_EQ(region(0, 0, 5, 5), (Rows{"1....", ".1...", "..1..", "...1.", "....."}));
    line(636, 476, 650, 490);
    EXPECT_EQ(region(635, 475, 5, 5), (Rows{".....", ".1...", "..1..", "...1.", "....1"}));
}

TEST_F(GraphicsTest, ExclusiveOrLineDrawnTwiceLeavesTheScreenAsItWas) {
    setfillstyle(SOLID_FILL, 5);
    bar(0, 118, 40, 126);
    setcolor(2);
    outtextxy(16, 110, "Ab");
    // The screen holds one byte per pixel, so 640 * 480 bytes copy the whole of it for the
    // comparison below.
    std::vector<uint8_t> before(currentScreen().pixels, currentScreen().pixels + 640 * 480);

    setwritemode(XOR_PUT);
    setcolor(14);
    line(0, 122, 8, 122);  // the cursor mark
    // 5 ^ 14 is 11, and 11 ^ 14 gives 5 again, which is why drawing the same line twice restores
    // the background.
    EXPECT_EQ(getpixel(0, 122), 5u ^ 14u);
    EXPECT_EQ(getpixel(9, 122), 5u);
    line(3, 100, 30, 140);
    // The lines are taken off in the order they were drawn, not in reverse; exclusive or gives the
    // same result in either order.
    line(0, 122, 8, 122);
    line(3, 100, 30, 140);
    EXPECT_TRUE(std::memcmp(before.data(), currentScreen().pixels, before.size()) == 0);

    setwritemode(COPY_PUT);
    line(0, 122, 8, 122);
    line(0, 122, 8, 122);
    EXPECT_EQ(getpixel(0, 122), 14u);
}

TEST_F(GraphicsTest, TextDrawsTheAsciiShapesInkOnly) {
    setfillstyle(SOLID_FILL, 4);
    bar(0, 0, 40, 20);
    setcolor(2);
    outtextxy(3, 5, "AW");
    // Each character is a cell of 8 by 8, so "AW" covers 16 columns. The 4s are the bar showing
    // through where the shape has no ink, including the empty bottom row.
    EXPECT_EQ(region(3, 5, 16, 8), (Rows{
                                       "4422444422444224",
                                       "4222244422444224",
                                       "2244224422444224",
                                       "2244224422424224",
                                       "2222224422222224",
                                       "2244224422242224",
                                       "2244224422444224",
                                       "4444444444444444",
                                   }));
    EXPECT_EQ(region(3, 4, 16, 1)[0], std::string(16, '4'));
    EXPECT_EQ(region(3, 13, 16, 1)[0], std::string(16, '4'));

    // Every character of the built-in font, at its place 8 pixels apart.
    setfillstyle(SOLID_FILL, 0);
    bar(0, 0, 639, 479);
    std::string all;
    // Codes start at 1 because a zero byte would end the C string. The 79 characters take 632
    // pixels and so fit on one row of the screen.
    for (int c = 1; c < 80; ++c) all += static_cast<char>(c);
    setcolor(15);
    outtextxy(0, 200, all.c_str());
    for (int c = 1; c < 80; ++c)
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col) {
                // The font has 8 bytes for each character, one per row from the top, with the
                // highest bit as the leftmost pixel.
                bool ink = asciiFont[c * 8 + row] & (0x80 >> col);
                ASSERT_EQ(getpixel(8 * (c - 1) + col, 200 + row), ink ? 15u : 0u) << "character " << c;
            }
}

TEST_F(GraphicsTest, BytesFromOneHundredTwentyEightDrawNothingButKeepTheirPlace) {
    setcolor(3);
    // The literal is cut into pieces because "\x80A" would be read as a single hex escape. The
    // cells start at x = 0, 8, 16, 24 and 32, so the two A's stand at 8 and 32.
    outtextxy(0, 0, "\x80" "A" "\xC8\xFF" "A");
    EXPECT_EQ(countNonZero(0, 0, 8, 8), 0);
    EXPECT_EQ(countNonZero(16, 0, 16, 8), 0);
    EXPECT_EQ(region(8, 0, 8, 8), region(32, 0, 8, 8));
    EXPECT_GT(countNonZero(8, 0, 8, 8), 0);
}

TEST_F(GraphicsTest, TextIsClippedAtTheScreenEdges) {
    setcolor(12);
    outtextxy(632, 476, "WW");  // the second W and the lower rows fall outside
    // Four columns and three rows are cut off, so the corner shows columns 4 to 7 of the shape,
    // starting with its row 3.
    outtextxy(-4, -3, "W");
    EXPECT_EQ(region(632, 476, 8, 4), (Rows{"CC...CC.", "CC...CC.", "CC...CC.", "CC.C.CC."}));
    EXPECT_EQ(region(0, 0, 4, 2), (Rows{".CC.", "CCC."}));
    // The three pixels are the "CCC." checked above. The hidden left columns of screen row 2
    // would, if they wrapped, appear at x 636 to 638 of this row and raise the count.
    EXPECT_EQ(countNonZero(0, 1, 640, 1), 3) << "nothing wraps round from the row below";
}

TEST_F(GraphicsTest, PutpixelAndGetpixelStayOnTheScreen) {
    putpixel(639, 0, 9);
    putpixel(640, 0, 7);  // would be (0, 1) if it wrapped
    putpixel(-1, 5, 7);
    putpixel(0, 480, 7);
    // 0x1C is 28, and its low 4 bits are 12.
    putpixel(3, 3, 0x1C);  // the colour is taken at 4 bits
    EXPECT_EQ(getpixel(639, 0), 9u);
    EXPECT_EQ(getpixel(0, 1), 0u);
    EXPECT_EQ(getpixel(3, 3), 12u);
    // Only (639, 0) and (3, 3) may be lit; the three writes outside the screen leave no trace
    // anywhere.
    EXPECT_EQ(countNonZero(0, 0, 640, 480), 2);
    EXPECT_EQ(getpixel(640, 0), 0u);
    EXPECT_EQ(getpixel(-1, 0), 0u);
    EXPECT_EQ(getpixel(0, 480), 0u);
}

// A 3 x 2 image with colours 1 2 4 / 8 15 0, written plane by plane.
const uint8_t smallImage[] = {
    2, 0, 1, 0,              // width - 1, height - 1 (little-endian words)
    0x00, 0x20, 0x40, 0x80,  // row 0: planes 3, 2, 1, 0
    0xC0, 0x40, 0x40, 0x40,  // row 1
};

TEST_F(GraphicsTest, PutimageTakesTheColoursFromThePlanes) {
    setfillstyle(SOLID_FILL, 7);
    bar(0, 0, 10, 10);
    // A pixel's colour takes one bit from each plane. In row 1 the byte 0xC0 of plane 3 gives 8 to
    // the first two pixels, and 0x40 in the other planes adds 4 + 2 + 1 to the second, which makes
    // 8 and 15. The third pixel is 0 and still overwrites the 7.
    putimage(2, 3, smallImage, COPY_PUT);
    EXPECT_EQ(region(1, 2, 5, 4), (Rows{"77777", "71247", "78F.7", "77777"}));
}

TEST_F(GraphicsTest, PutimageOfTheEditorsGlyphImageCoversItsSquare) {
    // 16 x 16, only plane 1 set: green ink on black, every pixel written.
    std::vector<uint8_t> image(4 + 16 * 4 * 2, 0);
    // The header holds width - 1 and height - 1 as words; their high bytes stay 0 from the
    // vector's initial fill.
    image[0] = 15;
    image[2] = 15;
    for (int row = 0; row < 16; ++row) {
        // A row is 8 bytes: planes 3, 2, 1 and 0 with two bytes each, so plane 1 starts at byte 4.
        uint8_t* planes = &image[4 + row * 8];
        planes[4] = row == 0 ? 0x81 : 0;  // plane 1, first byte
        planes[5] = row == 0 ? 0x01 : (row == 15 ? 0xFF : 0);
    }
    setfillstyle(SOLID_FILL, 7);
    bar(0, 0, 40, 40);
    putimage(8, 8, image.data(), COPY_PUT);
    Rows shown = region(8, 8, 16, 16);
    // 0x81 lights columns 0 and 7, and 0x01 in the second byte lights column 15.
    EXPECT_EQ(shown[0], "2......2.......2");
    EXPECT_EQ(shown[7], "................");
    EXPECT_EQ(shown[15], "........22222222");
    // The row above and the column to the right keep the 7s, so the image covers exactly 16 by 16.
    EXPECT_EQ(region(7, 7, 18, 1)[0], std::string(18, '7'));
    EXPECT_EQ(region(24, 8, 1, 16), Rows(16, "7"));
}

TEST_F(GraphicsTest, PutimageIsClippedAtTheScreenEdges) {
    putimage(638, 478, smallImage, COPY_PUT);
    // Only the image's lower row from its second pixel on is visible: colours 15 and 0. With the
    // four pixels of the other corner this makes 5 lit pixels.
    putimage(-1, -1, smallImage, COPY_PUT);
    EXPECT_EQ(region(638, 478, 2, 2), (Rows{"12", "8F"}));
    EXPECT_EQ(region(0, 0, 3, 2), (Rows{"F..", "..."}));
    EXPECT_EQ(countNonZero(0, 0, 640, 480), 5);
}

TEST(ScreenDump, EncodesEachPixelAsItsPaletteColour) {
    uint8_t pixels[3 * 2] = {0, 1, 6, 9, 14, 15};
    std::vector<uint8_t> bytes = encodeScreenDump(pixels, 3, 2);
    std::string header = "P6\n3 2\n255\n";
    // Six pixels at three bytes each, red, green and blue in that order, follow the text header.
    ASSERT_EQ(bytes.size(), header.size() + 18);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + header.size()), header);
    const uint8_t rgb[18] = {0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0xAA, 0x55, 0x00,
                             0x55, 0x55, 0xFF, 0xFF, 0xFF, 0x55, 0xFF, 0xFF, 0xFF};
    EXPECT_TRUE(std::memcmp(bytes.data() + header.size(), rgb, 18) == 0);
    EXPECT_EQ(defaultPalette[3], 0x00AAAAu);
    EXPECT_EQ(defaultPalette[8], 0x555555u);
    EXPECT_EQ(defaultPalette[12], 0xFF5555u);
}

TEST(ScreenDump, ClosegraphWritesTheLastScreen) {
    struct Case {
        const char* name;
        const char* adapter;
        int height;
    } cases[] = {{"vga", "vga", 480}, {"ega", "ega", 350}};
    for (const Case& c : cases) {
        MachineSettings m;
        m.adapter = c.adapter;
        m.screenDump = tempPath(std::string("dump_") + c.name + ".ppm");
        // An old file is removed first, so whatever is read below was written in this run.
        std::remove(m.screenDump.c_str());
        enterGraphics(m);
        putpixel(0, 0, 4);
        // The last pixel of the picture, so its colour must be the last three bytes of the file.
        // This also checks that the dump has the adapter's height and not a fixed one.
        putpixel(639, c.height - 1, 13);
        closegraph();
        std::string dump = readFile(m.screenDump);
        std::string header = "P6\n640 " + std::to_string(c.height) + "\n255\n";
        ASSERT_EQ(dump.size(), header.size() + 640u * c.height * 3) << c.name;
        EXPECT_EQ(dump.substr(0, header.size()), header) << c.name;
        // The length is given because the string holds zero bytes, at which a plain literal would
        // end.
        EXPECT_EQ(dump.substr(header.size(), 6), std::string("\xAA\x00\x00\x00\x00\x00", 6)) << c.name;
        EXPECT_EQ(dump.substr(dump.size() - 3), "\xFF\x55\xFF") << c.name;
    }
    resetGraphicsForTest();
}

}  // namespace
