/*
 * Checks how two-byte codes map to glyph numbers and back, how a font file on disk is opened,
 * read, written, cached and copied, and a few shapes of the built-in ASCII font. The file tests
 * share a fixture that writes a small font to a path of its own, opens it and cleans up
 * afterwards. Their bytes count upwards, so a value read back tells which offset of the file it
 * came from. Several tests change the file behind an open font: a plain read has to show the file
 * as it is now, while a copy has to keep what it took.
 */
#include "font/font_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "font/ascii_font.h"
#include "font/glyph_cache.h"

namespace {

// The glyph field is filler in the table of codes that name no glyph, where the sign of the result
// is what counts.
struct CodeCase {
    uint8_t lead, trail;
    int glyph;
};

// A row holds 94 glyphs, so B1 A1 is 658 + 94 = 752. Leads A9 to AF land on the rows of A1 to A7,
// and A8 shares the row of B0, so two codes can give one glyph. B0 41 gives 818 = 658 + 160, which
// is the trail's distance from A1 when both are signed bytes: 65 - (-95).
TEST(GlyphIndexOf, MapsCodesToGlyphs) {
    const CodeCase cases[] = {
        {0xB0, 0xA1, 658}, {0xB0, 0xA2, 659}, {0xB1, 0xA1, 752}, {0xA1, 0xA1, 0},
        {0xA2, 0xA1, 94},  {0xA3, 0xA1, 188}, {0xA7, 0xFE, 657}, {0xF7, 0xFE, 7425},
        {0xA9, 0xA1, 0},   {0xA8, 0xA1, 658}, {0xB0, 0x41, 818}, {0xF8, 0xA1, 7426},
        {0xAF, 0xFE, 657}, {0xA8, 0xFE, 751},
    };
    for (const auto& c : cases)
        EXPECT_EQ(glyphIndexOf(c.lead, c.trail), c.glyph) << std::hex << int(c.lead) << " " << int(c.trail);
}

// With the same arithmetic A1 9F comes to -97 + 95 = -2, and A0 FE to -94 + 93 = -1, the case
// nearest to glyph 0.
TEST(GlyphIndexOf, CodesNamingNoGlyphStayNegative) {
    // Lead bytes below 0xA1, and 0xA1 with a trail of 0x80..0x9F.
    const CodeCase cases[] = {{0xA1, 0x80, 0}, {0xA1, 0x9F, 0}, {0x80, 0xA1, 0}, {0xA0, 0xFE, 0}};
    for (const auto& c : cases)
        EXPECT_LT(glyphIndexOf(c.lead, c.trail), 0) << std::hex << int(c.lead) << " " << int(c.trail);
}

// The lead is A9 + glyph / 94 and the trail A1 + glyph % 94: 188 gives AB A1, and 7426 = 79 * 94
// gives F8 A1. Glyph 0 therefore comes back as A9 A1, not as its other code A1 A1.
TEST(CodeOfGlyph, GivesThePickCodes) {
    const CodeCase cases[] = {
        {0xA9, 0xA1, 0}, {0xAB, 0xA1, 188}, {0xB0, 0xA1, 658}, {0xB0, 0xFE, 751},
        {0xF8, 0xA1, 7426}, {0xFF, 0xFE, lastPickableGlyph},
    };
    for (const auto& c : cases) {
        HanziCode code = codeOfGlyph(c.glyph);
        EXPECT_EQ(code.lead, c.lead) << c.glyph;
        EXPECT_EQ(code.trail, c.trail) << c.glyph;
    }
}

// The round trip holds from glyph to code to glyph. The other way round it does not, since A1 A1
// and A9 A1 both name glyph 0.
TEST(CodeOfGlyph, EveryPickableGlyphMapsBack) {
    for (int g = 0; g <= lastPickableGlyph; ++g) {
        HanziCode code = codeOfGlyph(g);
        ASSERT_EQ(glyphIndexOf(code.lead, code.trail), g);
    }
}

class FontFileTest : public ::testing::Test {
protected:
    // One file a test: ctest runs the tests side by side.
    std::string path = ::testing::TempDir() + "font_file_test-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".16";
    FontFile font;

    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before a test opens it. An existing file is cut to nothing first.
    void write(const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // Runs after a failed ASSERT too, and after tests whose font never opened or is already
    // closed, so closeFont has to accept such a font.
    void TearDown() override {
        closeFont(font);
        std::remove(path.c_str());
    }
};

// Byte i holds i + 1 modulo 256, so glyph g starts with 32 * g + 1. The values repeat every eight
// glyphs: glyph 8 looks like glyph 0.
std::vector<uint8_t> countingBytes(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
    return bytes;
}

TEST_F(FontFileTest, ReadsWholeGlyphsAndBlanksWhatIsMissing) {
    write(countingBytes(100));  // three glyphs and four bytes
    ASSERT_TRUE(openFont(font, path.c_str()));
    EXPECT_EQ(glyphCountOf(fontLength(font)), 3);

    uint8_t glyph[glyphBytes];
    EXPECT_EQ(readGlyph(font, 1, glyph), 16);
    EXPECT_EQ(glyph[0], 33);
    EXPECT_EQ(glyph[31], 64);

    // The fourth place holds the last four bytes as its first two rows.
    std::memset(glyph, 0xEE, sizeof glyph);
    // The result counts rows of two bytes: the four bytes left at offset 96 make 2. The 0xEE
    // filling beforehand proves that readGlyph itself clears the rest of the buffer.
    EXPECT_EQ(readGlyph(font, 3, glyph), 2);
    EXPECT_EQ(glyph[0], 97);
    EXPECT_EQ(glyph[3], 100);
    for (int i = 4; i < glyphBytes; ++i) EXPECT_EQ(glyph[i], 0) << i;

    // Just past the end, and both ends of a signed 16-bit index; a negative one must not turn into
    // an offset before the file.
    for (GlyphIndex past : {GlyphIndex(4), GlyphIndex(32767), GlyphIndex(-1), GlyphIndex(-32768)}) {
        std::memset(glyph, 0xEE, sizeof glyph);
        EXPECT_EQ(readGlyph(font, past, glyph), 0) << past;
        for (int i = 0; i < glyphBytes; ++i) ASSERT_EQ(glyph[i], 0) << past;
    }
}

TEST_F(FontFileTest, SeesGlyphsRewrittenAndAppendedAfterOpening) {
    write(countingBytes(64));
    ASSERT_TRUE(openFont(font, path.c_str()));
    {
        // Opening with in as well as out keeps the existing bytes; out alone would empty the file.
        // The block closes the stream, so its buffer is written out before the reads below.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(32);
        std::vector<uint8_t> glyph(32, 0x5A);
        file.write(reinterpret_cast<const char*>(glyph.data()), 32);  // rewritten in place
        file.write(reinterpret_cast<const char*>(glyph.data()), 32);  // appended
    }
    uint8_t glyph[glyphBytes];
    EXPECT_EQ(readGlyph(font, 1, glyph), 16);
    EXPECT_EQ(glyph[0], 0x5A);
    EXPECT_EQ(readGlyph(font, 2, glyph), 16);
    EXPECT_EQ(glyph[31], 0x5A);
    // 96 bytes now: the length follows the file, not its size when it was opened.
    EXPECT_EQ(glyphCountOf(fontLength(font)), 3);
}

TEST_F(FontFileTest, WritesAGlyphInPlaceOrAtTheEnd) {
    write(countingBytes(64));
    ASSERT_TRUE(openFont(font, path.c_str(), FontAccess::readWrite));
    const uint8_t rewritten[glyphBytes] = {0x81, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x18};
    ASSERT_TRUE(writeGlyph(font, 0, rewritten));
    ASSERT_TRUE(writeGlyph(font, 2, rewritten));  // the glyph after the last: appended
    EXPECT_EQ(glyphCountOf(fontLength(font)), 3);
    // The font is still open here, so a written glyph has to reach the file without waiting for
    // closeFont.
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> expected(rewritten, rewritten + glyphBytes);
    const std::vector<uint8_t> second = countingBytes(64);
    expected.insert(expected.end(), second.begin() + 32, second.end());
    expected.insert(expected.end(), rewritten, rewritten + glyphBytes);
    EXPECT_EQ(bytes, expected);
}

// Two fonts each keep their own glyphs, and a glyph a font writes is read
// back from the file, cache or not.
TEST_F(FontFileTest, CachedFontsKeepTheirOwnGlyphsAndReadBackWhatTheyWrite) {
    write(countingBytes(64));
    const std::string otherPath = path + ".other";
    std::vector<uint8_t> other = countingBytes(64);
    // Complemented bytes make the same glyph number differ between the fonts: 33 in one, 222 in
    // the other. A cache shared by mistake would show.
    for (uint8_t& b : other) b = static_cast<uint8_t>(~b);
    std::ofstream(otherPath, std::ios::binary).write(reinterpret_cast<const char*>(other.data()), other.size());
    FontFile second;
    ASSERT_TRUE(openFont(font, path.c_str(), FontAccess::readWrite));
    ASSERT_TRUE(openFont(second, otherPath.c_str()));
    ASSERT_TRUE(cacheGlyphs(font));
    ASSERT_TRUE(cacheGlyphs(second));
    checkFont(font);
    checkFont(second);
    uint8_t glyph[glyphBytes];
    for (int pass = 0; pass < 2; ++pass) {  // read, then served from the caches
        EXPECT_EQ(readGlyph(font, 1, glyph), 16);
        EXPECT_EQ(glyph[0], 33) << pass;
        EXPECT_EQ(readGlyph(second, 1, glyph), 16);
        EXPECT_EQ(glyph[0], static_cast<uint8_t>(~33)) << pass;
    }
    const uint8_t rewritten[glyphBytes] = {0x81};
    // Glyph 1 is already cached at this point, so a stale entry would still give 33 below.
    ASSERT_TRUE(writeGlyph(font, 1, rewritten));
    EXPECT_EQ(readGlyph(font, 1, glyph), 16);
    EXPECT_EQ(glyph[0], 0x81);
    // The fixture closes and removes its own font and path; this second pair is left to the test.
    closeFont(second);
    std::remove(otherPath.c_str());
}

TEST_F(FontFileTest, AFontOpenedForReadingTakesNoGlyph) {
    write(countingBytes(32));
    ASSERT_TRUE(openFont(font, path.c_str()));
    const uint8_t glyph[glyphBytes] = {};
    // Cleared first, so that the EBADF below can only come from the refused write.
    errno = 0;
    EXPECT_FALSE(writeGlyph(font, 0, glyph));
    EXPECT_EQ(errno, EBADF);
    uint8_t read[glyphBytes];
    EXPECT_EQ(readGlyph(font, 0, read), 16);
    EXPECT_EQ(read[31], 32) << "the glyph is as it was";
}

// An empty file is a font of no glyphs and opens; a file that is gone does not.
TEST_F(FontFileTest, EmptyAndMissingFiles) {
    write({});
    ASSERT_TRUE(openFont(font, path.c_str()));
    EXPECT_EQ(glyphCountOf(fontLength(font)), 0);
    uint8_t glyph[glyphBytes];
    EXPECT_EQ(readGlyph(font, 0, glyph), 0);
    closeFont(font);
    std::remove(path.c_str());
    EXPECT_FALSE(openFont(font, path.c_str()));
}

TEST_F(FontFileTest, OnlyAnOrdinaryFileIsAFont) {
    const std::string dir = ::testing::TempDir() + "font_file_test.dir";
    const std::string fifo = ::testing::TempDir() + "font_file_test.fifo";
    ::mkdir(dir.c_str(), 0700);
    ::mkfifo(fifo.c_str(), 0600);
    const struct {
        const char* name;
        std::string path;
        int error;
    } cases[] = {
        {"a folder", dir, EISDIR},
        {"a FIFO, never waited on", fifo, ENOENT},
        {"a device", "/dev/null", ENOENT},
        {"a missing file", ::testing::TempDir() + "font_file_test.none", ENOENT},
    };
    for (const auto& c : cases) {
        errno = 0;
        EXPECT_FALSE(openFont(font, c.path.c_str())) << c.name;
        EXPECT_EQ(errno, c.error) << c.name;
        // A refused file leaves no descriptor behind, which TearDown would otherwise be handed to
        // close.
        EXPECT_EQ(font.fd, -1) << c.name;
    }
    ::rmdir(dir.c_str());
    std::remove(fifo.c_str());
}

TEST_F(FontFileTest, AFontCutShortWhileOpenReadsBlankWhereItEnds) {
    // Two pages of glyphs: a glyph on a page the file no longer reaches is
    // where a shared map of the file would fault.
    write(countingBytes(8192));
    ASSERT_TRUE(openFont(font, path.c_str()));
    uint8_t glyph[glyphBytes];
    // Glyph 200 lies at byte 6400, on the second 4096-byte page. Reading it before the cut shows
    // that it was there, so the blank result later comes from the truncation.
    ASSERT_EQ(readGlyph(font, 200, glyph), 16);
    ASSERT_EQ(::truncate(path.c_str(), 36), 0);

    const struct {
        GlyphIndex index;
        int rows;
    } cases[] = {{0, 16}, {1, 2}, {2, 0}, {200, 0}, {255, 0}};
    // 36 bytes hold glyph 0 and two rows of glyph 1. From glyph 2 on nothing is left, and the 0xEE
    // filling must be gone from each row not read.
    for (const auto& c : cases) {
        std::memset(glyph, 0xEE, sizeof glyph);
        EXPECT_EQ(readGlyph(font, c.index, glyph), c.rows) << c.index;
        for (int i = 2 * c.rows; i < glyphBytes; ++i) ASSERT_EQ(glyph[i], 0) << c.index << " byte " << i;
    }
    // The count takes whole glyphs, 36 / 32 = 1, although readGlyph still finds two rows in the
    // next one.
    EXPECT_EQ(glyphCountOf(fontLength(font)), 1);
}

// In static storage, as FontCopy asks.
FontCopy copy;

TEST_F(FontFileTest, ACopyKeepsTheFontAsItWasWhenCopied) {
    write(countingBytes(101));  // three glyphs, two rows and half a row
    ASSERT_TRUE(openFont(font, path.c_str()));
    ASSERT_TRUE(copyFont(font, copy));
    EXPECT_EQ(copy.size, 100u) << "half a row is no row";
    // Rounded up, unlike glyphCountOf: 100 bytes are three glyphs and a part, and the part counts
    // as a glyph with blank rows below it.
    EXPECT_EQ(glyphsHeld(copy), 4);
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);  // cut after the copy: the copy stays

    const struct {
        GlyphIndex index;
        int firstByte;  // the value of byte 0, counting from 1; 0 for a blank glyph
        int rows;
    } cases[] = {{0, 1, 16}, {2, 65, 16}, {3, 97, 2}, {4, 0, 0}, {32767, 0, 0}, {-1, 0, 0}, {-32768, 0, 0}};
    // Glyph 3 starts at byte 96 with the value 97 and has 2 rows, so bytes 0 to 3 count from 97 to
    // 100 and the others are 0. Indexes outside the copy still give a readable blank glyph.
    for (const auto& c : cases) {
        const uint8_t* g = copiedGlyph(copy, c.index);
        for (int i = 0; i < glyphBytes; ++i)
            ASSERT_EQ(g[i], i < 2 * c.rows ? c.firstByte + i : 0) << c.index << " byte " << i;
    }

    // A program rearranges its copy, all of its last glyph included; a
    // smaller font copied after that is blank past its own end.
    std::memset(copy.bytes, 0xFF, static_cast<size_t>(glyphsHeld(copy)) * glyphBytes);
    write(countingBytes(40));
    FontFile smaller;
    ASSERT_TRUE(openFont(smaller, path.c_str()));
    ASSERT_TRUE(copyFont(smaller, copy));
    closeFont(smaller);
    EXPECT_EQ(copy.size, 40u);
    for (size_t i = 40; i < 4 * glyphBytes; ++i) ASSERT_EQ(copy.bytes[i], 0) << "byte " << i;
}

// 32768 * 32 bytes are 32768 glyphs, 0x8000 in 16 bits, which reads as -32768. Callers therefore
// see a negative count for a file of that size.
TEST(GlyphCountOf, KeepsTheLow16BitsSigned) {
    EXPECT_EQ(glyphCountOf(31), 0);
    EXPECT_EQ(glyphCountOf(237632), 7426);
    EXPECT_EQ(glyphCountOf(32767 * 32), 32767);
    EXPECT_EQ(glyphCountOf(32768 * 32), -32768);
}

TEST(AsciiFont, HoldsTheBiosShapes) {
    struct Shape {
        int code;
        uint8_t rows[8];
    };
    const Shape shapes[] = {
        {0x00, {0, 0, 0, 0, 0, 0, 0, 0}},
        {0x20, {0, 0, 0, 0, 0, 0, 0, 0}},
        {0x01, {0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E}},
        {0x03, {0x6C, 0xFE, 0xFE, 0xFE, 0x7C, 0x38, 0x10, 0x00}},
        {0x30, {0x7C, 0xC6, 0xCE, 0xDE, 0xF6, 0xE6, 0x7C, 0x00}},
        {0x41, {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}},
        {0x4D, {0xC6, 0xEE, 0xFE, 0xFE, 0xD6, 0xC6, 0xC6, 0x00}},
        {0x53, {0x78, 0xCC, 0xE0, 0x70, 0x1C, 0xCC, 0x78, 0x00}},
        {0x67, {0x00, 0x00, 0x76, 0xCC, 0xCC, 0x7C, 0x0C, 0xF8}},
        {0x7C, {0x18, 0x18, 0x18, 0x00, 0x18, 0x18, 0x18, 0x00}},
        {0x7F, {0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0x00}},
    };
    // Eight bytes a character, top row first: the rows of 0x41 start at byte 8 * 65 = 520.
    for (const auto& s : shapes)
        for (int r = 0; r < 8; ++r) EXPECT_EQ(asciiFont[8 * s.code + r], s.rows[r]) << s.code << " row " << r;
}

}  // namespace
