/*
 * Works out where the picture lies in an output and scales pixels into it. fitView gives the
 * rectangle, axisTaps turns each output column or row into two source positions and a weight, and
 * scaleRows draws a strip from those taps, first across, then down. sourcePixel and outputRect
 * convert positions between the view and the screen. Nothing is kept between calls, so the taps
 * must be built for the very sizes of the picture and the view.
 */
#include "platform/graphics/window_view.h"

#include <algorithm>
#include <cstring>

namespace {

// Blends red and blue in one multiplication, the empty green byte between them taking blue's
// fraction. The weights add up to 256, so the sums fit 32 bits. With w 128, black and white give
// 0x7F7F7F.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t w) {
    if (w == 0 || a == b) return a;
    uint32_t rb = ((a & 0xFF00FF) * (tapUnit - w) + (b & 0xFF00FF) * w) >> 8;
    uint32_t g = ((a & 0x00FF00) * (tapUnit - w) + (b & 0x00FF00) * w) >> 8;
    return (rb & 0xFF00FF) | (g & 0x00FF00);
}

void scaleRow(const uint32_t* source, const std::vector<AxisTap>& columns, uint32_t* out) {
    for (size_t x = 0; x < columns.size(); ++x) {
        const AxisTap& t = columns[x];
        out[x] = mix(source[t.i0], source[t.i1], t.w1);
    }
}

}  // namespace

int openingScaleHalves(int usableWidth, int usableHeight) {
    // For 1920 x 1080, 4 halves need 1280 x 960 and 5 would need 1200 rows, so the result is 4.
    int halves = 2;
    while (pictureWidth * (halves + 1) / 2 <= usableWidth && pictureHeight * (halves + 1) / 2 <= usableHeight) ++halves;
    return halves;
}

ViewRect fitView(int outputWidth, int outputHeight) {
    outputWidth = std::max(outputWidth, 1);
    outputHeight = std::max(outputHeight, 1);
    int w = outputWidth, h = outputHeight;
    // Cross-multiplied to compare the shapes without fractions. An output of 1920 x 1080 is too
    // wide: w becomes 1440, with 240 columns left free on either side.
    if (static_cast<long>(outputWidth) * pictureHeight > static_cast<long>(outputHeight) * pictureWidth)
        w = std::max(1, static_cast<int>(static_cast<long>(outputHeight) * pictureWidth / pictureHeight));
    else
        h = std::max(1, static_cast<int>(static_cast<long>(outputWidth) * pictureHeight / pictureWidth));
    return ViewRect{(outputWidth - w) / 2, (outputHeight - h) / 2, w, h};
}

std::vector<AxisTap> axisTaps(int source, int output) {
    std::vector<AxisTap> taps(static_cast<size_t>(std::max(output, 0)));
    if (source <= 0) return taps;
    int whole = (output + source - 1) / source;  // the next whole multiple at or above the scale
    whole = std::max(whole, 1);
    long wide = static_cast<long>(source) * whole;  // the nearest-neighbour image along this axis
    for (int o = 0; o < output; ++o) {
        AxisTap& t = taps[static_cast<size_t>(o)];
        // The scale is a whole number, so each source pixel is simply repeated and nothing is
        // blended.
        if (wide == output) {
            t.i0 = t.i1 = static_cast<int16_t>(o / whole);
            t.w1 = 0;
            continue;
        }
        // Pixel centres: output pixel o stands at (o + 0.5) * wide / output - 0.5
        // of the wide image, reckoned in halves of an output pixel.
        long at = (2L * o + 1) * wide - output;
        // From 640 to 960, whole is 2 and wide 1280. Output pixel 1 has at 2880 over 1920: i0 1,
        // i1 2 and w 128, which is source pixels 0 and 1 mixed half and half.
        long denominator = 2L * output;
        long i0 = at < 0 ? 0 : at / denominator;
        long w = at < 0 ? 0 : (at % denominator) * tapUnit / denominator;
        long i1 = std::min(i0 + 1, wide - 1);
        i0 = std::min(i0, wide - 1);
        t.i0 = static_cast<int16_t>(i0 / whole);
        t.i1 = static_cast<int16_t>(i1 / whole);
        // Both neighbours often fall in the same source pixel, and a weight of 0 then spares the
        // mixing.
        t.w1 = t.i0 == t.i1 ? 0 : static_cast<uint16_t>(w);
    }
    return taps;
}

int sourcePixel(int p, int start, int length, int source) {
    if (length <= 0 || p < start) return 0;
    long s = static_cast<long>(p - start) * source / length;
    // Positions past the far end give the last source pixel.
    return static_cast<int>(std::min<long>(s, source - 1));
}

ViewRect outputRect(const ViewRect& view, int screenHeight, int x, int y, int w, int h) {
    auto along = [](int v, int start, int length, int source) {
        return start + static_cast<int>(static_cast<long>(v) * length / source);
    };
    // Both edges are scaled and the size is their difference, so adjoining rectangles meet without
    // a gap. At view.w 960, column 1 covers 1 to 3 and column 2 covers 3 to 4.
    int left = along(x, view.x, view.w, pictureWidth), right = along(x + w, view.x, view.w, pictureWidth);
    int top = along(y, view.y, view.h, screenHeight), bottom = along(y + h, view.y, view.h, screenHeight);
    return ViewRect{left, top, right - left, bottom - top};
}

void scaleRows(const uint32_t* picture, int sourceWidth, const std::vector<AxisTap>& columns,
               const std::vector<AxisTap>& rows, int top, int bottom, uint32_t* out, int outPitch) {
    std::vector<uint32_t> upper(columns.size()), lower(columns.size());
    int upperRow = -1, lowerRow = -1;  // the source rows now scaled into upper and lower
    const uint32_t* previous = nullptr;  // the output row drawn last, and its tap
    AxisTap previousTap{-1, -1, 0};
    size_t width = columns.size();
    for (int r = top; r < bottom; ++r) {
        const AxisTap& t = rows[static_cast<size_t>(r)];
        uint32_t* row = out + static_cast<long>(r - top) * outPitch;
        if (previous && t.i0 == previousTap.i0 && t.i1 == previousTap.i1 && t.w1 == previousTap.w1) {
            std::memcpy(row, previous, width * sizeof *row);  // a nearest-neighbour copy of the row above
            continue;
        }
        if (upperRow != t.i0) {
            // Going down the view, the old lower row often becomes the new upper one, and swapping
            // saves scaling it again.
            if (lowerRow == t.i0) {
                std::swap(upper, lower);
                std::swap(upperRow, lowerRow);
            } else {
                scaleRow(picture + static_cast<long>(t.i0) * sourceWidth, columns, upper.data());
                upperRow = t.i0;
            }
        }
        // With no weight on i1, the lower row is not even scaled.
        if (t.w1 == 0) {
            std::memcpy(row, upper.data(), width * sizeof *row);
        } else {
            if (lowerRow != t.i1) {
                scaleRow(picture + static_cast<long>(t.i1) * sourceWidth, columns, lower.data());
                lowerRow = t.i1;
            }
            for (size_t x = 0; x < width; ++x) row[x] = mix(upper[x], lower[x], t.w1);
        }
        previous = row;
        previousTap = t;
    }
}
