#include "print/pcl_rows.h"

#include <cstring>

#include "platform/printing/printer_language.h"
#include "print/byte_transpose.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define HZ_WIDE_PCL_ROWS 1
#include <immintrin.h>
#endif

namespace {

// A row's header and margin, then zeros up to 16 bytes: the first store of a
// row, whose excess the row's bytes cover.
struct RowStart {
    uint8_t bytes[16];
    uint8_t size;  // header and margin
};

constexpr auto rowStarts = [] {
    struct {
        RowStart of[pclImageBytes + 1];
    } t{};
    for (int n = 0; n <= pclImageBytes; ++n) {
        const PclRowHeader h = pclRowHeader(n + pclMarginBytes);
        for (size_t i = 0; i < h.size; ++i) t.of[n].bytes[i] = static_cast<uint8_t>(h.text[i]);
        t.of[n].size = static_cast<uint8_t>(h.size + pclMarginBytes);
    }
    return t;
}();
static_assert(sizeof PclRowHeader::text - 1 + pclMarginBytes <= sizeof RowStart::bytes);

// Every row is written with 16-byte stores, so the block at the right end of
// a line runs into the next row's start. The order makes every such byte
// written again: that block first, then the row starts (each covering the
// first bytes of its row's data), then the other blocks. A line of one block
// goes row by row instead: start, then bytes.
constexpr int lastBlock(int n) { return n > 0 ? (n - 1) / pclBlockBytes * pclBlockBytes : 0; }

inline void putRowStarts(uint8_t* at, size_t stride, const RowStart& start) {
    for (int r = 0; r < pclLineRows; ++r) std::memcpy(at + static_cast<size_t>(r) * stride, start.bytes, sizeof start.bytes);
}

// The plain way ------------------------------------------------------------

// The 16 columns of block x as rows `stride` apart from `to`; with `start`,
// each row's start goes first, `start->size` bytes before it.
inline void putBlockPlain(uint8_t* to, size_t stride, const PclLineImage& image, int x, const RowStart* start) {
    Bytes16 v[pclBlockBytes];
    for (int c = 0; c < pclBlockBytes; ++c) std::memcpy(&v[turnPlace(c)], image.columns[x + c], sizeof v[c]);
    turnBlock(v);
    for (int r = 0; r < pclLineRows; ++r) {
        uint8_t* row = to + static_cast<size_t>(r) * stride;
        if (start) std::memcpy(row - start->size, start->bytes, sizeof start->bytes);
        std::memcpy(row, &v[r], sizeof v[r]);
    }
}

#ifdef HZ_WIDE_PCL_ROWS
// The wide way ---------------------------------------------------------------

#define HZ_WIDE __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

// The first step of a block's turn takes 8 columns from two loads of 4 and
// puts their rows 0 to 7 (`low`) or 8 to 15 (`high`) in lane L, half q as
// row L + 4q; the second joins two such halves of the same row.
struct TurnIndexes {
    uint8_t low[64], high[64];
};
alignas(64) constexpr auto turnIndexes = [] {
    TurnIndexes t{};
    for (int lane = 0; lane < 4; ++lane)
        for (int half = 0; half < 2; ++half)
            for (int c = 0; c < 8; ++c) {
                const int at = lane * 16 + half * 8 + c, row = lane + 4 * half;
                t.low[at] = static_cast<uint8_t>(c * pclLineRows + row);
                t.high[at] = static_cast<uint8_t>(c * pclLineRows + 8 + row);
            }
    return t;
}();

HZ_WIDE inline void storeRow(uint8_t* at, __m128i row) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), row); }

// Four rows, lane i of v the row i `stride` apart from `to`, each after its
// start as above.
HZ_WIDE inline void putFourRows(uint8_t* to, size_t stride, __m512i v, const RowStart* start, __m128i head) {
    const __m128i rows[4] = {_mm512_castsi512_si128(v), _mm512_extracti32x4_epi32(v, 1),
                             _mm512_extracti32x4_epi32(v, 2), _mm512_extracti32x4_epi32(v, 3)};
    for (int i = 0; i < 4; ++i) {
        uint8_t* row = to + static_cast<size_t>(i) * stride;
        if (start) storeRow(row - start->size, head);
        storeRow(row, rows[i]);
    }
}

HZ_WIDE inline void putBlockWide(uint8_t* to, size_t stride, const PclLineImage& image, int x, const RowStart* start) {
    const __m512i low = _mm512_load_si512(turnIndexes.low), high = _mm512_load_si512(turnIndexes.high);
    const __m128i head = start ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(start->bytes)) : _mm_setzero_si128();
    const uint8_t* col = image.columns[x];
    const __m512i z0 = _mm512_load_si512(col), z1 = _mm512_load_si512(col + 64);
    const __m512i z2 = _mm512_load_si512(col + 128), z3 = _mm512_load_si512(col + 192);
    const __m512i left0 = _mm512_permutex2var_epi8(z0, low, z1), left1 = _mm512_permutex2var_epi8(z0, high, z1);
    const __m512i right0 = _mm512_permutex2var_epi8(z2, low, z3), right1 = _mm512_permutex2var_epi8(z2, high, z3);
    putFourRows(to, stride, _mm512_unpacklo_epi64(left0, right0), start, head);
    putFourRows(to + 4 * stride, stride, _mm512_unpackhi_epi64(left0, right0), start, head);
    putFourRows(to + 8 * stride, stride, _mm512_unpacklo_epi64(left1, right1), start, head);
    putFourRows(to + 12 * stride, stride, _mm512_unpackhi_epi64(left1, right1), start, head);
}
#endif

}  // namespace

uint8_t* putPclRowsPlain(uint8_t* at, const PclLineImage& image, int n) {
    const RowStart& start = rowStarts.of[n];
    const size_t stride = start.size + static_cast<size_t>(n);
    uint8_t* const data = at + start.size;
    int x = lastBlock(n);
    if (x == 0) {
        putBlockPlain(data, stride, image, 0, &start);
    } else {
        putBlockPlain(data + x, stride, image, x, nullptr);
        putRowStarts(at, stride, start);
        for (x -= pclBlockBytes; x >= 0; x -= pclBlockBytes) putBlockPlain(data + x, stride, image, x, nullptr);
    }
    return at + pclLineRows * stride;
}

#ifdef HZ_WIDE_PCL_ROWS
bool pclWideRowsWork() {
    static const bool works = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                              __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
    return works;
}

HZ_WIDE uint8_t* putPclRowsWide(uint8_t* at, const PclLineImage& image, int n) {
    const RowStart& start = rowStarts.of[n];
    const size_t stride = start.size + static_cast<size_t>(n);
    uint8_t* const data = at + start.size;
    int x = lastBlock(n);
    if (x == 0) {
        putBlockWide(data, stride, image, 0, &start);
    } else {
        putBlockWide(data + x, stride, image, x, nullptr);
        putRowStarts(at, stride, start);
        for (x -= pclBlockBytes; x >= 0; x -= pclBlockBytes) putBlockWide(data + x, stride, image, x, nullptr);
    }
    return at + pclLineRows * stride;
}
#else
bool pclWideRowsWork() { return false; }
uint8_t* putPclRowsWide(uint8_t* at, const PclLineImage& image, int n) { return putPclRowsPlain(at, image, n); }
#endif

uint8_t* putPclRows(uint8_t* at, const PclLineImage& image, int n) {
    return pclWideRowsWork() ? putPclRowsWide(at, image, n) : putPclRowsPlain(at, image, n);
}
