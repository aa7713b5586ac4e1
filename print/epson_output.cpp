// hzepson's output: each line of text as two 8-dot bit-image passes of an
// Epson ESC/P printer, the upper pass for pixel rows 0 to 7, the lower for
// rows 8 to 15. A pass is stored as the printer takes it, one byte a dot
// column, the top dot in bit 7, and goes out as one double-density graphics
// line (ESC L) after a tab. `lineWidth` counts dot columns.
#include <bit>
#include <cassert>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "font/ascii_font.h"
#include "print/output_modules.h"

namespace {

constexpr int passColumns = 1000;  // dot columns a pass holds
constexpr int asciiWidth = 8;
constexpr int hanziWidth = 16;
constexpr int passRows = 8;  // pixel rows a pass holds: one bit of each column byte
static_assert(2 * passRows == glyphRows && passRows == asciiFontRows);

// The widest line `maxcol` lets through: lineWidth stays a multiple of 8
// below maxcol until the last character, which may be a Chinese one.
constexpr int widestLine(int maxcol) { return (maxcol - 1) / asciiWidth * asciiWidth + hanziWidth; }
constexpr int16_t maxcolLimit = 992;
static_assert(widestLine(maxcolLimit) <= passColumns && widestLine(maxcolLimit + 1) > passColumns);

// The graphics header "\t" ESC "L" and the column count, low byte first.
constexpr size_t passHeaderSize = 5;
constexpr size_t maxLineBytes = 2 + 2 * (passHeaderSize + passColumns + 2);

struct LineImage {
    uint8_t pass[2][passColumns];  // [0] rows 0-7, [1] rows 8-15; byte x is dot column x
};

LineImage image;

// Eight bytes as a number whose lowest byte is the first, and back.
inline uint64_t loadBytes(const uint8_t* at) {
    uint64_t v;
    std::memcpy(&v, at, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

inline void storeBytes(uint8_t* at, uint64_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    std::memcpy(at, &v, sizeof v);
}

// Turns 8 pixel rows (row r in byte r, lowest byte first, the leftmost pixel
// in bit 7) into the 8 column bytes of a pass (column k in byte k, the top
// pixel in bit 7). Pixel (r, k) moves from bit 8r + 7 - k to bit 8k + 7 - r:
// a flip of the 8 x 8 bit matrix about its anti-diagonal, done as three
// exchanges of blocks (4 x 4, 2 x 2, single bits).
inline uint64_t rowsToColumns(uint64_t x) {
    uint64_t t = x ^ (x << 36);
    x ^= 0xF0F0F0F00F0F0F0Full & (t ^ (x >> 36));
    t = 0xCCCC0000CCCC0000ull & (x ^ (x << 18));
    x ^= t ^ (t >> 18);
    t = 0xAA00AA00AA00AA00ull & (x ^ (x << 9));
    x ^= t ^ (t >> 9);
    return x;
}

#if defined(__SSE2__)
// rowsToColumns on both 64-bit halves of a register.
inline __m128i rowsToColumns(__m128i x) {
    const __m128i k4 = _mm_set1_epi64x(static_cast<long long>(0xF0F0F0F00F0F0F0Full));
    const __m128i k2 = _mm_set1_epi64x(static_cast<long long>(0xCCCC0000CCCC0000ull));
    const __m128i k1 = _mm_set1_epi64x(static_cast<long long>(0xAA00AA00AA00AA00ull));
    __m128i t = _mm_xor_si128(x, _mm_slli_epi64(x, 36));
    x = _mm_xor_si128(x, _mm_and_si128(k4, _mm_xor_si128(t, _mm_srli_epi64(x, 36))));
    t = _mm_and_si128(k2, _mm_xor_si128(x, _mm_slli_epi64(x, 18)));
    x = _mm_xor_si128(x, _mm_xor_si128(t, _mm_srli_epi64(t, 18)));
    t = _mm_and_si128(k1, _mm_xor_si128(x, _mm_slli_epi64(x, 9)));
    return _mm_xor_si128(x, _mm_xor_si128(t, _mm_srli_epi64(t, 9)));
}
#endif

#if !defined(__SSE2__)
// The even-numbered bytes of `v` (0, 2, 4, 6) in its low four bytes.
inline uint64_t evenBytes(uint64_t v) {
    v &= 0x00FF00FF00FF00FFull;
    v = (v | v >> 8) & 0x0000FFFF0000FFFFull;
    return (v | v >> 16) & 0x00000000FFFFFFFFull;
}
#endif

// The lower-pass columns of every ASCII character, turned once.
struct AsciiColumns {
    uint8_t columns[asciiFontCharacters][asciiWidth];
    AsciiColumns() {
        for (int c = 0; c < asciiFontCharacters; ++c)
            storeBytes(columns[c], rowsToColumns(loadBytes(asciiFont + asciiFontRows * c)));
    }
};

const AsciiColumns asciiColumns;

int16_t addAscii([[maybe_unused]] PrintRun& run, int16_t lineWidth, uint8_t c) {
    const int x = lineWidth;
    assert(x >= 0 && x + asciiWidth <= passColumns);
    std::memset(image.pass[0] + x, 0, asciiWidth);
    std::memcpy(image.pass[1] + x, asciiColumns.columns[c], asciiWidth);
    return static_cast<int16_t>(x + asciiWidth);
}

int16_t addGlyph(PrintRun& run, int16_t lineWidth, GlyphIndex index) {
    const int x = lineWidth;
    assert(x >= 0 && x + hanziWidth <= passColumns);
    uint8_t spare[glyphBytes];
    const uint8_t* glyph = runGlyph(run, index, spare);
    uint8_t* upper = image.pass[0] + x;
    uint8_t* lower = image.pass[1] + x;
#if defined(__SSE2__)
    // The same steps as below, both passes at once, one in each half of a
    // register: the halves of the glyph rows apart, then the flip.
    const __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyph));
    const __m128i bottom = _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyph + 16));
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    __m128i left = _mm_packus_epi16(_mm_and_si128(top, lowByte), _mm_and_si128(bottom, lowByte));
    __m128i right = _mm_packus_epi16(_mm_srli_epi16(top, 8), _mm_srli_epi16(bottom, 8));
    left = rowsToColumns(left);
    right = rowsToColumns(right);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(upper), _mm_unpacklo_epi64(left, right));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lower), _mm_unpackhi_epi64(left, right));
#else
    // Glyph rows are two bytes, left half first: the even bytes of each half
    // glyph are its left 8 columns, the odd bytes its right 8.
    for (int pass = 0; pass < 2; ++pass) {
        const uint8_t* rows = glyph + 2 * passRows * pass;
        uint64_t top = loadBytes(rows), bottom = loadBytes(rows + 8);
        uint64_t left = evenBytes(top) | evenBytes(bottom) << 32;
        uint64_t right = evenBytes(top >> 8) | evenBytes(bottom >> 8) << 32;
        storeBytes(pass == 0 ? upper : lower, rowsToColumns(left));
        storeBytes((pass == 0 ? upper : lower) + 8, rowsToColumns(right));
    }
#endif
    return static_cast<int16_t>(x + hanziWidth);
}

void flushLine(PrintRun& run, int16_t lineWidth) {
    const int n = lineWidth;
    uint8_t* at = outputSpace(run.output, maxLineBytes);
    at = turnPageIfFull(run, at);
    *at++ = '\n';  // one pass height of paper above the line
    for (const uint8_t* pass : image.pass) {
        const uint8_t header[passHeaderSize] = {'\t', 0x1B, 'L', static_cast<uint8_t>(n % 256),
                                                static_cast<uint8_t>(n / 256)};
        at = putBytes(at, header, passHeaderSize);
        at = putGraphics(at, pass, static_cast<size_t>(n));
        at = putText(at, "\r\n");
    }
    endOutput(run.output, at);
}

}  // namespace

const OutputModule epsonOutput = {
    {"PRN", defaultFontName, 640, 26},
    maxcolLimit,
    // Line spacing 24/216 inch: 8 dot rows, one pass.
    std::string_view("\x1b" "3\x18\r", 4),
    std::string_view("\x0c", 1),
    addAscii,
    addGlyph,
    flushLine,
    printLines<addAscii, addGlyph, flushLine>,
};
