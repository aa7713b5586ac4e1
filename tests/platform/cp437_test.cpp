// Console bytes in code page 437, checked against the C library's own
// IBM437 converter.
#include "platform/console/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

// Gives the UTF-8 text of one byte, or an empty string when the converter cannot be opened or the
// conversion fails. iconv moves outAt past what it wrote, so the result runs from out to outAt.
std::string fromIbm437(uint8_t b) {
    iconv_t converter = iconv_open("UTF-8", "IBM437");
    if (converter == reinterpret_cast<iconv_t>(-1)) return "";
    char in[1] = {static_cast<char>(b)}, out[8] = {};
    char* inAt = in;
    char* outAt = out;
    size_t inLeft = 1, outLeft = sizeof out;
    size_t done = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
    iconv_close(converter);
    return done == static_cast<size_t>(-1) ? "" : std::string(out, outAt);
}

TEST(Cp437, TheUpperHalfIsShownAsCodePage437) {
    // Without the converter every expected text would be empty, so one known byte is tried first
    // and the test is skipped.
    if (fromIbm437(0xB2).empty()) GTEST_SKIP() << "no IBM437 converter";
    EXPECT_STREQ(cp437ToUtf8(178), "\xE2\x96\x93") << "the grid's ink, \"▓\"";
    std::string all, expected;
    for (int b = 128; b < 256; ++b) {
        EXPECT_EQ(cp437ToUtf8(static_cast<uint8_t>(b)), fromIbm437(static_cast<uint8_t>(b))) << "byte " << b;
        expected += fromIbm437(static_cast<uint8_t>(b));
        all += static_cast<char>(b);
    }
    // The text starts as "x" to show that the bytes are added after what is already there.
    std::string shown = "x";
    appendConsoleBytes(shown, reinterpret_cast<const uint8_t*>(all.data()), all.size(), true);
    EXPECT_EQ(shown, "x" + expected);
}

TEST(Cp437, BytesBelow128AndEveryByteOutsideATerminalPassUnchanged) {
    std::string every;
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
    const auto* bytes = reinterpret_cast<const uint8_t*>(every.data());

    std::string plain;
    appendConsoleBytes(plain, bytes, every.size(), false);
    EXPECT_EQ(plain, every);

    std::string low;
    appendConsoleBytes(low, bytes, 128, true);
    EXPECT_EQ(low, every.substr(0, 128));
    // Starts at 1 because byte 0 as a C string is empty, checked below; appendConsoleBytes takes a
    // length and so keeps the zero byte.
    for (int b = 1; b < 128; ++b) EXPECT_EQ(cp437ToUtf8(static_cast<uint8_t>(b)), std::string(1, static_cast<char>(b))) << b;
    EXPECT_STREQ(cp437ToUtf8(0), "");
}

}  // namespace
