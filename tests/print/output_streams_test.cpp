// The byte streams of the three output modules: exact bytes where they are
// short, line and page structure read back by the decoders, and the dots of
// each line compared with the glyphs and the ASCII shapes they come from.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "font/font_file.h"
#include "print_support.h"

namespace {

using namespace std::string_literals;

// hztext's pixel characters, from rows of '#' and '.'.
std::string textRows(const Bitmap& rows) {
    // A dot becomes the byte 0xB2 and an empty place a blank, and each row ends in CR LF, the last
    // one included.
    std::string bytes;
    for (const auto& row : rows) {
        for (char c : row) bytes += c == '#' ? '\xb2' : ' ';
        bytes += "\r\n";
    }
    return bytes;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

const std::string epsonPrologue = "\x1b" "3\x18\r"s;
const std::string pclPrologue = "\x1b*t100R\x1b*r0A"s;
const std::string pclEndRasterAndReset = "\x1b*rB\x1b" "E"s;
// Eight raster rows without data bytes, which stand above each line of text as its spacing.
const std::string pclSpacing = repeat("\x1b*b0W", 8);

// A case names the complete output of one run, so a byte too many fails as surely as a wrong one.
struct StreamCase {
    const char* name;
    Printer printer;
    std::string input;
    std::string expected;
};

TEST(PrintStreams, ShortInputsGiveExactlyTheseBytes) {
    const Bitmap letterA = {
        ".......", ".......", ".......", ".......", ".......", ".......", ".......", ".......",
        ".##....", "####...", "#..##..", "#..##..", "#####..", "#..##..", "#..##..", ".......",
    };
    const StreamCase cases[] = {
        {"epson empty input", Printer::epson, "", epsonPrologue + "\x0c"},
        {"pcl empty input", Printer::pcl, "", pclPrologue + pclEndRasterAndReset},
        {"text empty input", Printer::text, "", "\r\n\r\n"},
        {"epson empty line", Printer::epson, "\n", epsonPrologue + "\n\t\x1bL\0\0\r\n\t\x1bL\0\0\r\n"s + "\x0c"},
        {"pcl empty line", Printer::pcl, "\n", pclPrologue + pclSpacing + repeat("\x1b*b6W"s + std::string(6, '\0'), 16) + pclEndRasterAndReset},
        {"text empty line", Printer::text, "\n", "\r\n" "\n" + repeat("\r\n", 16) + "\r\n"},
        {"epson letter A", Printer::epson, "A",
         epsonPrologue + "\n\t\x1bL\x08\0"s + std::string(8, '\0') + "\r\n\t\x1bL\x08\0"s +
             "\x3e\x7e\xc8\xc8\x7e\x3e\0\0\r\n"s + "\x0c"},
        {"pcl letter A", Printer::pcl, "A",
         pclPrologue + pclSpacing + repeat("\x1b*b7W"s + std::string(7, '\0'), 8) + "\x1b*b7W"s +
             std::string(6, '\0') + "\x30" + "\x1b*b7W"s + std::string(6, '\0') + "\x78" + "\x1b*b7W"s +
             std::string(6, '\0') + "\xcc" + "\x1b*b7W"s + std::string(6, '\0') + "\xcc" + "\x1b*b7W"s +
             std::string(6, '\0') + "\xfc" + "\x1b*b7W"s + std::string(6, '\0') + "\xcc" + "\x1b*b7W"s +
             std::string(6, '\0') + "\xcc" + "\x1b*b7W"s + std::string(7, '\0') + pclEndRasterAndReset},
        {"text letter A", Printer::text, "A\n", "\r\n\n" + textRows(letterA) + "\r\n"},
    };
    for (const auto& c : cases) {
        std::string output;
        RunResult run = printText(c.printer, c.input, {}, &output);
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(run.err, "") << c.name;
        EXPECT_EQ(output, c.expected) << c.name;
    }
}

// Cases that hold for every printer, with widths counted in ASCII cells.
struct CellLayoutCase {
    const char* name;
    // Counted in ASCII cells, so that one table serves the three units; the test multiplies it by
    // the module's cell width.
    int maxcolCells;  // 0: the program's default
    std::string input;
    std::string cells;  // the line summary, in ASCII cells
};

// Multiplies each number in a summary by `unit` and copies everything else: "1 2 0" with a unit of
// 8 becomes "8 16 0".
std::string scaled(const std::string& cells, int unit) {
    std::string out, number;
    auto flush = [&] {
        // Two characters in a row that are not digits, or one at the start, leave no number to
        // convert, and std::stoi throws on an empty string.
        if (!number.empty()) out += std::to_string(std::stoi(number) * unit);
        number.clear();
    };
    for (char c : cells) {
        if (c >= '0' && c <= '9') {
            number += c;
        } else {
            flush();
            out += c;
        }
    }
    // A number at the very end has no character after it that would write it out.
    flush();
    return out;
}

TEST(PrintLayout, ReadingAndLineBreakingAreTheSameForEveryPrinter) {
    // A Chinese character takes two cells. With a lead byte pending, the next byte other than CR
    // or Ctrl-Z completes it, so in "\xa1\nA\n" the line feed is half of a character and the line
    // is 3 cells wide. A line ends by itself as soon as it reaches maxcol: "ABCD" fills 4 cells,
    // and the line feed after it then ends a new, empty line, which gives the 0.
    const CellLayoutCase cases[] = {
        {"an empty input prints no line", 0, "", ""},
        {"an empty line", 0, "\n", "0"},
        {"a last line without a line feed", 0, "A\nBC", "1 2"},
        {"a final line feed adds no line", 0, "A\nBC\n", "1 2"},
        {"CR LF and LF print alike", 0, "A\r\nBC\r\n\r\n", "1 2 0"},
        {"a lone CR is dropped", 0, "A\rB\n", "2"},
        {"Ctrl-Z ends the input", 0, "A\nB\x1a\nCD\n", "1 1"},
        {"the trail byte may be a line feed", 0, "\xa1\nA\n", "3"},
        {"a CR between lead and trail is dropped", 0, "\xa1\r\xa1\n", "2"},
        {"a lead byte at the end prints nothing", 0, "AB\xa1", "2"},
        {"a lead byte alone at the end of a line", 0, "A\n\xb0", "1"},
        {"a lead byte before Ctrl-Z", 0, "A\n\xb0\x1a\xa1", "1"},
        {"a line of exactly maxcol, then its line feed", 4, "ABCD\nE", "4 0 1"},
        {"a Chinese character that overshoots maxcol", 2, "A\xa1\xa1" "B", "3 1"},
        {"two Chinese characters at maxcol", 4, "\xa1\xa1\xa1\xa1\xa1\xa1", "4 2"},
    };
    for (const auto& info : printers)
        for (const auto& c : cases) {
            std::vector<std::string> options;
            // Four cells become -c32 for hzepson and -c4 for hzpcl, so the lines break at the same
            // characters.
            if (c.maxcolCells != 0) options.push_back("-c" + std::to_string(c.maxcolCells * info.asciiWidth));
            std::string output;
            RunResult run = printText(info.printer, c.input, options, &output);
            EXPECT_EQ(run.status, 0) << info.name << ": " << c.name;
            EXPECT_EQ(lineSummary(decode(info.printer, output)), scaled(c.cells, info.asciiWidth))
                << info.name << ": " << c.name;
        }
}

// The line widths of a text in hzepson's unit, for lines that stay within
// maxcol and a page: what the reading rules say, worked out the plain way.
std::string epsonWidths(std::string text) {
    // Without a Ctrl-Z, find gives npos and substr keeps the whole text. Cutting first means that
    // a Ctrl-Z also ends the input where a trail byte was expected.
    text = text.substr(0, text.find('\x1a'));
    std::string summary;
    int width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') continue;
        if (c == '\n') {
            // A line feed ends a line even if nothing stands on it, so an empty line adds a 0.
            summary += (summary.empty() ? "" : " ") + std::to_string(width);
            width = 0;
            continue;
        }
        if (static_cast<uint8_t>(c) & 0x80) {
            while (i + 1 < text.size() && text[i + 1] == '\r') ++i;
            // The trail byte is consumed whatever it is, a line feed included. When the text ends
            // before it comes, the lead byte adds no width.
            if (++i == text.size()) break;
            width += 16;
        } else {
            width += 8;
        }
    }
    // At the end of the text only a line with something on it counts, so a final line feed brings
    // no extra line.
    if (width != 0) summary += (summary.empty() ? "" : " ") + std::to_string(width);
    return summary;
}

TEST(PrintLayout, ReadingGoesOnAcrossTheEdgesOfTheInputBuffer) {
    // The special bytes start at the last byte of the first buffer.
    const struct {
        const char* name;
        std::string atEdge;
    } cases[] = {
        {"a lead byte as the last byte of a buffer", "\xa1\xa1"},
        {"a lead byte, CR, trail byte", "\xa1\r\xa1"},
        {"CR LF split", "\r\n"},
        {"CR CR LF", "\r\r\n"},
        {"a trail byte that is a line feed", "\xa1\n"},
        {"Ctrl-Z just after the edge", "A\x1a"},
    };
    const std::string filler = "0123456789abcdef\n";
    for (const auto& c : cases) {
        std::string text;
        while (text.size() + filler.size() < TextInput::capacity) text += filler;
        // The loop stops at a size of at most capacity - 1, so the fill length is never negative.
        // The text is then exactly capacity - 1 bytes long and the first special byte becomes the
        // last one of the buffer.
        text += std::string(TextInput::capacity - 1 - text.size(), 'y');
        text += c.atEdge;
        // These lines show that the reader is still in step after the edge. In the Ctrl-Z case
        // they must not be printed at all.
        for (int i = 0; i < 3; ++i) text += filler;
        std::string output;
        // With so large a maxrow no form feed occurs, which would put an F into the summary that
        // epsonWidths does not know.
        RunResult run = printText(Printer::epson, text, {"-l32767"}, &output);  // one page
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(lineSummary(decode(Printer::epson, output)), epsonWidths(text)) << c.name;
    }
}

struct LayoutCase {
    const char* name;
    Printer printer;
    std::vector<std::string> options;
    std::string input;
    // Dots for hzepson, data bytes without the margin for hzpcl, and character columns for hztext.
    std::string summary;  // in the module's own unit
};

TEST(PrintLayout, LinesEndWhereTheModulesWidthsSay) {
    const std::string x80(80, 'x');
    const std::string hz = "\xa1\xa1";
    // A line ends after the character that brings it to maxcol or beyond. With -c9, A makes 8
    // dots, which is still below 9, and the Chinese character takes the line to 24. hztext's
    // default is 70, so nine letters make 72 and 80 letters leave eight for the last line, 64. A
    // negative maxcol is reached by any character. A number above the range of a long becomes the
    // largest long, whose low 16 bits are all ones and read as -1.
    const LayoutCase cases[] = {
        {"80 ASCII: count bytes 0x80 0x02", Printer::epson, {}, x80, "640"},
        {"80 ASCII and a line feed", Printer::epson, {}, x80 + "\n", "640 0"},
        {"32 ASCII: count bytes 0x00 0x01", Printer::epson, {}, std::string(32, 'x') + "\n", "256"},
        {"40 Chinese characters", Printer::epson, {}, repeat(hz, 41), "640 16"},
        {"a Chinese character passes maxcol by 15 dots", Printer::epson, {"-c9"}, "A" + hz + "B", "24 8"},
        {"the widest line at the largest maxcol", Printer::epson, {"-c992"}, std::string(123, 'x') + hz, "1000"},
        {"a negative maxcol ends a line after each character", Printer::epson, {"-c-1"}, "AB" + hz, "8 8 16"},
        {"maxcol beyond a long's range is -1", Printer::epson, {"-c99999999999999999999"}, "AB" + hz, "8 8 16"},
        {"80 ASCII: row headers of 86", Printer::pcl, {}, x80 + "y", "80 1"},
        {"32 ASCII", Printer::pcl, {}, std::string(32, 'x'), "32"},
        {"a Chinese character passes maxcol by 1 byte", Printer::pcl, {"-c2"}, "A" + hz + "B", "3 1"},
        {"the widest line at the largest maxcol", Printer::pcl, {"-c149"}, std::string(148, 'x') + hz, "150"},
        {"a negative maxcol", Printer::pcl, {"-c-7"}, "AB" + hz, "1 1 2"},
        {"80 ASCII: nine to a line", Printer::text, {}, x80, "72 72 72 72 72 72 72 72 64"},
        {"32 ASCII", Printer::text, {}, std::string(32, 'x'), "72 72 72 40"},
        {"five Chinese characters fill 80 columns", Printer::text, {}, repeat(hz, 6), "80 16"},
        {"the widest line at the largest maxcol", Printer::text, {"-c72"}, std::string(8, 'x') + hz, "80"},
        {"a negative maxcol", Printer::text, {"-c-70"}, "AB" + hz, "8 8 16"},
    };
    for (const auto& c : cases) {
        std::string output;
        RunResult run = printText(c.printer, c.input, c.options, &output);
        EXPECT_EQ(run.status, 0) << infoOf(c.printer).name << ": " << c.name;
        EXPECT_EQ(lineSummary(decode(c.printer, output)), c.summary) << infoOf(c.printer).name << ": " << c.name;
    }
}

struct PageCase {
    const char* name;
    std::vector<std::string> options;
    int lines;
    // A line is listed here if a form feed stands between it and the one before, or before the
    // first line of the output.
    std::vector<int> formFeedsBefore;  // line numbers, from 1
};

TEST(PrintLayout, FormFeedsComeBeforeTheLineThatWouldFillThePage) {
    // A page holds maxrow - 1 lines, so the feeds come before line maxrow and then each maxrow - 1
    // lines further on: 26, 51 and 76 for -l26. With -l1 no line fits, and each one gets its own
    // feed.
    const PageCase cases[] = {
        {"-l1: before every line", {"-l1"}, 4, {1, 2, 3, 4}},
        {"a negative maxrow acts as 1", {"-l-3"}, 3, {1, 2, 3}},
        {"-l3: a page holds 2 lines", {"-l3"}, 8, {3, 5, 7}},
        {"-l26", {"-l26"}, 80, {26, 51, 76}},
        {"-l2", {"-l2"}, 3, {2, 3}},
        {"maxrow cut to 16 bits: 65539 is 3", {"-l65539"}, 5, {3, 5}},
    };
    for (const auto& info : printers)
        for (const auto& c : cases) {
            std::string output;
            printText(info.printer, repeat("A\n", c.lines), c.options, &output);
            Decoded d = decode(info.printer, output);
            ASSERT_TRUE(d.ok) << info.name << ": " << c.name << ": " << d.error;
            // The number of lines is checked first, because a lost line would shift the positions
            // of all feeds after it.
            ASSERT_EQ(d.lines.size(), static_cast<size_t>(c.lines)) << info.name << ": " << c.name;
            std::vector<int> feeds;
            for (size_t i = 0; i < d.lines.size(); ++i)
                if (d.lines[i].formFeed) feeds.push_back(static_cast<int>(i + 1));
            EXPECT_EQ(feeds, c.formFeedsBefore) << info.name << ": " << c.name;
        }
}

TEST(PrintLayout, DefaultPageLengths) {
    const struct {
        Printer printer;
        int lines;
        std::vector<int> formFeedsBefore;
    } cases[] = {
        {Printer::epson, 52, {26, 51}},
        {Printer::pcl, 72, {36, 71}},
        {Printer::text, 30, {}},
    };
    for (const auto& c : cases) {
        std::string output;
        printText(c.printer, repeat("\n", c.lines), {}, &output);
        Decoded d = decode(c.printer, output);
        ASSERT_TRUE(d.ok) << infoOf(c.printer).name << ": " << d.error;
        std::vector<int> feeds;
        for (size_t i = 0; i < d.lines.size(); ++i)
            if (d.lines[i].formFeed) feeds.push_back(static_cast<int>(i + 1));
        EXPECT_EQ(feeds, c.formFeedsBefore) << infoOf(c.printer).name;
    }
}

// Each row starts on a new line, so a failed comparison prints both pictures as pictures.
std::string joined(const Bitmap& rows) {
    std::string s;
    for (const auto& r : rows) s += "\n" + r;
    return s;
}

// A1 41 is a sign of GB18030, which `auto` reads as such: these lines are of
// the byte-for-byte reading.
TEST(PrintRendering, LinesCarryTheDotsOfTheirGlyphsAndLetters) {
    EncodingSetting byteForByte("GB2312");
    const char* lines[] = {
        "A\xa1\xa1g|",                   // ASCII, glyph 0, descender and bar
        "\xa1\x41\xa2\xe5M",             // trail below 0x80 (glyph 160); glyph 162 cut after 2 rows
        "\xb0\xa1\x80\xa1\x01\x7f",      // past the end of the font; an index that stays negative
        "S\xa1\xa2",                     // the glyph whose pass and row bytes are 26
    };
    for (const auto& info : printers)
        for (const char* line : lines) {
            std::string output;
            // A negative maxcol puts each character on a line of its own.
            printText(info.printer, line, {"-c-1"}, &output);
            Decoded d = decode(info.printer, output);
            ASSERT_TRUE(d.ok) << info.name << ": " << d.error;
            std::vector<std::string> characters;
            for (size_t i = 0; line[i] != '\0'; ++i) {
                bool wide = static_cast<uint8_t>(line[i]) & 0x80;
                characters.push_back(std::string(line + i, wide ? 2 : 1));
                if (wide) ++i;
            }
            ASSERT_EQ(d.lines.size(), characters.size()) << info.name << ": " << line;
            for (size_t i = 0; i < characters.size(); ++i) {
                Bitmap expected = asPrinted(info.printer, referenceLine(characters[i], fixtureGlyph));
                EXPECT_EQ(joined(d.lines[i].rows), joined(expected)) << info.name << ": character " << i << " of "
                                                                      << testing::PrintToString(line);
            }
        }
}

TEST(PrintRendering, AWholeLineHoldsItsCharactersSideBySide) {
    EncodingSetting byteForByte("GB2312");  // A1 41 is a sign of GB18030 for `auto`
    const std::string line = "Hi\xa1\xa1\xa1\x41|";
    for (const auto& info : printers) {
        std::string output;
        printText(info.printer, line + "\n", {}, &output);
        Decoded d = decode(info.printer, output);
        ASSERT_TRUE(d.ok) << info.name << ": " << d.error;
        ASSERT_EQ(d.lines.size(), 1u) << info.name;
        EXPECT_EQ(joined(d.lines[0].rows), joined(asPrinted(info.printer, referenceLine(line, fixtureGlyph))))
            << info.name;
    }
}

// One text of many lines, each as wide as the case says and drawn from
// letters and glyphs with dots in every row, so that each line's bytes go out
// in pieces that end anywhere. A wide line before a narrow one leaves bytes
// behind that must not show.
TEST(PrintRendering, EachLineCarriesOnlyItsOwnDotsAtAnyWidth) {
    const std::string pieces[] = {"A", "\xa1\xa1", "g", "\xa1\xa2", "|", "M"};
    auto lineOfWidth = [&](int dots) {
        std::string line;
        for (int width = 0, k = 0; width < dots; ++k) {
            std::string piece = pieces[k % 6];
            if (piece.size() == 2 && width + 16 > dots) piece = "x";
            line += piece;
            width += piece.size() == 2 ? 16 : 8;
        }
        return line;
    };
    // Up to 984 a line ends at its line feed; 1000, the widest, is 984 and a
    // Chinese character that passes maxcol 992 and ends the line itself.
    const int widths[] = {1000, 8, 984, 0, 64, 56, 72, 1000, 120, 128, 136, 16, 504, 512, 520, 248, 256, 264, 24, 640};
    std::string text;
    std::vector<std::string> lines;
    for (int dots : widths) {
        lines.push_back(dots == 1000 ? lineOfWidth(984) + "\xa1\xa1" : lineOfWidth(dots));
        text += lines.back() + (dots == 1000 ? "" : "\n");
    }
    std::string output;
    RunResult run = printText(Printer::epson, text, {"-c992", "-l32767"}, &output);  // one page
    ASSERT_EQ(run.status, 0) << run.err;
    Decoded d = decode(Printer::epson, output);
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_EQ(d.lines.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(d.lines[i].width, widths[i]) << "line " << i;
        EXPECT_EQ(joined(d.lines[i].rows), joined(asPrinted(Printer::epson, referenceLine(lines[i], fixtureGlyph))))
            << "line " << i << " of " << widths[i] << " dots";
    }
}

// hzpcl turns its rows out 16 bytes at a time: lines of every width it
// holds, of letters, control bytes and glyphs (drawn, cut short, with bytes
// of 26, blank, past the font's end, negative), each against the plain
// rendering.
TEST(PrintRendering, PclLinesOfEveryWidthCarryTheirDots) {
    EncodingSetting byteForByte("GB2312");  // A1 41 is a sign of GB18030 for `auto`
    const std::string pieces[] = {"\xa1\xa1", "\xa1\xa2", "\xa1\x41", "\xa2\xe5", "\xa1\xa3", "\xb0\xa1", "\x80\xa1",
                                  "A",        "g",        "|",        "\x01",     "\x1b",     "\x7f",     " "};
    std::mt19937 random(149);
    auto lineOf = [&](size_t width, const std::string& last) {
        std::string line;
        while (line.size() + last.size() < width) {
            const std::string& piece = pieces[random() % std::size(pieces)];
            if (line.size() + last.size() + piece.size() <= width) line += piece;
        }
        return line + last;
    };
    // Each line ends with a line feed; the widest two end at maxcol 149
    // already, so their line feeds give empty lines.
    std::string text;
    std::vector<std::pair<std::string, int>> lines;  // as printed, with their widths
    for (int width = 0; width <= 150; ++width) {
        lines.emplace_back(lineOf(static_cast<size_t>(width), width >= 149 ? "\xa1\xa2" : ""), width);
        text += lines.back().first + "\n";
        if (width >= 149) lines.emplace_back("", 0);
    }

    std::string output;
    RunResult run = printText(Printer::pcl, text, {"-c149", "-l32767"}, &output);
    ASSERT_EQ(run.status, 0) << run.err;
    Decoded d = decode(Printer::pcl, output);
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_EQ(d.lines.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(d.lines[i].width, lines[i].second) << "line " << i;
        EXPECT_EQ(joined(d.lines[i].rows), joined(asPrinted(Printer::pcl, referenceLine(lines[i].first, fixtureGlyph))))
            << "line " << i << " of width " << lines[i].second;
    }
}

TEST(PrintRendering, Byte26IsSentAs27InGraphicsData) {
    // Glyph 1 has dots 3, 4 and 6 in column 0 of the upper pass (00011010)
    // and the row 10 byte 00011010. Each such byte gains its bit 0: on an
    // Epson pass the column's bottom dot, in a PCL row the byte's last dot.
    // Its row 12 bytes, 10011010 and 00111010, end as 26 does but are not 26,
    // and stay as they are. Text art has no such change.
    const struct {
        Printer printer;
        // The two graphics pictures differ in two places: hzepson adds the dot at row 7, column 0,
        // and hzpcl the one at row 10, column 7. The hztext picture has 15 columns because it
        // begins at the glyph's second dot column, so the dots of column 0 do not appear in it.
        Bitmap expected;
    } cases[] = {
        {Printer::epson,
         {"................", "................", "................", "#...............",
          "#...............", "................", "#...............", "#...............",
          "................", "................", "...##.#.........", "................",
          "#..##.#...###.#.", "................", "................", "................"}},
        {Printer::pcl,
         {"................", "................", "................", "#...............",
          "#...............", "................", "#...............", "................",
          "................", "................", "...##.##........", "................",
          "#..##.#...###.#.", "................", "................", "................"}},
        {Printer::text,
         {"...............", "...............", "...............", "...............",
          "...............", "...............", "...............", "...............",
          "...............", "...............", "..##.#.........", "...............",
          "..##.#...###.#.", "...............", "...............", "..............."}},
    };
    for (const auto& c : cases) {
        std::string output;
        // These two bytes select glyph 1, one trail byte after glyph 0.
        printText(c.printer, "\xa1\xa2\n", {}, &output);
        Decoded d = decode(c.printer, output);
        ASSERT_TRUE(d.ok) << infoOf(c.printer).name << ": " << d.error;
        ASSERT_EQ(d.lines.size(), 1u);
        EXPECT_EQ(joined(d.lines[0].rows), joined(c.expected)) << infoOf(c.printer).name;
    }
}

TEST(PrintRendering, ARealHanziComesOutAsTheBuiltFontDrawsIt) {
    // HZ_BIN_DIR has to be a string literal, as the file name is joined to it at compile time.
    const std::string fontPath = HZ_BIN_DIR "/CCLIB.16";
    FontFile font;
    ASSERT_TRUE(openFont(font, fontPath.c_str())) << fontPath;
    uint8_t glyph[glyphBytes];
    // The expected dots are read straight from the font file, so the test needs no copy of the
    // glyph and follows the font if its drawing changes.
    readGlyph(font, glyphIndexOf(0xB0, 0xA1), glyph);  // the first hanzi
    closeFont(font);
    Bitmap rows = glyphBitmap(glyph);

    for (const auto& info : printers) {
        // A new folder for each printer means that no output of the printer before it can be taken
        // for its own.
        ScratchFolder dir;
        writeFile(dir.path("in.txt"), "\xb0\xa1\r\n");
        // No -c or -l is given, so the run uses the defaults, and the CR before the line feed has
        // to vanish without leaving a mark.
        RunResult run = runInProcess(info.printer, {"-f" + fontPath, "-o" + dir.path("out"), dir.path("in.txt")});
        EXPECT_EQ(run.status, 0) << info.name << run.err;
        Decoded d = decode(info.printer, readFile(dir.path("out")));
        ASSERT_TRUE(d.ok) << info.name << ": " << d.error;
        ASSERT_EQ(d.lines.size(), 1u) << info.name;
        EXPECT_EQ(joined(d.lines[0].rows), joined(asPrinted(info.printer, rows))) << info.name;
    }
}

}  // namespace
