// Byte-level pieces shared by the text encodings' files: word-at-a-time
// tests, UTF-8 sequences and names matched in any case. Not for callers
// outside text/.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text/text_encoding.h"

namespace textDetail {

constexpr uint8_t lineFeed = 0x0A;
constexpr uint8_t carriageReturn = 0x0D;

constexpr uint64_t highBits = 0x8080808080808080ull;
constexpr uint64_t lowSevenBits = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t everyByte = 0x0101010101010101ull;

inline uint64_t load64(const uint8_t* p) {
    uint64_t x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

inline void store64(uint8_t* p, uint64_t x) { std::memcpy(p, &x, sizeof x); }

// memcpy, also for an empty block whose pointer may be null.
inline void copyBytes(uint8_t* to, const uint8_t* from, size_t size) {
    if (size) std::memcpy(to, from, size);
}

// How many bytes of the word, in memory order, come before the first one
// with its high bit set (`high` is the word's high bits, not 0).
inline int bytesBeforeHigh(uint64_t high) {
    if constexpr (std::endian::native == std::endian::little) return std::countr_zero(high) / 8;
    else return std::countl_zero(high) / 8;
}

// True when one of the word's bytes, all of them below 0x80, is `c`.
inline bool holdsByte(uint64_t asciiWord, uint8_t c) {
    uint64_t x = asciiWord ^ (everyByte * c);
    return (~((x + lowSevenBits) | x) & highBits) != 0;
}

inline size_t countLines(const uint8_t* p, size_t size) {
    return static_cast<size_t>(std::count(p, p + size, lineFeed));
}

// UTF-8 sequences.

// What a lead byte opens: how many continuation bytes follow, and the range
// the first of them must lie in (which rules out overlong forms, surrogates
// and characters past U+10FFFF). No continuations: not a lead byte.
struct LeadRule {
    uint8_t continuations;
    uint8_t low, high;
};

inline LeadRule leadRule(uint8_t b) {
    if (b < 0xC2) return {0, 0, 0};  // ASCII, a continuation, or an overlong C0/C1
    if (b < 0xE0) return {1, 0x80, 0xBF};
    if (b == 0xE0) return {2, 0xA0, 0xBF};
    if (b == 0xED) return {2, 0x80, 0x9F};
    if (b < 0xF0) return {2, 0x80, 0xBF};
    if (b == 0xF0) return {3, 0x90, 0xBF};
    if (b < 0xF4) return {3, 0x80, 0xBF};
    if (b == 0xF4) return {3, 0x80, 0x8F};
    return {0, 0, 0};  // F5..FF
}

// readUtf8Sequence, where the decoders may inline it.
inline Utf8Sequence readSequence(const uint8_t* p, size_t size) {
    LeadRule rule = leadRule(p[0]);
    if (rule.continuations == 0) return {0, 0};
    uint32_t character = p[0] & (0x7Fu >> (rule.continuations + 1));
    uint8_t low = rule.low, high = rule.high;
    for (int k = 1; k <= rule.continuations; ++k) {
        if (static_cast<size_t>(k) >= size) return {-1, 0};
        uint8_t b = p[k];
        if (b < low || b > high) return {0, 0};
        character = character << 6 | (b & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {rule.continuations + 1, character};
}

// A three-byte sequence (most of Chinese text) read without the general
// path: its character, or 0 when the bytes are anything else or the general
// path must judge them (an overlong form, a surrogate).
inline uint32_t quickThreeByte(const uint8_t* p) {
    if ((p[0] & 0xF0) != 0xE0 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return 0;
    uint32_t character = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    if (character < 0x800 || (character & 0xF800) == 0xD800) return 0;
    return character;
}

// The same for a two-byte sequence (Greek, Cyrillic, Latin letters).
inline uint32_t quickTwoByte(const uint8_t* p) {
    if ((p[0] & 0xE0) != 0xC0 || (p[1] & 0xC0) != 0x80 || p[0] < 0xC2) return 0;
    return (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
}

// The UTF-8 bytes of a character beyond ASCII, the first in the lowest byte.
inline uint32_t packUtf8(uint32_t c) {
    if (c < 0x800) return (0xC0 | c >> 6) | (0x80 | (c & 0x3F)) << 8;
    if (c < 0x10000) return (0xE0 | c >> 12) | (0x80 | (c >> 6 & 0x3F)) << 8 | (0x80 | (c & 0x3F)) << 16;
    return (0xF0 | c >> 18) | (0x80 | (c >> 12 & 0x3F)) << 8 | (0x80 | (c >> 6 & 0x3F)) << 16 |
           (0x80 | (c & 0x3F)) << 24;
}

// The length of the packed sequence, told by its first byte.
inline size_t packedLength(uint32_t packed) {
    auto first = static_cast<uint8_t>(packed);
    return first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
}

inline bool sameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 'a' + 'A') : *a;
        char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 'a' + 'A') : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

}  // namespace textDetail
