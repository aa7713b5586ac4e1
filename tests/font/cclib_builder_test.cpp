#include "tools/cclib_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "font/font_file.h"

namespace {

// U+3000 (GB2312 A1 A1, glyph 0) as a narrow glyph, U+554A (B0 A1, glyph 658)
// wide, U+0041 which GB2312 only holds as a one-byte code.
const char* smallHex =
    "3000:00000000000000FF0000000000000081\n"
    "554A:8000000000000000000000000000000000000000000000000000000000000001\n"
    "0041:0000000000000000000000000000FFFF\n";

TEST(BuildCclib, PlacesAndCentresGlyphs) {
    std::vector<uint8_t> font;
    std::string err;
    ASSERT_TRUE(buildCclib(smallHex, font, &err)) << err;
    ASSERT_EQ(font.size(), 237632u);

    // Narrow row 7 (0xFF) shifted right by 4: ....#### ####....
    EXPECT_EQ(font[14], 0x0F);
    EXPECT_EQ(font[15], 0xF0);
    EXPECT_EQ(font[30], 0x08);  // row 15, 0x81 centred
    EXPECT_EQ(font[31], 0x10);
    const uint8_t* hanzi = &font[658 * 32];
    EXPECT_EQ(hanzi[0], 0x80);   // top-left pixel
    EXPECT_EQ(hanzi[31], 0x01);  // bottom-right pixel
    size_t ink = 0;
    for (uint8_t b : font) ink += b != 0;
    EXPECT_EQ(ink, 6u) << "every other code is blank";
}

TEST(BuildCclib, RejectsMalformedLinesWithTheirNumber) {
    const char* cases[] = {
        "3000:00\n",                              // too few digits
        "3000:0000000000000000000000000000000G\n",  // not hex
        "no colon\n",
    };
    for (const char* hex : cases) {
        std::vector<uint8_t> font;
        std::string err;
        EXPECT_FALSE(buildCclib(std::string("# comment\n") + hex, font, &err)) << hex;
        EXPECT_NE(err.find("line 2"), std::string::npos) << err;
    }
}

// The font the build made: Unifont's U+554A is the glyph of B0 A1.
TEST(BuiltFont, HoldsUnifontHanzi) {
    std::ifstream built(std::string(HZ_BIN_DIR) + "/CCLIB.16", std::ios::binary);
    ASSERT_TRUE(built);
    std::vector<char> bytes((std::istreambuf_iterator<char>(built)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 237632u);

    std::ifstream hex("/usr/share/unifont/unifont.hex");
    std::string line, bits;
    while (std::getline(hex, line))
        if (line.rfind("554A:", 0) == 0) bits = line.substr(5);
    ASSERT_EQ(bits.size(), 64u);
    int glyph = glyphIndexOf(0xB0, 0xA1);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(static_cast<uint8_t>(bytes[glyph * 32 + i]), std::stoi(bits.substr(2 * i, 2), nullptr, 16)) << i;
}

}  // namespace
