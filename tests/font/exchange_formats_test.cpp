// The readers of the exchange formats on files other programs write: BDF
// glyphs with boxes of their own, narrow glyphs, glyphs too large, and
// lines that are no font; and the glyphs a text uses.
#include "font/exchange_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;

// A 16 x 16 glyph from rows of '#' and '.'.
std::string glyphOf(const Rows& rows) {
    std::string bytes(32, '\0');
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            if (rows[r][c] == '#') bytes[2 * r + c / 8] = static_cast<char>(bytes[2 * r + c / 8] | (0x80 >> (c % 8)));
    return bytes;
}

std::string bytesOf(const ExchangeGlyph& g) { return std::string(reinterpret_cast<const char*>(g.rows), 32); }

std::string bdfWith(const std::string& glyphs, const std::string& head = "FONT_ASCENT 14\n") {
    return "STARTFONT 2.1\nFONTBOUNDINGBOX 16 16 0 -2\nSTARTPROPERTIES 1\n" + head + "ENDPROPERTIES\nCHARS 1\n" + glyphs +
           "ENDFONT\n";
}

TEST(ReadBdf, PlacesATightBoxInTheCell) {
    // 3 x 2 pixels whose lower left is 5 right of the origin and 4 above the
    // baseline: cell rows 14 - 4 - 2 = 8 and 9.
    ExchangeGlyphs glyphs;
    std::string err;
    ASSERT_TRUE(readBdf(bdfWith("STARTCHAR a\nENCODING 21834\nDWIDTH 16 0\nBBX 3 2 5 4\nBITMAP\nE0\nA0\nENDCHAR\n"),
                        glyphs, &err))
        << err;
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(glyphs[0].character, 0x554Au);
    EXPECT_EQ(glyphs[0].width, 16);
    EXPECT_FALSE(glyphs[0].outside);
    Rows rows(16, std::string(16, '.'));
    rows[8] = ".....###........";
    rows[9] = ".....#.#........";
    EXPECT_EQ(bytesOf(glyphs[0]), glyphOf(rows));
}

TEST(ReadBdf, ANarrowGlyphIsCentredInTheFont) {
    // U+00B7 is 8 wide; its code A1A4 (in whichever table reads it so)
    // takes it centred, as CCLIB.16 takes Unifont's narrow glyphs.
    uint32_t c = characterOfCode(0xA1, 0xA4);
    std::string glyph = "STARTCHAR d\nENCODING " + std::to_string(c) + "\nDWIDTH 8 0\nBBX 8 16 0 -2\nBITMAP\n";
    for (int r = 0; r < 16; ++r) glyph += r == 7 ? "81\n" : "00\n";
    ExchangeGlyphs glyphs;
    std::string err;
    ASSERT_TRUE(readBdf(bdfWith(glyph + "ENDCHAR\n"), glyphs, &err)) << err;
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(glyphs[0].width, 8);

    std::vector<uint8_t> font;
    std::vector<HanziCode> missing;
    ASSERT_TRUE(fontOfGlyphs(glyphs, font, missing, &err)) << err;
    Rows rows(16, std::string(16, '.'));
    rows[7] = "....#......#....";
    EXPECT_EQ(std::string(font.begin() + 3 * 32, font.begin() + 4 * 32), glyphOf(rows));
    EXPECT_EQ(font.size(), size_t{gb2312GlyphCount} * 32);
    EXPECT_EQ(missing.size(), 7305u);  // the 7306 characters of the rows the font holds, but this one
}

TEST(ReadBdf, AGlyphLargerThanTheCellIsNotPlaced) {
    ExchangeGlyphs glyphs;
    std::string err;
    // 17 rows from the ascent down: one below the cell.
    std::string glyph = "STARTCHAR big\nENCODING 21834\nBBX 16 17 0 -3\nBITMAP\n";
    for (int r = 0; r < 17; ++r) glyph += "8000\n";
    ASSERT_TRUE(readBdf(bdfWith(glyph + "ENDCHAR\n"), glyphs, &err)) << err;
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_TRUE(glyphs[0].outside);
    std::vector<uint8_t> font;
    std::vector<HanziCode> missing;
    EXPECT_FALSE(fontOfGlyphs(glyphs, font, missing, &err));
    EXPECT_EQ(err, "the glyph of U+554A does not fit in 16 x 16 pixels");
}

TEST(ReadBdf, RefusesWhatIsNoFont) {
    const struct {
        const char* name;
        std::string text;
        std::string err;
    } cases[] = {
        {"no STARTFONT", "FONT x\n", "line 1: no STARTFONT: not a BDF font"},
        {"empty", "", "line 0: no STARTFONT: not a BDF font"},
        {"cut short", "STARTFONT 2.1\nFONT_ASCENT 14\nSTARTCHAR a\nENCODING 65\n", "line 4: the font ends inside a glyph"},
        {"no ENDFONT", "STARTFONT 2.1\nFONT_ASCENT 14\n", "line 2: no ENDFONT: the font is cut short"},
        {"too many rows", bdfWith("STARTCHAR a\nENCODING 65\nBBX 8 1 0 0\nBITMAP\n00\n00\nENDCHAR\n"),
         "line 12: more bitmap rows than BBX says"},
        {"bitmap before BBX", bdfWith("STARTCHAR a\nENCODING 65\nBITMAP\n"), "line 9: BITMAP before BBX"},
        {"huge number", bdfWith("STARTCHAR a\nENCODING 65\nBBX 99999999999 1 0 0\n"), "line 9: BBX needs four numbers"},
        {"Big5", bdfWith("", "CHARSET_REGISTRY \"BIG5.ETen\"\n"),
         "line 4: the font's characters are BIG5.ETen, not Unicode (ISO10646)"},
    };
    for (const auto& c : cases) {
        ExchangeGlyphs glyphs;
        std::string err;
        EXPECT_FALSE(readBdf(c.text, glyphs, &err)) << c.name;
        EXPECT_EQ(err, c.err) << c.name;
    }
}

TEST(ReadHex, RefusesLinesThatAreNoGlyph) {
    const struct {
        const char* name;
        std::string text;
        std::string err;
    } cases[] = {
        {"no colon", "0041 00\n", "line 1: no code point and colon at the start"},
        {"long code point", "1234567:00\n", "line 1: no code point and colon at the start"},
        {"bad code point", "00G1:00\n", "line 1: the code point is not hexadecimal"},
        {"past U+10FFFF", "\n110000:00\n", "line 2: the code point is past U+10FFFF"},
        {"half a byte", "0041:000\n", "line 1: the glyph is no whole bytes"},
        {"bad digits", "0041:0X\n", "line 1: the glyph is not hexadecimal"},
    };
    for (const auto& c : cases) {
        ExchangeGlyphs glyphs;
        std::string err;
        EXPECT_FALSE(readHex(c.text, glyphs, &err)) << c.name;
        EXPECT_EQ(err, c.err) << c.name;
    }
    // A wider glyph is read, but cannot be placed.
    ExchangeGlyphs glyphs;
    std::string err;
    ASSERT_TRUE(readHex("554A:" + std::string(96, '0') + "\r\n", glyphs, &err)) << err;
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_TRUE(glyphs[0].outside);
}

TEST(GlyphsUsedByText, MarksTheGlyphsThePrintersWouldDraw) {
    std::vector<bool> used;
    uint64_t outside = 0;
    // GB2312 bytes: 啊 (B0A1), A9A2 (shows A1A2's glyph), a CR dropped
    // between lead and trail, and what follows a Ctrl-Z not read.
    ASSERT_TRUE(glyphsUsedByText("a\xB0\xA1\xA9\xA2\xB0\r\xA2\x1A\xB1\xA1", EncodingMode::gb2312, used, outside));
    std::vector<int> marked;
    for (size_t g = 0; g < used.size(); ++g)
        if (used[g]) marked.push_back(static_cast<int>(g));
    EXPECT_EQ(marked, (std::vector<int>{1, 658, 659}));

    // UTF-8: 啊 and a character beyond GB2312 (體), counted.
    ASSERT_TRUE(glyphsUsedByText("\xE5\x95\x8A\xE9\xAB\x94", EncodingMode::automatic, used, outside));
    EXPECT_TRUE(used[658]);
    EXPECT_EQ(outside, 1u);
    EXPECT_FALSE(glyphsUsedByText("caf\xE9", EncodingMode::utf8, used, outside));
}

}  // namespace
