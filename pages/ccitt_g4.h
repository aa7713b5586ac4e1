// One-bit images coded as CCITT Group 4 facsimile (T.6): every row coded
// against the row above it (the first against a white row), the modes and
// run codes of T.4's two-dimensional coding, no end-of-line codes, the
// end-of-facsimile-block code at the end, zero bits to the last byte. It is
// lossless, and a PDF reader decodes it itself (CCITTFaxDecode with K -1),
// so a page image goes into the document as it comes from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Appends to `out` the Group 4 coding of the image of `width` x `height`
// dots: rows from the top, `stride` bytes apart, bit 7 of a byte its
// leftmost dot, a set bit black. Bits past `width` in a row are not read.
void encodeG4(const uint8_t* rows, size_t stride, int width, int height, std::vector<uint8_t>& out);
