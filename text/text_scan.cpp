#include "text/text_encoding.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstring>

#include "text/text_internal.h"
#include "text/text_scan_test_hooks.h"

using namespace textDetail;

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define HZ_VECTOR_SCAN 1
#endif

#ifdef HZ_VECTOR_SCAN
// Sixteen bytes at a time, after the byte-pair method of Keiser and Lemire:
// every invalid UTF-8 shows either in one pair of neighbouring bytes (a
// class below, found by three nibble lookups whose results are ANDed) or as
// a continuation byte where none is due, or a missing one, two or three
// places after a lead byte.
//
// Each class is a condition on the first byte's high nibble, its low nibble
// and the second byte's high nibble; the tables are worked out from them.
struct PairClass {
    uint8_t bit;
    uint16_t high1, low1, high2;  // sets of nibble values
};

constexpr uint16_t nibbles(int first, int last) {
    uint16_t set = 0;
    for (int k = first; k <= last; ++k) set = static_cast<uint16_t>(set | 1 << k);
    return set;
}

constexpr uint8_t twoContinuations = 0x80;  // allowed only where a lead byte wants them

constexpr PairClass pairClasses[] = {
    {0x01, nibbles(0xC, 0xF), nibbles(0, 15), static_cast<uint16_t>(nibbles(0, 7) | nibbles(0xC, 0xF))},  // lead, no continuation
    {0x02, nibbles(0, 7), nibbles(0, 15), nibbles(8, 0xB)},    // ASCII, then a continuation
    {0x04, nibbles(0xC, 0xC), nibbles(0, 1), nibbles(8, 0xB)}, // C0 or C1: overlong
    {0x08, nibbles(0xE, 0xE), nibbles(0, 0), nibbles(8, 9)},   // E0 80..9F: overlong
    {0x10, nibbles(0xE, 0xE), nibbles(0xD, 0xD), nibbles(0xA, 0xB)},  // ED A0..BF: a surrogate
    {0x20, nibbles(0xF, 0xF), nibbles(4, 15), nibbles(9, 0xB)},       // F4 90.., F5..FF: past U+10FFFF
    {0x40, nibbles(0xF, 0xF), static_cast<uint16_t>(nibbles(0, 0) | nibbles(5, 15)), nibbles(8, 8)},  // F0 80..8F overlong, F5..FF 80..8F
    {twoContinuations, nibbles(8, 0xB), nibbles(0, 15), nibbles(8, 0xB)},
};

struct NibbleTables {
    uint8_t high1[16], low1[16], high2[16];
};

constexpr NibbleTables buildNibbleTables() {
    NibbleTables t{};
    for (const PairClass& c : pairClasses)
        for (int k = 0; k < 16; ++k) {
            if (c.high1 >> k & 1) t.high1[k] = static_cast<uint8_t>(t.high1[k] | c.bit);
            if (c.low1 >> k & 1) t.low1[k] = static_cast<uint8_t>(t.low1[k] | c.bit);
            if (c.high2 >> k & 1) t.high2[k] = static_cast<uint8_t>(t.high2[k] | c.bit);
        }
    return t;
}

constexpr NibbleTables nibbleTables = buildNibbleTables();

struct VectorScan {
    bool valid;      // no error in the chunks
    bool highByte;   // one of them holds a byte of 0x80 or more
};

// Checks `chunks` chunks of 16 bytes from p, which starts at a character
// boundary. A sequence the last chunk leaves open is not judged here.
__attribute__((target("ssse3"))) VectorScan scanChunks(const uint8_t* p, size_t chunks) {
    const __m128i high1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nibbleTables.high1));
    const __m128i low1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nibbleTables.low1));
    const __m128i high2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nibbleTables.high2));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i leadOfThree = _mm_set1_epi8(static_cast<char>(0xE0 - 1));
    const __m128i leadOfFour = _mm_set1_epi8(static_cast<char>(0xF0 - 1));
    const __m128i continuationBit = _mm_set1_epi8(static_cast<char>(twoContinuations));
    // A chunk that leaves a sequence open: its last byte a lead, the one
    // before a lead of three or four, or the one before that a lead of four.
    const __m128i openAtEnd = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xEF),
                                            static_cast<char>(0xDF), static_cast<char>(0xBF));
    __m128i prev = _mm_setzero_si128();
    __m128i error = _mm_setzero_si128();
    __m128i open = _mm_setzero_si128();
    int high = 0;
    for (size_t k = 0; k < chunks; ++k) {
        __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        int mask = _mm_movemask_epi8(in);
        if (mask == 0) {
            // All ASCII: valid unless the last chunk left a sequence open.
            error = _mm_or_si128(error, open);
            open = _mm_setzero_si128();
            prev = in;
            continue;
        }
        high |= mask;
        __m128i prev1 = _mm_alignr_epi8(in, prev, 15);
        __m128i classes = _mm_and_si128(
            _mm_and_si128(_mm_shuffle_epi8(high1, _mm_and_si128(_mm_srli_epi16(prev1, 4), nibble)),
                          _mm_shuffle_epi8(low1, _mm_and_si128(prev1, nibble))),
            _mm_shuffle_epi8(high2, _mm_and_si128(_mm_srli_epi16(in, 4), nibble)));
        __m128i prev2 = _mm_alignr_epi8(in, prev, 14);
        __m128i prev3 = _mm_alignr_epi8(in, prev, 13);
        __m128i wanted = _mm_or_si128(_mm_subs_epu8(prev2, leadOfThree), _mm_subs_epu8(prev3, leadOfFour));
        wanted = _mm_and_si128(_mm_cmpgt_epi8(wanted, _mm_setzero_si128()), continuationBit);
        error = _mm_or_si128(error, _mm_xor_si128(classes, wanted));
        open = _mm_subs_epu8(in, openAtEnd);
        prev = in;
    }
    return {_mm_movemask_epi8(_mm_cmpeq_epi8(error, _mm_setzero_si128())) == 0xFFFF, high != 0};
}

// The same, 32 bytes at a time. The lookups and shifts work within each
// 16-byte half, so the bytes before each byte come from a vector of the
// previous chunk's upper half and this chunk's lower half.
__attribute__((target("avx2"))) VectorScan scanWideChunks(const uint8_t* p, size_t chunks) {
    const __m256i high1 = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(nibbleTables.high1)));
    const __m256i low1 = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(nibbleTables.low1)));
    const __m256i high2 = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(nibbleTables.high2)));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i leadOfThree = _mm256_set1_epi8(static_cast<char>(0xE0 - 1));
    const __m256i leadOfFour = _mm256_set1_epi8(static_cast<char>(0xF0 - 1));
    const __m256i continuationBit = _mm256_set1_epi8(static_cast<char>(twoContinuations));
    const __m256i openAtEnd = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                               -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xEF),
                                               static_cast<char>(0xDF), static_cast<char>(0xBF));
    __m256i prev = _mm256_setzero_si256();
    __m256i error = _mm256_setzero_si256();
    __m256i open = _mm256_setzero_si256();
    int high = 0;
    for (size_t k = 0; k < chunks; ++k) {
        __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
        int mask = _mm256_movemask_epi8(in);
        if (mask == 0) {
            error = _mm256_or_si256(error, open);
            open = _mm256_setzero_si256();
            prev = in;
            continue;
        }
        high |= mask;
        const __m256i before = _mm256_permute2x128_si256(prev, in, 0x21);  // prev's upper half, in's lower
        __m256i prev1 = _mm256_alignr_epi8(in, before, 15);
        __m256i classes = _mm256_and_si256(
            _mm256_and_si256(_mm256_shuffle_epi8(high1, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble)),
                             _mm256_shuffle_epi8(low1, _mm256_and_si256(prev1, nibble))),
            _mm256_shuffle_epi8(high2, _mm256_and_si256(_mm256_srli_epi16(in, 4), nibble)));
        __m256i prev2 = _mm256_alignr_epi8(in, before, 14);
        __m256i prev3 = _mm256_alignr_epi8(in, before, 13);
        __m256i wanted = _mm256_or_si256(_mm256_subs_epu8(prev2, leadOfThree), _mm256_subs_epu8(prev3, leadOfFour));
        wanted = _mm256_and_si256(_mm256_cmpgt_epi8(wanted, _mm256_setzero_si256()), continuationBit);
        error = _mm256_or_si256(error, _mm256_xor_si256(classes, wanted));
        open = _mm256_subs_epu8(in, openAtEnd);
        prev = in;
    }
    return {_mm256_testz_si256(error, error) != 0, high != 0};
}

// The widest chunks this processor checks: 32, 16, or 0 for none (the
// scalar scan alone).
int processorWidth() {
    static const int width = __builtin_cpu_supports("avx2") ? 32 : __builtin_cpu_supports("ssse3") ? 16 : 0;
    return width;
}

int vectorWidth = -1;  // the width the scan uses, a test may narrow it; -1: the processor's

int scanVectorWidth() { return vectorWidth < 0 ? processorWidth() : vectorWidth; }

// Where the scalar scan takes over after `end` bytes checked in chunks: the
// start of a sequence that runs past `end`, else `end`.
size_t restartBefore(const uint8_t* p, size_t end) {
    for (size_t back = 1; back <= 3 && back <= end; ++back) {
        uint8_t b = p[end - back];
        if (b < 0x80) break;
        if (b >= 0xC0) {
            size_t length = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            return length > back ? end - back : end;
        }
    }
    return end;
}
#endif

void scanValidity(TextScan& s, const uint8_t* p, size_t n, uint64_t base) {
    size_t i = 0;
    auto fail = [&](size_t at, size_t opened) {
        s.valid = false;
        s.invalidAt = base + at - opened;
    };
    // The open sequence of the last block, and every one this block ends in.
    auto continueOpen = [&]() {
        while (s.pending && i < n) {
            uint8_t b = p[i];
            if (b < s.nextLow || b > s.nextHigh) {
                fail(i, s.opened);
                return false;
            }
            s.nextLow = 0x80;
            s.nextHigh = 0xBF;
            --s.pending;
            ++s.opened;
            ++i;
        }
        return true;
    };
    if (!continueOpen() || s.pending) return;
#ifdef HZ_VECTOR_SCAN
    constexpr size_t vectorFrom = 64;  // below that, the chunks are not worth their setup
    const int width = scanVectorWidth();
    if (n - i >= vectorFrom && width > 0) {
        const size_t chunks = (n - i) / static_cast<size_t>(width);
        const VectorScan v = width == 32 ? scanWideChunks(p + i, chunks) : scanChunks(p + i, chunks);
        if (v.valid) {
            // Else the scalar scan below goes over them again to find the place.
            s.highByte = s.highByte || v.highByte;
            i = restartBefore(p, i + static_cast<size_t>(width) * chunks);
        }
    }
#endif
    while (i < n) {
        if (n - i >= 16 && ((load64(p + i) | load64(p + i + 8)) & highBits) == 0) {
            i += 16;
            continue;
        }
        uint8_t b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        s.highByte = true;
        if (n - i >= 4) {
            if (quickThreeByte(p + i)) {
                i += 3;
                continue;
            }
            Utf8Sequence q = readSequence(p + i, 4);
            if (q.length <= 0) {
                fail(i, 0);
                return;
            }
            i += static_cast<size_t>(q.length);
            continue;
        }
        // The last few bytes: a sequence may go on in the next block.
        LeadRule rule = leadRule(b);
        if (rule.continuations == 0) {
            fail(i, 0);
            return;
        }
        s.pending = rule.continuations;
        s.nextLow = rule.low;
        s.nextHigh = rule.high;
        s.opened = 1;
        ++i;
        if (!continueOpen()) return;
    }
}


}  // namespace

int narrowScanForTest(int widest) {
#ifdef HZ_VECTOR_SCAN
    const int was = scanVectorWidth();
    vectorWidth = std::min(widest, processorWidth());
    return was;
#else
    return widest * 0;
#endif
}

void scanText(TextScan& scan, const uint8_t* bytes, size_t size) {
    if (scanSettled(scan) || size == 0) return;
    const auto* ctrlZ =
        scan.ctrlZIsCharacter ? nullptr : static_cast<const uint8_t*>(std::memchr(bytes, endOfText, size));
    size_t n = ctrlZ ? static_cast<size_t>(ctrlZ - bytes) : size;
    if (!scan.crlf && n > 0) {
        if (scan.lastWasCr && bytes[0] == lineFeed) scan.crlf = true;
        const uint8_t* at = bytes;
        const uint8_t* end = bytes + n;
        while (!scan.crlf && at < end) {
            at = static_cast<const uint8_t*>(std::memchr(at, carriageReturn, static_cast<size_t>(end - at)));
            if (!at || at + 1 >= end) break;
            if (at[1] == lineFeed) scan.crlf = true;
            ++at;
        }
    }
    if (n > 0) scan.lastWasCr = bytes[n - 1] == carriageReturn;
    for (size_t k = 0; k < n && scan.textBytes + k < utf8ByteOrderMarkSize; ++k)
        if (scan.markMatched == scan.textBytes + k && bytes[k] == utf8ByteOrderMark[scan.markMatched]) ++scan.markMatched;
    scan.byteOrderMark = scan.markMatched == utf8ByteOrderMarkSize;
    scanValidity(scan, bytes, n, scan.textBytes);
    scan.textBytes += n;
    if (ctrlZ) {
        scan.ended = true;
        finishScan(scan);
    }
}

void finishScan(TextScan& scan) {
    if (scan.valid && scan.pending) {
        scan.valid = false;
        scan.invalidAt = scan.textBytes - scan.opened;
    }
    scan.pending = 0;
}


LineEnds lineEndsOf(const uint8_t* bytes, size_t size) {
    size_t lineFeeds = 0, afterCr = 0;
    bool cr = false;
    for (const uint8_t* at = bytes; (at = static_cast<const uint8_t*>(std::memchr(at, lineFeed, size - (at - bytes))));
         ++at) {
        ++lineFeeds;
        if (at > bytes && at[-1] == carriageReturn) ++afterCr;
    }
    if (lineFeeds == 0) cr = size > 0 && std::memchr(bytes, carriageReturn, size) != nullptr;
    if (lineFeeds > 0 && afterCr == lineFeeds) return LineEnds::crlf;
    return cr ? LineEnds::cr : LineEnds::lf;
}
