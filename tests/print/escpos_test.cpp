// hzescpos's stream: each line one raster image as wide as the roll, its
// dots those of the built font and the 8 x 8 font at every width and scale;
// lines that fill the roll; texts of every kind of byte at every width and
// scale; Unicode glyphs that share a slot; the bytes of an empty text; the
// widths, scales and line lengths it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "font/font_file.h"
#include "print_support.h"

namespace {

using namespace std::string_literals;

const std::string builtFont = HZ_BIN_DIR "/CCLIB.16";

// A glyph of the built font.
Bitmap builtGlyph(int index) {
    FontFile font;
    if (!openFont(font, builtFont.c_str())) return {};
    uint8_t glyph[glyphBytes];
    readGlyph(font, static_cast<GlyphIndex>(index), glyph);
    closeFont(font);
    return glyphBitmap(glyph);
}

// builtGlyph, each glyph read once.
Bitmap keptBuiltGlyph(int index) {
    static std::map<int, Bitmap> kept;
    auto [at, added] = kept.try_emplace(index);
    if (added) at->second = builtGlyph(index);
    return at->second;
}

// The fixture font, written once for the whole test program.
const std::string& fixtureFontPath() {
    static ScratchFolder dir;
    static const std::string path = [] {
        writeFile(dir.path("font.16"), fixtureFontBytes());
        return dir.path("font.16");
    }();
    return path;
}

// `line` drawn the plain way, then blank to `width` dots.
Bitmap paddedLine(const std::string& line, Bitmap (*glyphOf)(int), int width) {
    Bitmap rows = referenceLine(line, glyphOf);
    for (auto& row : rows) row.resize(static_cast<size_t>(width), '.');
    return rows;
}

std::string joined(const Bitmap& rows) {
    std::string s;
    for (const auto& r : rows) s += "\n" + r;
    return s;
}

// The text through hzescpos's module with `font`, to a file.
RunResult printReceipt(const std::string& text, const std::vector<std::string>& options, const std::string& font,
                       std::string* output) {
    ScratchFolder dir;
    writeFile(dir.path("in.txt"), text);
    std::vector<std::string> args = {"-f" + font, "-o" + dir.path("out")};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(dir.path("in.txt"));
    RunResult run = runInProcess(escposOutput, args);
    if (output) *output = fileExists(dir.path("out")) ? readFile(dir.path("out")) : "(no output)";
    return run;
}

TEST(EscposStream, EveryWidthAndScaleCarriesTheGlyphsDotForDot) {
    // 中文 Tea 2 / 合计 9.5: 10 and 8 columns, within the 12 of the narrowest line.
    const std::vector<std::string> lines = {"\xd6\xd0\xce\xc4 Tea 2", "\xba\xcf\xbc\xc6 9.5"};
    const struct {
        int dots, scale;
    } cases[] = {{384, 1}, {384, 2}, {384, 4}, {576, 1}, {576, 2}, {576, 3}, {512, 2}, {512, 3}, {512, 4}};
    for (const auto& c : cases) {
        const std::string name = "-w" + std::to_string(c.dots) + " -x" + std::to_string(c.scale);
        std::string output;
        RunResult run = printReceipt(lines[0] + "\r\n" + lines[1] + "\r\n",
                                     {"-w" + std::to_string(c.dots), "-x" + std::to_string(c.scale)}, builtFont, &output);
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
        EXPECT_EQ(run.err, "") << name;
        DecodedReceipt d = decodeReceipt(output, c.scale);
        ASSERT_TRUE(d.ok) << name << ": " << d.error;
        EXPECT_EQ(d.rollDots, c.dots) << name;
        ASSERT_EQ(d.lines.size(), lines.size()) << name;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(joined(d.lines[i]), joined(paddedLine(lines[i], builtGlyph, c.dots / c.scale)))
                << name << ", line " << i;
    }
}

// The default line is what the roll holds; a full one prints to its edge, and
// a Chinese character that would pass the edge begins the next line.
TEST(EscposStream, LinesFillTheRollToItsEdge) {
    const std::string hanzi = "\xa1\xa1";  // the fixture's glyph 0: a frame with ink in its last column
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::string text;
        std::vector<std::string> lines;
        int dots, scale;
    } cases[] = {
        {"18 hanzi on 80 mm at scale 2", {"-w576"}, [&] {
             std::string s;
             for (int i = 0; i < 18; ++i) s += hanzi;
             return s;
         }(), {}, 576, 2},
        {"48 letters on 58 mm at scale 1, then one more", {"-x1"}, std::string(49, 'W'), {std::string(48, 'W'), "W"}, 384, 1},
        {"a hanzi after 23 letters goes to the next line", {}, std::string(23, 'x') + hanzi + "y",
         {std::string(23, 'x'), hanzi + "y"}, 384, 2},
        {"21 columns on the 180 dpi roll at scale 3", {"-w512", "-x3"}, std::string(22, 'k'), {std::string(21, 'k'), "k"},
         512, 3},
    };
    for (const auto& c : cases) {
        std::vector<std::string> expectedLines = c.lines;
        if (expectedLines.empty()) expectedLines = {c.text};
        std::string output;
        RunResult run = printReceipt(c.text, c.options, fixtureFontPath(), &output);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        DecodedReceipt d = decodeReceipt(output, c.scale);
        ASSERT_TRUE(d.ok) << c.name << ": " << d.error;
        EXPECT_EQ(d.rollDots, c.dots) << c.name;
        ASSERT_EQ(d.lines.size(), expectedLines.size()) << c.name;
        for (size_t i = 0; i < expectedLines.size(); ++i)
            EXPECT_EQ(joined(d.lines[i]), joined(paddedLine(expectedLines[i], fixtureGlyph, c.dots / c.scale)))
                << c.name << ", line " << i;
    }
    // The full line of hanzi has ink in the roll's last dot column.
    std::string output;
    printReceipt(cases[0].text, {"-w576"}, fixtureFontPath(), &output);
    DecodedReceipt full = decodeReceipt(output, 2);
    ASSERT_TRUE(full.ok) << full.error;
    ASSERT_EQ(full.lines.size(), 1u);
    EXPECT_EQ(full.lines[0][0], std::string(288, '#'));
}

// The GB2312 code of glyph `index` (658, B0 A1, or later).
std::string codeOfGlyph(int index) {
    const int k = index - glyphIndexOf(0xB0, 0xA1);
    return {static_cast<char>(0xB0 + k / 94), static_cast<char>(0xA1 + k % 94)};
}

// A text of every kind the reading loop meets, from a fixed seed: glyphs of
// the font and codes it lacks, glyphs that fall in one slot of the module's
// glyph cache, ASCII with control bytes, CR LF, empty and long lines, a lead
// byte at the very end.
std::string mixedText() {
    std::mt19937 random(2027);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::string s;
    while (s.size() < 1500) {
        const int kind = below(16);
        if (kind < 5) {
            s += static_cast<char>(0xA1 + below(94));
            s += static_cast<char>(0xA1 + below(94));
        } else if (kind < 7) {
            // Glyphs 2048, 1024 and 512 apart, and the first again.
            const int first = 700 + below(2000);
            for (int step : {0, 2048, 1024, 512, 0, 4096}) s += codeOfGlyph(first + step);
        } else if (kind == 7) {
            s += static_cast<char>(0x80 + below(0x21));  // a lead below A1, any trail
            s += static_cast<char>(below(256));
        } else if (kind < 11) {
            s += static_cast<char>(' ' + below(95));
        } else if (kind == 11) {
            const int c = below(32);
            s += static_cast<char>(c == 0x1A ? 0 : c);  // a Ctrl-Z would end the text
        } else if (kind == 12) {
            s += below(2) ? "\r\n" : "\n\n";
        } else if (kind == 13) {
            s += std::string(static_cast<size_t>(below(100)), 'W') + "\n";
        } else {
            s += static_cast<char>('a' + below(26));
        }
    }
    return s + "\xB0";
}

// The text's lines as the driver breaks them: at each line feed, once a line
// reaches `maxcol`, and before a Chinese character that would pass the roll's
// `columns`. CRs are dropped; a lead byte with nothing after it prints nothing.
std::vector<std::string> linesOf(std::string text, int maxcol, int columns) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    text = text.substr(0, text.find('\x1a'));
    std::vector<std::string> lines;
    std::string line;
    int width = 0;
    auto endLine = [&] {
        lines.push_back(line);
        line.clear();
        width = 0;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            endLine();
            continue;
        }
        if (static_cast<uint8_t>(text[i]) & 0x80) {
            if (i + 1 == text.size()) break;
            if (width + 2 > columns) endLine();
            line += text.substr(i++, 2);
            width += 2;
        } else {
            line += text[i];
            width += 1;
        }
        if (width >= maxcol) endLine();
    }
    if (width != 0) endLine();
    return lines;
}

TEST(EscposStream, TextsOfEveryKindPrintDotForDotAtEveryWidthAndScale) {
    EncodingSetting bytes("GB2312");
    const std::string text = mixedText();
    const std::string aLine = "\xd6\xd0 ab\t\x01\n";
    const struct {
        int dots, scale, maxcol;  // maxcol 0: the default
        std::string text;
    } cases[] = {
        {384, 1, 0, text}, {384, 2, 0, text}, {384, 3, 0, text}, {384, 4, 0, text},
        {576, 1, 0, text}, {576, 2, 0, text}, {576, 3, 0, text}, {576, 4, 0, text},
        {512, 1, 0, text}, {512, 2, 0, text}, {512, 3, 0, text}, {512, 4, 0, text},
        {384, 2, 7, text}, {576, 3, 1, text}, {512, 1, 63, text}, {576, 4, 9, aLine},
    };
    for (const auto& c : cases) {
        const int columns = c.dots / (8 * c.scale);
        std::vector<std::string> options = {"-w" + std::to_string(c.dots), "-x" + std::to_string(c.scale)};
        if (c.maxcol != 0) options.push_back("-c" + std::to_string(c.maxcol));
        const std::string name = testing::PrintToString(options);
        std::string output;
        RunResult run = printReceipt(c.text, options, builtFont, &output);
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
        DecodedReceipt d = decodeReceipt(output, c.scale);
        ASSERT_TRUE(d.ok) << name << ": " << d.error;
        const std::vector<std::string> lines = linesOf(c.text, c.maxcol != 0 ? c.maxcol : columns, columns);
        ASSERT_EQ(d.lines.size(), lines.size()) << name;
        for (size_t i = 0; i < lines.size(); ++i)
            ASSERT_EQ(joined(d.lines[i]), joined(paddedLine(lines[i], keptBuiltGlyph, c.dots / c.scale))) << name << ", line " << i;
    }
}

// Characters beyond GB2312 whose code points are 1024 apart take turns in
// one slot of UNIFONT.16's glyphs: each prints its own glyph wherever it
// comes, as it does alone.
TEST(EscposStream, UnicodeGlyphsSharingASlotEachPrintTheirOwn) {
    ScratchFolder dir;
    auto printed = [&](const std::string& text, int scale) {
        writeFile(dir.path("in.txt"), text);
        RunResult run = runProgram(HZ_BIN_DIR "/hzescpos",
                                   {"-f" + builtFont, "-x" + std::to_string(scale), "-o" + dir.path("out"), dir.path("in.txt")},
                                   {{"HZ_ENCODING", "UTF-8"}});
        EXPECT_EQ(run.status, 0) << run.err;
        DecodedReceipt d = decodeReceipt(readFile(dir.path("out")), scale);
        EXPECT_TRUE(d.ok) << d.error;
        return d.ok && d.lines.size() == 1 ? d.lines[0] : Bitmap(16);
    };
    const std::string macron = "\u0100", komi = "\u0500";  // U+0100 and U+0500: slot 256
    for (int scale : {1, 2, 3}) {
        const Bitmap alone[2] = {printed(macron + "\n", scale), printed(komi + "\n", scale)};
        ASSERT_NE(joined(alone[0]), joined(alone[1])) << "scale " << scale;
        const Bitmap mixed = printed(macron + komi + macron + komi + "\n", scale);
        for (int i = 0; i < 4; ++i)
            for (int r = 0; r < 16; ++r)
                EXPECT_EQ(mixed[r].substr(16 * i, 16), alone[i % 2][r].substr(0, 16))
                    << "scale " << scale << ", character " << i << ", row " << r;
    }
}

TEST(EscposStream, AnEmptyTextIsTheEndFeedAndTheCut) {
    const struct {
        std::vector<std::string> options;
        std::string bytes;
    } cases[] = {
        {{}, "\x1b@\x1bJ\x78\x1dV\x42\0"s},
        {{"-x1", "-w576"}, "\x1b@\x1bJ\x3c\x1dV\x42\0"s},
        {{"-x4"}, "\x1b@\x1bJ\xf0\x1dV\x42\0"s},
    };
    for (const auto& c : cases) {
        std::string output;
        RunResult run = printReceipt("", c.options, fixtureFontPath(), &output);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(output, c.bytes) << testing::PrintToString(c.options);
    }
    // An empty line is a blank image of a whole line.
    std::string output;
    printReceipt("\n", {}, fixtureFontPath(), &output);
    EXPECT_EQ(output, "\x1b@\x1dv0\0\x30\0\x20\0"s + std::string(48 * 32, '\0') + "\x1bJ\x08\x1bJ\x78\x1dV\x42\0"s);
}

TEST(EscposStream, WidthsScalesAndLinesBeyondTheRollAreRefused) {
    const struct {
        std::vector<std::string> options;
        bool refused;
    } cases[] = {
        {{"-c24"}, false},          {{"-c25"}, true},          {{"-w576", "-c36"}, false},
        {{"-c37", "-w576"}, true},  {{"-w576", "-x3", "-c25"}, true}, {{"-w512", "-x3", "-c21"}, false},
        {{"-w512", "-x3", "-c22"}, true}, {{"-x4", "-c13"}, true},  {{"-w500"}, true},
        {{"-w"}, true},             {{"-x0"}, true},           {{"-x5"}, true},
        {{"-x-2"}, true},           {{"-l0"}, true},           {{"-l1"}, false},
    };
    for (const auto& c : cases) {
        std::string output;
        RunResult run = printReceipt("ab\n", c.options, fixtureFontPath(), &output);
        const std::string name = testing::PrintToString(c.options);
        EXPECT_EQ(run.status, c.refused ? 1 : 0) << name;
        EXPECT_EQ(run.err, c.refused ? "maxcol/maxrow: Invalid argument\n" : "") << name;
        if (c.refused) {
            EXPECT_EQ(output, "(no output)") << name;
        }
    }
}

// The program as a user runs it: PRN is HZ_PRINTER's file, with the bytes
// the module writes; the usage text names the options of its own.
TEST(EscposStream, TheProgramPrintsToHzPrinter) {
    ScratchFolder dir;
    writeFile(dir.path("in.txt"), "Hi \xa1\xa1\r\n");
    std::string expected;
    ASSERT_EQ(printReceipt("Hi \xa1\xa1\r\n", {"-w512"}, fixtureFontPath(), &expected).status, 0);
    for (const char* output : {"-oPRN", "-olpt1"}) {
        RunResult run = runProgram(HZ_BIN_DIR "/hzescpos", {"-f" + fixtureFontPath(), "-w512", output, dir.path("in.txt")},
                                   {{"HZ_PRINTER", dir.path("printer")}});
        EXPECT_EQ(run.status, 0) << output << ": " << run.err;
        EXPECT_EQ(readFile(dir.path("printer")), expected) << output;
    }
    RunResult usage = runProgram(HZ_BIN_DIR "/hzescpos", {});
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.out.find("-c#\t: columns per line (24)\n-l#\t: lines per page (9999)\n-w#\t: printable width"),
              std::string::npos)
        << usage.out;
}

}  // namespace
