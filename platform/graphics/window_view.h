// How the window shows the screen, without SDL. The picture is 4:3, as a PC
// monitor showed every mode (EGA's 640 x 350 stretched), as large as fits,
// centred on black. Each axis scales on its own: whole factors nearest-
// neighbour, others nearest-neighbour up to the next whole multiple and then
// linear down, so pixels stay even crisp blocks with at most a one-pixel blend.
#pragma once

#include <cstdint>
#include <vector>

constexpr int pictureWidth = 640;   // the picture's shape at scale 1, for every adapter
constexpr int pictureHeight = 480;
static_assert(pictureWidth * 3 == pictureHeight * 4, "4:3");

struct ViewRect {
    int x, y, w, h;  // pixels of the window's output
};

// In halves (2 is 1 x, 3 is 1.5 x): the largest that fits the desktop's
// usable area, at least 2.
int openingScaleHalves(int usableWidth, int usableHeight);

ViewRect fitView(int outputWidth, int outputHeight);

// One output pixel of an axis: i0 mixed with w1 / 256 of i1 (0: i0 alone).
struct AxisTap {
    int16_t i0, i1;
    uint16_t w1;
};
constexpr int tapUnit = 256;
std::vector<AxisTap> axisTaps(int source, int output);

// Clamped to the source.
int sourcePixel(int p, int start, int length, int source);

ViewRect outputRect(const ViewRect& view, int screenHeight, int x, int y, int w, int h);

// View rows [top, bottom) from `picture` (0xRRGGBB) into `out`, whose row r
// (at out[r * outPitch]) is view row top + r; `columns` and `rows` from axisTaps.
void scaleRows(const uint32_t* picture, int sourceWidth, const std::vector<AxisTap>& columns,
               const std::vector<AxisTap>& rows, int top, int bottom, uint32_t* out, int outPitch);
