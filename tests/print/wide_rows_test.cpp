// The copies of line image rows in 64-byte pieces: the 32-byte moves where
// the processor has them and the 16-byte ones of any machine give the same
// bytes, and neither writes past the row's last whole piece.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "print/wide_rows.h"

namespace {

using PutRow = uint8_t* (*)(uint8_t*, const uint8_t*, size_t);

struct CopyCase {
    const char* name;
    PutRow put;
};

TEST(WideRows, EveryLengthCopiesItsBytesAndStaysInItsPieces) {
    std::vector<CopyCase> cases = {{"16-byte moves", putWideRowPlain}, {"the machine's choice", putWideRow}};
#ifdef HZ_WIDE_ROWS
    if (__builtin_cpu_supports("avx2")) cases.push_back({"32-byte moves", putWideRowAvx2});
#endif
    constexpr size_t most = 1024;
    alignas(widePiece) uint8_t source[most];
    for (size_t i = 0; i < most; ++i) source[i] = static_cast<uint8_t>(i * 131 + 7);
    constexpr uint8_t untouched = 0x5A;
    for (const auto& c : cases)
        for (size_t n = 0; n <= most; ++n) {
            // An odd start: the output's rows fall anywhere.
            std::vector<uint8_t> out(3 + most + widePiece, untouched);
            uint8_t* end = c.put(out.data() + 3, source, n);
            ASSERT_EQ(end, out.data() + 3 + n) << c.name << ", " << n << " bytes";
            for (size_t i = 0; i < n; ++i) ASSERT_EQ(out[3 + i], source[i]) << c.name << ", " << n << " bytes, byte " << i;
            for (size_t i = 0; i < 3; ++i) ASSERT_EQ(out[i], untouched) << c.name << ", " << n << " bytes";
            for (size_t i = 3 + wholeWidePieces(n); i < out.size(); ++i)
                ASSERT_EQ(out[i], untouched) << c.name << ", " << n << " bytes, byte " << i - 3;
        }
}

}  // namespace
