// The code tables kept as data are the C library's decoders, code for code:
// what tools/mkcodetables wrote is checked against the decoders it read.
#include "text/code_tables.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace textDetail;

// The one character iconv reads `code` as, 0 for none (or more than one).
uint32_t decodedBy(iconv_t converter, std::vector<uint8_t> code) {
    // Room for four UTF-32 characters, so a code read as two fits and shows up as 8 bytes written,
    // not as a failed call. Only exactly 4 bytes counts as one character.
    char out[16];
    char* inAt = reinterpret_cast<char*>(code.data());
    char* outAt = out;
    size_t inLeft = code.size(), outLeft = sizeof out;
    // The converter is shared by thousands of calls, many of them refused. This call with null
    // buffers puts it back in its initial state, so that one code cannot colour the next.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    // iconv also returns -1 for a code cut short, so a lead followed by a trail that only begins a
    // longer code reads as 0, just like an unassigned one.
    if (iconv(converter, &inAt, &inLeft, &outAt, &outLeft) == static_cast<size_t>(-1) || sizeof out - outLeft != 4)
        return 0;
    uint32_t c;
    std::memcpy(&c, out, 4);
    return c;
}

// Keeps one iconv converter open for the length of a test. iconv_open reports failure as -1 cast
// to iconv_t, not as null, and that value must not reach iconv_close.
struct Decoder {
    iconv_t converter;
    explicit Decoder(const char* from) : converter(iconv_open("UTF-32LE", from)) {}
    ~Decoder() {
        if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
    }
};

TEST(CodeTables, GB18030TwoByteCodesAreTheCLibrarysReading) {
    Decoder gb("GB18030");
    ASSERT_NE(gb.converter, reinterpret_cast<iconv_t>(-1));
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x30; trail <= 0xFF; ++trail) {
            uint32_t expected = decodedBy(gb.converter, {static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)});
            ASSERT_EQ(gb18030TwoByteCharacter(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)), expected)
                << std::hex << lead << " " << trail;
        }
}

TEST(CodeTables, GB18030FourByteCodesAreTheCLibrarysReading) {
    Decoder gb("GB18030");
    int64_t checked = 0;
    // ASSERT_EQ returns from the lambda alone: after a mismatch the sweep goes on, and `checked`
    // counts only the codes that agreed. The four loops give 4 * 10 * 126 * 10 = 50400 codes.
    auto check = [&](uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
        uint32_t expected = decodedBy(gb.converter, {b1, b2, b3, b4});
        ASSERT_EQ(gb18030FourByteCharacter(gb18030FourByteNumber(b1, b2, b3, b4)), expected)
            << std::hex << +b1 << " " << +b2 << " " << +b3 << " " << +b4;
        ++checked;
    };
    for (int b1 = 0x81; b1 <= 0x84; ++b1)
        for (int b2 = 0x30; b2 <= 0x39; ++b2)
            for (int b3 = 0x81; b3 <= 0xFE; ++b3)
                for (int b4 = 0x30; b4 <= 0x39; ++b4)
                    check(static_cast<uint8_t>(b1), static_cast<uint8_t>(b2), static_cast<uint8_t>(b3), static_cast<uint8_t>(b4));
    // The planes past the first: their first and last codes, and one beyond.
    check(0x90, 0x30, 0x81, 0x30);
    // Counted from 90 30 81 30, this is 5 * 12600 + 2 * 1260 + 1 * 10 + 6 = 65536 codes on, hence
    // U+20000; the next one is 1048575 on, hence U+10FFFF.
    check(0x95, 0x32, 0x82, 0x36);
    check(0xE3, 0x32, 0x9A, 0x35);
    check(0xE3, 0x32, 0x9A, 0x36);
    EXPECT_EQ(gb18030FourByteCharacter(gb18030FourByteNumber(0x84, 0x31, 0x95, 0x33)), 0xFEFFu);
    EXPECT_GT(checked, 40000);
}

TEST(CodeTables, Big5CodesAreTheCLibrarysReading) {
    Decoder big5("BIG5");
    ASSERT_NE(big5.converter, reinterpret_cast<iconv_t>(-1));
    for (int lead = 0xA1; lead <= 0xF9; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail > 0x7E && trail < 0xA1) continue;
            // The two trail ranges are packed without the gap: 40..7E give 0..62, and A1 goes on
            // with 0xA1 - 0x62 = 63, up to 156 for FE.
            int index = trail <= 0x7E ? trail - 0x40 : trail - 0x62;
            uint32_t expected = decodedBy(big5.converter, {static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)});
            ASSERT_EQ(big5TwoByte[(lead - 0xA1) * big5Trails + index], expected) << std::hex << lead << " " << trail;
        }
}

// The set is the cells CCLIB.16 draws that GB2312 fills: 543 symbols of
// rows A1..A7 and 6763 hanzi.
TEST(CodeTables, TheGb2312SetIsTheFilledCellsOfTheFontsRows) {
    Decoder gb2312("GB2312");
    int symbols = 0, hanzi = 0;
    for (int lead = 0xA1; lead <= 0xFE; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            bool inSet = inGb2312Set(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
            // The row limits matter: the C library's GB2312 also fills cells in row A9, which the
            // set leaves out.
            bool drawn = (lead <= 0xA7 || (lead >= 0xB0 && lead <= 0xF7)) &&
                         decodedBy(gb2312.converter, {static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)}) != 0;
            ASSERT_EQ(inSet, drawn) << std::hex << lead << " " << trail;
            if (inSet) ++(lead <= 0xA7 ? symbols : hanzi);
        }
    EXPECT_EQ(symbols, 543);
    EXPECT_EQ(hanzi, 6763);
}

}  // namespace
