// How the window shows the screen, without SDL: where the picture stands in
// the window's pixels, the scale the window opens at, and how the window's
// pixels are drawn from the screen's.
//
// The picture is always shown at 4:3, as a monitor of the PC showed every
// mode (VGA's 640 x 480 as it is, EGA's 640 x 350 stretched to it), as large
// as the window allows and centred, the rest black. Each axis is scaled on
// its own: by a whole factor nearest-neighbour; by any other "sharp", that
// is, nearest-neighbour to the next whole multiple and then linear down to
// the window, so every screen pixel stays a crisp block and the blocks are
// even, with at most a one-pixel blend between two of them.
#pragma once

#include <cstdint>
#include <vector>

constexpr int pictureWidth = 640;   // the picture's shape at scale 1, for every adapter
constexpr int pictureHeight = 480;
static_assert(pictureWidth * 3 == pictureHeight * 4, "4:3");

struct ViewRect {
    int x, y, w, h;  // pixels of the window's output
};

// The scale the window opens at, counted in halves (2 is 1 x, 3 is 1.5 x):
// the largest whose picture fits the desktop's usable area, at least 2.
int openingScaleHalves(int usableWidth, int usableHeight);

// The picture's place in an output of the given size: 4:3, centred.
ViewRect fitView(int outputWidth, int outputHeight);

// How one output pixel along an axis is drawn: from source pixels i0 and i1,
// mixed with weight w1 / 256 of i1 (0: i0 alone).
struct AxisTap {
    int16_t i0, i1;
    uint16_t w1;
};
constexpr int tapUnit = 256;
// The taps of `output` pixels drawn from `source` pixels.
std::vector<AxisTap> axisTaps(int source, int output);

// The source pixel under output pixel p of an axis whose view starts at
// `start` and is `length` long; clamped to the source.
int sourcePixel(int p, int start, int length, int source);

// The output rectangle that covers source rectangle (x, y, w, h) of a
// screen of `screenHeight` rows shown in `view`.
ViewRect outputRect(const ViewRect& view, int screenHeight, int x, int y, int w, int h);

// Draws output rows [top, bottom) of the view from `picture` (0xRRGGBB, rows
// of `sourceWidth` pixels), into `out`, whose row r is the view's row top + r,
// `outPitch` pixels apart; a row's pixels start at out[r * outPitch].
// `columns` and `rows` are the view's taps (axisTaps).
void scaleRows(const uint32_t* picture, int sourceWidth, const std::vector<AxisTap>& columns,
               const std::vector<AxisTap>& rows, int top, int bottom, uint32_t* out, int outPitch);
