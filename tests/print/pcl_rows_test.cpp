// hzpcl's raster rows from its line image, each way of turning them, against
// rows put together byte by byte: every line width, with other bytes in the
// columns past the line's end.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/printing/printer_language.h"
#include "print/pcl_rows.h"

namespace {

// The slow reference: each row is its header, a zero margin and byte r of the first n columns, so
// an image stored by columns comes out by rows. The header's count covers the margin as well as
// the n data bytes.
std::string rowsByteByByte(const PclLineImage& image, int n) {
    const PclRowHeader header = pclRowHeader(n + pclMarginBytes);
    std::string rows;
    for (int r = 0; r < pclLineRows; ++r) {
        rows.append(header.text, header.size);
        rows.append(pclMarginBytes, '\0');
        for (int x = 0; x < n; ++x) rows += static_cast<char>(image.columns[x][r]);
    }
    return rows;
}

using PutRows = uint8_t* (*)(uint8_t* at, const PclLineImage& image, int n);

void expectRowsOfEveryWidth(PutRows put, const char* way) {
    static PclLineImage image;
    // A fixed seed gives the same image on every run, so a failing width can be repeated.
    std::mt19937 random(150);
    for (auto& column : image.columns)
        for (auto& byte : column) byte = static_cast<uint8_t>(random());
    constexpr uint8_t untouched = 0xA5;
    constexpr size_t guard = 64;
    // Width 0 counts too: its rows hold just the header and the margin.
    for (int n = 0; n <= pclImageBytes; ++n) {
        const std::string expected = rowsByteByByte(image, n);
        // A turn may write up to pclRowsOverrun bytes past its rows, and those go unchecked; the
        // 64 guard bytes behind them must still hold 0xA5 afterwards.
        std::vector<uint8_t> out(expected.size() + pclRowsOverrun + guard, untouched);
        const uint8_t* end = put(out.data(), image, n);
        EXPECT_EQ(end - out.data(), static_cast<std::ptrdiff_t>(expected.size())) << way << ", width " << n;
        EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected)
            << way << ", width " << n;
        const std::vector<uint8_t> past(out.end() - guard, out.end());
        EXPECT_EQ(past, std::vector<uint8_t>(guard, untouched)) << way << ", width " << n << ": written too far";
    }
}

TEST(PclRows, ThePlainTurnGivesEveryWidthsRows) { expectRowsOfEveryWidth(putPclRowsPlain, "plain"); }

TEST(PclRows, TheWideTurnGivesEveryWidthsRows) {
    // Skipping keeps the wide instructions from running on a processor that cannot execute them.
    if (!pclWideRowsWork()) GTEST_SKIP() << "this processor has no AVX-512 VBMI";
    expectRowsOfEveryWidth(putPclRowsWide, "wide");
}

TEST(PclRows, TheChosenTurnGivesEveryWidthsRows) { expectRowsOfEveryWidth(putPclRows, "chosen"); }

}  // namespace
