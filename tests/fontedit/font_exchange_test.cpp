// hzfont --export and --import run as programs, their files handed to the
// tools that read them where Debian has them (bdftopcf, pcf2bdf, bdf2psf, cc)
// and read back here: the glyphs must arrive bit for bit.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "font/ascii_font.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "text/text_encoding.h"

namespace {

// Fonts are sent out of hzfont and back in by running the built program in a scratch folder, and
// the results are compared byte for byte with CCLIB.16. Expected bytes come from glyphOf, which
// turns a two-byte code into a glyph number, and from asciiCell, which builds an 8 x 16 cell from
// the suite's 8 x 8 font. readPsf2 and hexLines turn output files into maps by character, so
// glyphs are found by character rather than by place. An export must succeed before its file is
// read, hence the ASSERTs between steps. Tests that need an outside tool or Unifont skip
// themselves without it.
const std::string hzfont = std::string(HZ_BIN_DIR) + "/hzfont";
const std::string cclibPath = std::string(HZ_BIN_DIR) + "/CCLIB.16";
const std::string unifontHex = "/usr/share/unifont/unifont.hex";

// Sixteen rows of two bytes, the left eight pixels first.
constexpr size_t glyphSize = 32;
// Rows A1 to A7 and B0 to F7 of 94 codes each: (7 + 72) * 94 = 7426. Rows A8 to AF take no room in
// the file.
constexpr size_t cclibGlyphs = 7426;

// Characters of the interface text, with the codes whose glyphs they are
// (known from GB2312 itself, not from the suite's tables).
struct Known {
    uint32_t character;
    uint8_t lead, trail;
};
// The same five characters stand in uiText. The BDF round trip expects a blank for each glyph not
// listed here, so a hanzi added to the text alone would fail there.
constexpr Known uiCharacters[] = {
    {0x554A, 0xB0, 0xA1},  // 啊, the first hanzi
    {0x4E2D, 0xD6, 0xD0},  // 中
    {0x6587, 0xCE, 0xC4},  // 文
    {0xFF0C, 0xA3, 0xAC},  // ， (a symbol row)
    {0x3001, 0xA1, 0xA2},  // 、
};
// The text holds neither A nor S, yet later tests look for them in its exports: an export limited
// to a text must still carry ASCII that the text does not use.
const std::string uiText = "\xE5\x95\x8A\xE4\xB8\xAD\xE6\x96\x87\xEF\xBC\x8C\xE3\x80\x81 OK\n";  // 啊中文，、 OK

// Counts glyphs from 0, for trails A1 to FE. The + 7 closes the gap of rows A8 to AF: D6D0 is row
// 0xD6 - 0xB0 + 7 = 45, so glyph 45 * 94 + 47 = 4277. A lead of A8 to AF must not be passed, as it
// would give the number of a hanzi.
size_t glyphOf(uint8_t lead, uint8_t trail) {
    size_t row = lead >= 0xB0 ? lead - 0xB0 + 7 : lead - 0xA1;
    return row * 94 + (trail - 0xA1);
}

std::string cclib() { return readFile(cclibPath); }
// A start beyond the end makes substr throw, and a cut-off tail gives fewer than 32 bytes, which
// then compare unequal.
std::string glyphAt(const std::string& font, size_t g) { return font.substr(g * glyphSize, glyphSize); }

// ASCII character c as the suite draws it: the 8 x 8 shape in the lower 8
// rows, one byte a row (an 8-wide glyph).
std::string asciiCell(uint32_t c) {
    // Rows 0 to 7 stay zero. The shape of c starts at byte c * 8 of the font, so "S" (83) starts
    // at 664.
    std::string rows(16, '\0');
    for (int r = 0; r < 8; ++r) rows[8 + r] = static_cast<char>(asciiFont[c * 8 + r]);
    return rows;
}

RunResult run(const std::vector<std::string>& args, const EnvironmentChanges& environment = {}) {
    RunOptions options;
    options.environment = environment;
    return resultOf(runProgram(args, options));
}

bool haveTool(const std::string& name) { return !findOnPath(name).empty(); }

// A small PSF2 reader: the header's words, the glyphs, and the Unicode table
// as character -> glyph number.
struct Psf2 {
    uint32_t magic = 0, version = 0, headerSize = 0, flags = 0, length = 0, charSize = 0, height = 0, width = 0;
    std::vector<std::string> glyphs;
    // A character listed under two glyphs keeps the later one, so a duplicate makes this map
    // smaller than the table it was read from.
    std::map<uint32_t, size_t> glyphOfCharacter;
};

// The words are little-endian, so the loop starts at the highest byte: 72 B5 4A 86 gives
// 0x864AB572. at() throws on a file too short for the word, which fails the test instead of
// reading outside the string.
uint32_t wordAt(const std::string& b, size_t at) {
    uint32_t w = 0;
    for (int i = 3; i >= 0; --i) w = w << 8 | static_cast<uint8_t>(b.at(at + i));
    return w;
}

Psf2 readPsf2(const std::string& b) {
    Psf2 f;
    // The pointers stand in header order, word i being read from byte 4 * i. Reordering them would
    // quietly swap values such as length (the number of glyphs) and charSize (the bytes in one).
    uint32_t* words[] = {&f.magic, &f.version, &f.headerSize, &f.flags, &f.length, &f.charSize, &f.height, &f.width};
    for (size_t i = 0; i < 8; ++i) *words[i] = wordAt(b, 4 * i);
    // The glyphs start where the header says, not at a fixed 32. After the loop has stepped over
    // them, this position is the first byte of the Unicode table.
    size_t at = f.headerSize;
    for (uint32_t g = 0; g < f.length; ++g, at += f.charSize) f.glyphs.push_back(b.substr(at, f.charSize));
    // Each glyph has one table entry, in glyph order, ended by FF. A file without a table is
    // already at its end here, so the map stays empty.
    for (size_t g = 0; g < f.length && at < b.size(); ++g) {
        while (at < b.size() && static_cast<uint8_t>(b[at]) != 0xFF) {
            auto lead = static_cast<uint8_t>(b[at]);
            if (lead == 0xFE) {  // a sequence of characters follows: not ours to read
                ++at;
                continue;
            }
            // The lead byte tells how many continuation bytes follow, and the shifted mask strips
            // its length bits. For E5 95 8A extra is 2 and the mask 0x0F: 5, then 5 << 6 | 0x15 =
            // 0x155, then 0x155 << 6 | 0x0A = 0x554A.
            int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
            uint32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
            for (int i = 1; i <= extra; ++i) c = c << 6 | (static_cast<uint8_t>(b.at(at + i)) & 0x3F);
            f.glyphOfCharacter[c] = g;
            at += 1 + extra;
        }
        // Steps over the FF, so that the next glyph's entry starts on its first character.
        ++at;
    }
    return f;
}

// An 8-wide cell in a 16-wide PSF glyph: the left byte of each row.
std::string leftHalf(const std::string& glyph) {
    // Bytes 0, 2, 4 up to 30 give the same 16-byte form that asciiCell returns. The right bytes
    // are dropped unseen.
    std::string rows;
    for (size_t r = 0; r < 16; ++r) rows += glyph.at(2 * r);
    return rows;
}

// ---------------------------------------------------------------------------

TEST(FontExport, BdfOfATextGoesThroughBdftopcfAndPcf2bdf) {
    if (!haveTool("bdftopcf") || !haveTool("pcf2bdf"))
        GTEST_SKIP() << "bdftopcf (xfonts-utils) or pcf2bdf (pcf2bdf) is not installed";
    ScratchFolder dir("hz_export_bdf");
    dir.write("ui.txt", uiText);
    RunResult exported = run({hzfont, "--export", "bdf", "--text", dir.path("ui.txt"), cclibPath, dir.path("ui.bdf")});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.err, "");

    RunResult pcf = run({findOnPath("bdftopcf"), "-o", dir.path("ui.pcf"), dir.path("ui.bdf")});
    ASSERT_EQ(pcf.status, 0) << pcf.err;
    RunResult bdf = run({findOnPath("pcf2bdf"), "-o", dir.path("back.bdf"), dir.path("ui.pcf")});
    ASSERT_EQ(bdf.status, 0) << bdf.err;

    // What came back through the X tools is a font of the text's glyphs.
    RunResult imported = run({hzfont, "--import", "bdf", dir.path("back.bdf"), dir.path("back.16")});
    ASSERT_EQ(imported.status, 0) << imported.err;
    const std::string font = cclib(), back = dir.read("back.16");
    // The import writes a full-size file however few glyphs it was given, so a glyph number means
    // the same place in both strings.
    ASSERT_EQ(back.size(), font.size());
    // Marks the glyphs that must survive. The others must come back as 32 zero bytes, so a glyph
    // put in the wrong place fails both where it is missing and where it turned up.
    std::vector<bool> inText(cclibGlyphs, false);
    for (const Known& k : uiCharacters) inText[glyphOf(k.lead, k.trail)] = true;
    for (size_t g = 0; g < cclibGlyphs; ++g)
        EXPECT_EQ(glyphAt(back, g), inText[g] ? glyphAt(font, g) : std::string(glyphSize, '\0')) << "glyph " << g;
    // Each code left out is named, and 啊 is not among them.
    EXPECT_NE(imported.err.find("no glyph for A1A1 (U+3000): left blank\n"), std::string::npos);
    EXPECT_EQ(imported.err.find("B0A1"), std::string::npos);

    // ASCII travels too, as its 8 x 16 cell: "S" of the 8 x 8 font.
    std::string back_bdf = dir.read("back.bdf");
    // The closing newline keeps an encoding such as 830 from passing for 83, the code of "S".
    size_t s = back_bdf.find("\nENCODING 83\n");
    ASSERT_NE(s, std::string::npos);
    // The 7 is the length of the BITMAP line, so this is the first row. Sixteen rows of two digits
    // and a newline make the 48 characters compared.
    size_t bitmap = back_bdf.find("BITMAP\n", s) + 7;
    EXPECT_EQ(back_bdf.substr(bitmap, 48), "00\n00\n00\n00\n00\n00\n00\n00\n78\nCC\nE0\n70\n1C\nCC\n78\n00\n");
}

TEST(FontExport, Bdf2psfTakesATextsBdf) {
    if (!haveTool("bdf2psf")) GTEST_SKIP() << "bdf2psf (bdf2psf) is not installed";
    ScratchFolder dir("hz_export_bdf2psf");
    dir.write("ui.txt", uiText);
    ASSERT_EQ(run({hzfont, "--export", "bdf", "--text", dir.path("ui.txt"), cclibPath, dir.path("ui.bdf")}).status, 0);
    // bdf2psf takes only the characters its sets name, so the hanzi are listed in a set file of
    // their own, in lines such as U+554A.
    std::string set;
    for (const Known& k : uiCharacters) {
        char line[16];
        std::snprintf(line, sizeof line, "U+%04X\n", k.character);
        set += line;
    }
    dir.write("ui.set", set);
    // The + joins the two sets, 512 is the most glyphs the font may hold, and --fb allows a width
    // other than 8.
    RunResult made = run({findOnPath("bdf2psf"), "--fb", dir.path("ui.bdf"), "/usr/share/bdf2psf/standard.equivalents",
                          "/usr/share/bdf2psf/ascii.set+" + dir.path("ui.set"), "512", dir.path("ui.psf")});
    ASSERT_EQ(made.status, 0) << made.err;

    Psf2 psf = readPsf2(dir.read("ui.psf"));
    EXPECT_EQ(psf.width, 16u);
    EXPECT_EQ(psf.height, 16u);
    const std::string font = cclib();
    for (const Known& k : uiCharacters) {
        // Asked before the [] below, which would add a missing character with glyph 0 and so
        // compare the wrong glyph.
        ASSERT_TRUE(psf.glyphOfCharacter.count(k.character)) << std::hex << k.character;
        EXPECT_EQ(psf.glyphs.at(psf.glyphOfCharacter[k.character]), glyphAt(font, glyphOf(k.lead, k.trail)))
            << std::hex << k.character;
    }
    ASSERT_TRUE(psf.glyphOfCharacter.count('A'));
    EXPECT_EQ(leftHalf(psf.glyphs.at(psf.glyphOfCharacter['A'])), asciiCell('A'));
}

TEST(FontExport, Psf2HoldsEveryGlyphWithItsCharacter) {
    ScratchFolder dir("hz_export_psf");
    RunResult exported = run({hzfont, "--export", "psf", cclibPath, dir.path("all.psf")});
    ASSERT_EQ(exported.status, 0) << exported.err;
    Psf2 psf = readPsf2(dir.read("all.psf"));
    EXPECT_EQ(psf.magic, 0x864AB572u);
    EXPECT_EQ(psf.version, 0u);
    EXPECT_EQ(psf.headerSize, 32u);
    EXPECT_EQ(psf.flags, 1u);  // a Unicode table follows
    EXPECT_EQ(psf.charSize, 32u);
    EXPECT_EQ(psf.height, 16u);
    EXPECT_EQ(psf.width, 16u);
    // Every glyph is named in the table, once: printable ASCII and each code
    // of GB2312 (past the 512 glyphs of the text console).
    EXPECT_EQ(psf.glyphOfCharacter.size(), psf.length);
    // A lower bound, so the test does not depend on how many places in GB2312 hold a character.
    EXPECT_GT(psf.length, 7000u);
    const std::string font = cclib();
    for (const Known& k : uiCharacters) {
        ASSERT_TRUE(psf.glyphOfCharacter.count(k.character)) << std::hex << k.character;
        EXPECT_EQ(psf.glyphs.at(psf.glyphOfCharacter[k.character]), glyphAt(font, glyphOf(k.lead, k.trail)));
    }
    for (uint32_t c = 0x20; c <= 0x7E; ++c) {
        ASSERT_TRUE(psf.glyphOfCharacter.count(c)) << c;
        std::string glyph = psf.glyphs.at(psf.glyphOfCharacter[c]);
        EXPECT_EQ(leftHalf(glyph), asciiCell(c)) << c;
        // leftHalf drops the right byte, so stray pixels there would go unnoticed without this
        // check.
        for (size_t r = 0; r < 16; ++r) EXPECT_EQ(glyph[2 * r + 1], '\0') << c;
    }
}

// Hex lines of a file, by code point.
std::map<uint32_t, std::string> hexLines(const std::string& text) {
    std::map<uint32_t, std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(':');
        // The digits stay text, so their number tells the width: 32 for an 8-wide glyph, 64 for a
        // 16-wide one. Lines without a colon are skipped, and a code given twice keeps its last
        // line.
        if (colon != std::string::npos) lines[std::stoul(line.substr(0, colon), nullptr, 16)] = line.substr(colon + 1);
    }
    return lines;
}

TEST(FontExport, HexLinesAreUnifontsWhereTheGlyphCameFromIt) {
    if (readFile(unifontHex).empty()) GTEST_SKIP() << unifontHex << " is missing (unifont)";
    ScratchFolder dir("hz_export_hex");
    ASSERT_EQ(run({hzfont, "--export", "hex", cclibPath, dir.path("all.hex")}).status, 0);
    const auto ours = hexLines(dir.read("all.hex"));
    const auto unifont = hexLines(readFile(unifontHex));

    // A1A4 and A1AA hold the glyphs of U+30FB and U+2015, whatever
    // character the code tables give those codes.
    const uint32_t middleDot = characterOfCode(0xA1, 0xA4), dash = characterOfCode(0xA1, 0xAA);
    ASSERT_TRUE(ours.count(middleDot) && ours.count(dash));
    EXPECT_EQ(ours.at(middleDot), unifont.at(0x30FB));
    std::string centredDash;  // U+2015 is 8 wide in Unifont: centred, as CCLIB.16 has it
    for (size_t r = 0; r < 16; ++r) {
        // Two digits are one row of 8 pixels. The shift puts four clear pixels on either side, so
        // FF becomes 0FF0.
        unsigned row = std::stoul(unifont.at(0x2015).substr(2 * r, 2), nullptr, 16) << 4;
        char digits[5];
        std::snprintf(digits, sizeof digits, "%04X", row);
        centredDash += digits;
    }
    EXPECT_EQ(ours.at(dash), centredDash);

    size_t compared = 0;
    for (const auto& [c, digits] : ours) {
        // ASCII is drawn from the suite's own font, so it is compared with asciiCell and not with
        // Unifont.
        if (c < 0x80) {
            std::string cell;
            for (char b : asciiCell(c)) {
                char two[3];
                std::snprintf(two, sizeof two, "%02X", static_cast<uint8_t>(b));
                cell += two;
            }
            EXPECT_EQ(digits, cell) << std::hex << c;
            continue;
        }
        auto theirs = unifont.find(c);
        // 64 digits are a 16-wide glyph. One of another width could not match digit for digit, so
        // it is left out rather than failed.
        if (c == middleDot || c == dash || theirs == unifont.end() || theirs->second.size() != 64) continue;
        EXPECT_EQ(digits, theirs->second) << std::hex << c;
        ++compared;
    }
    // Without this floor the loop could pass by skipping nearly everything.
    EXPECT_GT(compared, 7000u);  // nearly every glyph of the font came from a 16-wide Unifont glyph
}

TEST(FontExport, CSourceCompilesAndItsLookupFindsTheGlyphs) {
    if (!haveTool("cc")) GTEST_SKIP() << "no C compiler (cc)";
    ScratchFolder dir("hz_export_c");
    dir.write("ui.txt", uiText);
    ASSERT_EQ(run({hzfont, "--export", "c", "--text", dir.path("ui.txt"), cclibPath, dir.path("font.c")}).status, 0);
    // Prints one line for each code point on its command line, 64 digits or "none", so one run
    // answers all the lookups in the order asked. It declares hz_glyph itself: the link fails
    // unless the exported source defines that name.
    dir.write("main.c",
              "#include <stdint.h>\n#include <stdio.h>\n#include <stdlib.h>\n"
              "const uint8_t *hz_glyph(uint32_t code_point);\n"
              "int main(int argc, char **argv) {\n"
              "    for (int i = 1; i < argc; ++i) {\n"
              "        const uint8_t *g = hz_glyph((uint32_t)strtoul(argv[i], NULL, 16));\n"
              "        if (!g) { printf(\"none\\n\"); continue; }\n"
              "        for (int b = 0; b < 32; ++b) printf(\"%02X\", g[b]);\n"
              "        printf(\"\\n\");\n"
              "    }\n"
              "    return 0;\n"
              "}\n");
    // With -Werror a mere warning in the exported source fails the test.
    RunResult compiled = run({findOnPath("cc"), "-std=c99", "-Wall", "-Wextra", "-Werror", "-o", dir.path("lookup"),
                              dir.path("font.c"), dir.path("main.c")});
    ASSERT_EQ(compiled.status, 0) << compiled.err;

    auto hexOf = [](const std::string& bytes) {
        std::string digits;
        for (char b : bytes) {
            char two[3];
            // Where char is signed, B0 without the cast would widen to FFFFFFB0 and be cut to FF.
            std::snprintf(two, sizeof two, "%02X", static_cast<uint8_t>(b));
            digits += two;
        }
        return digits;
    };
    // Arguments and expected lines grow side by side, so a lookup must be added in the same order
    // as its line.
    std::vector<std::string> args = {dir.path("lookup")};
    std::string expected;
    const std::string font = cclib();
    for (const Known& k : uiCharacters) {
        char name[12];
        std::snprintf(name, sizeof name, "%X", k.character);
        args.push_back(name);
        expected += hexOf(glyphAt(font, glyphOf(k.lead, k.trail))) + "\n";
    }
    std::string a;  // "A": its 8 x 16 cell in the left byte of each row
    for (char b : asciiCell('A')) a += std::string(1, b) + '\0';
    args.push_back("41");
    expected += hexOf(a) + "\n";
    args.push_back("4E00");  // 一 is in the font but not in the text
    // Both ends of the 32-bit range must find nothing, rather than the nearest entry.
    args.push_back("0");
    args.push_back("FFFFFFFF");
    expected += "none\nnone\nnone\n";
    RunResult looked = run(args);
    ASSERT_EQ(looked.status, 0);
    EXPECT_EQ(looked.out, expected);
}

TEST(FontExport, Raw94PutsEachCodeAtItsPlaceAndLeavesA8ToAFBlank) {
    ScratchFolder dir("hz_export_raw94");
    ASSERT_EQ(run({hzfont, "--export", "raw94", cclibPath, dir.path("font.raw")}).status, 0);
    const std::string raw = dir.read("font.raw"), font = cclib();
    // raw94 keeps room for all 94 rows, where CCLIB.16 leaves out A8 to AF. B0A1 is therefore
    // glyph 15 * 94 = 1410 here and 658 in the font.
    ASSERT_EQ(raw.size(), size_t{94} * 94 * 32);
    EXPECT_EQ(raw.substr((0xB0 - 0xA1) * 94 * 32, 32), glyphAt(font, glyphOf(0xB0, 0xA1)));  // 啊
    EXPECT_EQ(raw.substr(0, 7 * 94 * 32), font.substr(0, 7 * 94 * 32));                      // rows A1..A7
    EXPECT_EQ(raw.substr(7 * 94 * 32, 8 * 94 * 32), std::string(8 * 94 * 32, '\0'));         // rows A8..AF
    EXPECT_EQ(raw.substr(15 * 94 * 32, 72 * 94 * 32), font.substr(7 * 94 * 32));             // rows B0..F7
}

TEST(FontImport, ExportThenImportGivesTheSameFontFile) {
    // CCLIB.16 with three user glyphs after it (codes F8A1..F8A3).
    ScratchFolder dir("hz_round_trip");
    std::string font = cclib();
    // The glyphs differ from one another: 81 in byte 0, 02 in byte 2 and 04 in byte 4 (higher bits
    // of the shift are lost), with 1, 2 or 3 in the last byte. A swap or a loss on the way would
    // show.
    for (int i = 0; i < 3; ++i) {
        std::string glyph(glyphSize, '\0');
        glyph[2 * i] = static_cast<char>(0x81 << i);
        glyph[31] = static_cast<char>(i + 1);
        font += glyph;
    }
    dir.write("user.16", font);
    for (const char* format : {"bdf", "hex", "raw94"}) {
        std::string file = dir.path(std::string("font.") + format), back = dir.path(std::string("back-") + format);
        RunResult exported = run({hzfont, "--export", format, dir.path("user.16"), file});
        ASSERT_EQ(exported.status, 0) << format << exported.err;
        RunResult imported = run({hzfont, "--import", format, file, back});
        ASSERT_EQ(imported.status, 0) << format << imported.err;
        EXPECT_EQ(imported.err, "") << format;
        EXPECT_TRUE(readFile(back) == font) << format;
    }
}

TEST(FontImport, UnifontHexGivesCclib) {
    if (readFile(unifontHex).empty()) GTEST_SKIP() << unifontHex << " is missing (unifont)";
    ScratchFolder dir("hz_import_unifont");
    RunResult imported = run({hzfont, "--import", "hex", unifontHex, dir.path("font.16")});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.err, "");  // Unifont draws every GB2312 character
    const std::string made = dir.read("font.16"), font = cclib();
    ASSERT_EQ(made.size(), font.size());
    // A1A4 and A1AA keep in CCLIB.16 the glyphs of U+30FB and U+2015.
    const size_t kept[] = {glyphOf(0xA1, 0xA4), glyphOf(0xA1, 0xAA)};
    for (size_t g = 0; g < cclibGlyphs; ++g) {
        // Unifont supplies its own shapes for these two codes, glyphs 3 and 9, so they need not be
        // equal.
        if (g == kept[0] || g == kept[1]) continue;
        EXPECT_EQ(glyphAt(made, g), glyphAt(font, g)) << "glyph " << g;
    }
}

TEST(FontImport, AShortRaw94FileNamesTheCodesItLacks) {
    ScratchFolder dir("hz_import_short");
    const std::string font = cclib();
    dir.write("short.raw", font.substr(0, 2 * 32));  // A1A1 and A1A2 only
    RunResult imported = run({hzfont, "--import", "raw94", dir.path("short.raw"), dir.path("font.16")});
    // A file that ends early is still a success: the codes it lacks become blanks and are
    // reported.
    ASSERT_EQ(imported.status, 0);
    EXPECT_EQ(imported.err.find("A1A1"), std::string::npos);
    EXPECT_EQ(imported.err.find("A1A2"), std::string::npos);
    EXPECT_NE(imported.err.find("hzfont: " + dir.path("short.raw") + ": no glyph for B0A1 (U+554A): left blank\n"),
              std::string::npos);
    const std::string made = dir.read("font.16");
    ASSERT_EQ(made.size(), font.size());
    EXPECT_EQ(made.substr(0, 64), font.substr(0, 64));
    EXPECT_EQ(made.substr(64), std::string(made.size() - 64, '\0'));
}

// Command lines that must be refused, and what each leaves behind.
TEST(FontCommands, RefusedCommandLinesWriteNothing) {
    ScratchFolder dir("hz_refused");
    dir.write("font.16", cclib());
    dir.write("bad.bdf", "STARTFONT 2.1\nFONTBOUNDINGBOX 16 16 0 -2\nSTARTCHAR x\nENCODING 21834\nBBX 16 16 0 -2\nBITMAP\nZZZZ\n");
    dir.write("big5.bdf", "STARTFONT 2.1\nFONTBOUNDINGBOX 16 16 0 -2\nCHARSET_REGISTRY \"BIG5.ETen\"\nENDFONT\n");
    // In UTF-8, E9 opens a three-byte sequence, which the newline after it cannot continue.
    dir.write("latin1.txt", "caf\xE9\n");
    const std::string font = dir.path("font.16"), out = dir.path("out");
    // Status 2 goes with a command line that is wrong in itself and brings the usage, status 1
    // with a well-formed one that fails on its files.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        EnvironmentChanges environment;
        int status;
        std::string message;  // in standard error
    } cases[] = {
        {"unknown format", {hzfont, "--export", "ttf", font, out}, {}, 2, "Usage: hzfont --export"},
        {"psf is not read", {hzfont, "--import", "psf", font, out}, {}, 2, "Usage: hzfont --export"},
        {"no output", {hzfont, "--export", "bdf", font}, {}, 2, "Usage:"},
        {"--text without file", {hzfont, "--export", "bdf", "--text"}, {}, 2, "Usage:"},
        {"missing font", {hzfont, "--export", "bdf", dir.path("none.16"), out}, {}, 1, "No such file or directory"},
        {"bitmap not hex", {hzfont, "--import", "bdf", dir.path("bad.bdf"), out}, {}, 1, "line 7: a bitmap row is not hexadecimal"},
        {"not Unicode", {hzfont, "--import", "bdf", dir.path("big5.bdf"), out}, {}, 1, "not Unicode"},
        {"not UTF-8", {hzfont, "--export", "bdf", "--text", dir.path("latin1.txt"), font, out}, {{"HZ_ENCODING", "UTF-8"}}, 1,
         "Invalid or incomplete multibyte or wide character"},
        {"import over its input", {hzfont, "--import", "raw94", font, font}, {}, 1, "Output would overwrite an input"},
        {"export over the font", {hzfont, "--export", "raw94", font, font}, {}, 1, "Output would overwrite an input"},
    };
    for (const Case& c : cases) {
        RunResult r = run(c.args, c.environment);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_FALSE(dir.exists("out")) << c.name;
        // In the two overwrite cases the font is itself the output, so its bytes show that the
        // refusal came before any writing.
        EXPECT_TRUE(dir.read("font.16") == cclib()) << c.name;
        // The four files are those written at the top, so a file added to the setup changes this
        // number.
        EXPECT_EQ(dir.names().size(), 4u) << c.name;  // no temporary file left behind either
    }
}

}  // namespace
