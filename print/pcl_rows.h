// hzpcl's line image and the raster rows made from it. The line is kept by
// byte columns of 16 rows, so that a character is one copy; at its end each
// row goes out as its header for n + 6 bytes, 6 zero margin bytes and its n
// bytes. The rows are turned out of the columns 16 x 16 bytes at a time, with
// the byte permutes of AVX-512 VBMI where the processor has them and with
// plain vector shuffles elsewhere; both give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int pclLineRows = 16;
constexpr int pclImageBytes = 150;  // bytes a raster row of the image holds
constexpr int pclMarginBytes = 6;   // 48 blank dots before the text
constexpr int pclBlockBytes = 16;   // the rows are turned out 16 x 16 bytes at a time
static_assert(pclBlockBytes == pclLineRows);

struct PclLineImage {
    // columns[x][r]: row r of dots 8x to 8x + 7, the leftmost in bit 7. Past
    // pclImageBytes only what a block beyond a line's end reads.
    alignas(64) uint8_t columns[(pclImageBytes + pclBlockBytes - 1) / pclBlockBytes * pclBlockBytes][pclLineRows];
};

// Bytes the rows of a line may write past their end (those of an empty
// line: a whole block), for the next bytes written to cover.
constexpr size_t pclRowsOverrun = pclBlockBytes;

// The 16 rows of the image's first n bytes (0 to pclImageBytes), top first,
// at `at`; returns their end.
uint8_t* putPclRows(uint8_t* at, const PclLineImage& image, int n);

// The two ways putPclRows chooses between; the wide one only where
// pclWideRowsWork().
uint8_t* putPclRowsPlain(uint8_t* at, const PclLineImage& image, int n);
bool pclWideRowsWork();
uint8_t* putPclRowsWide(uint8_t* at, const PclLineImage& image, int n);
