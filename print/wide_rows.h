// Rows of a line image handed to the output in 64-byte pieces, for a module
// whose image lives in its own small arrays (hzepson's two passes): a row of
// n bytes is copied as whole pieces, up to widePiece - 1 bytes past its end,
// which the next bytes written cover. Where the processor has 32-byte moves
// (AVX2) a piece is two of them, else four 16-byte ones.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define HZ_WIDE_ROWS 1
#endif

// 16 bytes moved as one, at any address.
struct __attribute__((packed, may_alias)) AnyBytes16 {
    using Vector = uint8_t __attribute__((vector_size(16)));
    Vector bytes;
};
static_assert(sizeof(AnyBytes16) == 16);

constexpr size_t widePiece = 64;
constexpr size_t wholeWidePieces(size_t n) { return (n + widePiece - 1) / widePiece * widePiece; }

// Puts the n bytes at `bytes` at `at`, and what follows them up to a whole
// piece, with 16-byte moves on any machine; returns the end of the n bytes.
// `bytes` holds the whole pieces; the output has room for them.
inline uint8_t* putWideRowPlain(uint8_t* at, const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; i += sizeof(AnyBytes16)) {
        reinterpret_cast<AnyBytes16*>(at + i)->bytes = reinterpret_cast<const AnyBytes16*>(bytes + i)->bytes;
    }
    return at + n;
}

#ifdef HZ_WIDE_ROWS
// The same with 32-byte moves; `bytes` aligned to 32.
__attribute__((target("avx2"))) inline uint8_t* putWideRowAvx2(uint8_t* at, const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; i += widePiece) {
        const __m256i first = _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes + i));
        const __m256i second = _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes + i + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + i), first);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + i + 32), second);
    }
    return at + n;
}

inline bool wideRowsUseAvx2() {
    static const bool works = __builtin_cpu_supports("avx2");
    return works;
}
#endif

// putWideRowPlain or, where the processor has them, its 32-byte moves;
// `bytes` aligned to widePiece.
inline uint8_t* putWideRow(uint8_t* at, const uint8_t* bytes, size_t n) {
#ifdef HZ_WIDE_ROWS
    if (wideRowsUseAvx2()) return putWideRowAvx2(at, bytes, n);
#endif
    return putWideRowPlain(at, bytes, n);
}
