// A 16 x 16 byte transpose in the compiler's vector types, for the modules
// that keep a line by byte columns (hzpcl, hzescpos) and send it by rows.
#pragma once

#include <cstdint>
#include <utility>

// 16 bytes in the compiler's vector type, also seen as 8, 4 or 2 wider
// numbers; the shuffles move whole bytes, so byte order does not matter.
using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Pairs8 = uint16_t __attribute__((vector_size(16)));
using Quads4 = uint32_t __attribute__((vector_size(16)));
using Halves2 = uint64_t __attribute__((vector_size(16)));

namespace byteTranspose {

// Interleaves the first halves of x and y, then the second halves.
inline void interleave(Bytes16& x, Bytes16& y) {
    Bytes16 low = __builtin_shufflevector(x, y, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    y = __builtin_shufflevector(x, y, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    x = low;
}
inline void interleave(Pairs8& x, Pairs8& y) {
    Pairs8 low = __builtin_shufflevector(x, y, 0, 8, 1, 9, 2, 10, 3, 11);
    y = __builtin_shufflevector(x, y, 4, 12, 5, 13, 6, 14, 7, 15);
    x = low;
}
inline void interleave(Quads4& x, Quads4& y) {
    Quads4 low = __builtin_shufflevector(x, y, 0, 4, 1, 5);
    y = __builtin_shufflevector(x, y, 2, 6, 3, 7);
    x = low;
}
inline void interleave(Halves2& x, Halves2& y) {
    Halves2 low = __builtin_shufflevector(x, y, 0, 2);
    y = __builtin_shufflevector(x, y, 1, 3);
    x = low;
}

// One step of the turn: each v[i] with v[i + half] whose bit `half` is
// clear, as vectors of elements of type V. The pairs are a pack, so that
// every index is a constant and the block stays in registers.
template <typename V, int half, int... pair>
inline void interleaveStep(Bytes16 v[16], std::integer_sequence<int, pair...>) {
    auto step = [&](int i) {
        V x = reinterpret_cast<V>(v[i]), y = reinterpret_cast<V>(v[i + half]);
        interleave(x, y);
        v[i] = reinterpret_cast<Bytes16>(x);
        v[i + half] = reinterpret_cast<Bytes16>(y);
    };
    (step(pair / half * 2 * half + pair % half), ...);
}

}  // namespace byteTranspose

// Where column c of a block goes before the turn: its bit-reversed place,
// which the interleaving undoes.
constexpr int turnPlace(int c) { return (c & 1) << 3 | (c & 2) << 1 | (c & 4) >> 1 | (c & 8) >> 3; }

// Turns the block whose column c stands in v[turnPlace(c)] into its rows:
// afterwards v[r] is row r. Four interleaves of bytes, pairs, quads and
// halves, between vectors 8, 4, 2 and 1 apart.
inline void turnBlock(Bytes16 v[16]) {
    using namespace byteTranspose;
    constexpr auto pairs = std::make_integer_sequence<int, 8>{};
    interleaveStep<Bytes16, 8>(v, pairs);
    interleaveStep<Pairs8, 4>(v, pairs);
    interleaveStep<Quads4, 2>(v, pairs);
    interleaveStep<Halves2, 1>(v, pairs);
}
