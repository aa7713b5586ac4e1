// Printing from hzedit, run headless with the printer going to a file: the
// byte streams of "Hpjet" (PCL) and "Epson", page by page and dot by dot.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "font/ascii_font.h"
#include "font/font_file.h"
#include "pages/printer_commands.h"
#include "run_support.h"

namespace {

const std::string pclPrologue = "\x1b*t100R\x1b*r0A";
const std::string pclEndRaster = "\x1b*rB";
// The literal is split after \x1b because a hex escape takes in every hex digit that follows;
// joined, the 3 would become part of the escape.
const std::string epsonPrologue = "\x1b" "3\x18\r";
// The two clicks share the height 28 and differ in x: 330 yields the PCL stream, 390 the Epson
// one.
const std::string hpjetClick = "click 330 28\n";
const std::string epsonClick = "click 390 28\n";

// One printed text row: 16 pixel rows of 640 dots, true for ink.
using Band = std::vector<std::vector<bool>>;

// A print job taken apart: the rows of each page, in order.
struct Job {
    std::string error;          // empty when the stream had the expected form
    std::vector<int> pageRows;  // rows on each page
    // Rows run on across page breaks, so in a job without error the size equals the sum of
    // pageRows; rows[0] is the top row of the first page.
    std::vector<Band> rows;     // every printed row
};

// Rows parsed before the failure are dropped, so a caller must check error before it indexes rows.
Job failed(const std::string& why) {
    Job job;
    job.error = why;
    return job;
}

// A print job's commands, read by the pages reader, and a cursor over them
// that checks each command's bytes, data aside, against what the editor
// sends.
struct Commands {
    // This is a reference, so the string given to the constructor must outlive the object; the
    // parsers meet this by keeping it as their own argument.
    const std::string& stream;
    std::vector<PrinterCommand> list;
    std::vector<std::string> data;  // of each command
    StreamFault fault;
    size_t next = 0;

    // The whole stream is read up front, and the parsers then only move the cursor over the
    // finished list.
    explicit Commands(const std::string& s) : stream(s) {
        CommandReader reader;
        readCommands(reader, reinterpret_cast<const uint8_t*>(s.data()), s.size(), [&](const PrinterCommand& c) {
            list.push_back(c);
            // A command without data still adds an empty string, which keeps data and list on the
            // same index; for one with data, value is the byte count.
            data.emplace_back(c.data ? std::string(reinterpret_cast<const char*>(c.data), static_cast<size_t>(c.value))
                                     : std::string());
            return true;
        });
        // The fault is copied after this call, so one that shows only when the stream ends is
        // taken along too.
        endCommands(reader);
        fault = reader.fault;
    }
    bool atEnd() const { return next == list.size(); }
    // At the end this gives the stream size, so the length of a last row can still be worked out
    // when no command follows it.
    size_t offset() const { return atEnd() ? stream.size() : static_cast<size_t>(list[next].offset); }
    // Kind, total size and head bytes must all agree. For a raster row the head \x1b*b88W is 6
    // bytes and dataSize 88, so the size must be 94. On a mismatch the cursor stays where it is,
    // which lets the parsers try a form feed first and then read a row from the same place.
    bool take(CommandKind kind, const std::string& head, size_t dataSize = 0) {
        if (atEnd() || list[next].kind != kind || list[next].size != head.size() + dataSize) return false;
        if (stream.compare(static_cast<size_t>(list[next].offset), head.size(), head) != 0) return false;
        ++next;
        return true;
    }
    // Call this only after a successful take: with next at 0 the index would wrap round.
    const std::string& taken() const { return data[next - 1]; }
};

// The PCL stream: prologue, rows of 1544 bytes with a form feed before the
// 40th row of a page, a form feed at the end, then the epilogue.
Job parsePcl(const std::string& s) {
    Commands at(s);
    // A reader fault is reported first, since the command list of a broken stream would give a
    // misleading error further on.
    if (at.fault.found) return failed(at.fault.what + " at " + std::to_string(at.fault.offset));
    Job job;
    if (!at.take(CommandKind::pclRasterResolution, "\x1b*t100R") || !at.take(CommandKind::pclStartRaster, "\x1b*r0A"))
        return failed("no prologue");
    // The first page is opened before any row is seen; later ones are opened by a form feed.
    job.pageRows.push_back(0);
    while (!at.atEnd()) {
        if (at.take(CommandKind::pageEject, "\x0c")) {
            // A form feed is the final one when the end of raster follows it and closes the
            // stream; otherwise it starts another page.
            if (at.take(CommandKind::pclRasterEnd, pclEndRaster) && at.atEnd()) return job;
            job.pageRows.push_back(0);
            continue;
        }
        const size_t rowStart = at.offset();
        Band band(16, std::vector<bool>(640));
        // Eight empty raster rows come before the sixteen with dots, so a text row takes 24 raster
        // rows on paper.
        for (int i = 0; i < 8; ++i)
            if (!at.take(CommandKind::pclRasterRow, "\x1b*b0W")) return failed("no empty raster row at " + std::to_string(at.offset()));
        for (int t = 0; t < 16; ++t) {
            if (!at.take(CommandKind::pclRasterRow, "\x1b*b88W", 88))
                return failed("no raster row of 88 bytes at " + std::to_string(at.offset()));
            const std::string& row = at.taken();
            // The 88 bytes are 8 zero bytes of margin, 64 dots wide, and 80 bytes for the 640 dots
            // of the screen.
            if (row.compare(0, 8, std::string(8, '\0')) != 0) return failed("no left margin at " + std::to_string(at.offset()));
            // The leftmost dot is the top bit: x = 10 is read from byte 8 + 1 = 9 with the mask
            // 0x20.
            for (int x = 0; x < 640; ++x) band[t][x] = (static_cast<uint8_t>(row[8 + x / 8]) & (0x80 >> (x % 8))) != 0;
        }
        // The size is 8 empty rows of 5 bytes and 16 rows of 94, that is 40 + 1504 = 1544.
        if (at.offset() - rowStart != 1544) return failed("a row of the wrong size");
        job.rows.push_back(band);
        ++job.pageRows.back();
    }
    return failed("no final form feed and epilogue");
}

// The Epson stream: prologue, rows of 1311 bytes (LF, two passes), form
// feeds as for PCL, a form feed at the end and nothing after it.
Job parseEpson(const std::string& s) {
    Commands at(s);
    if (at.fault.found) return failed(at.fault.what + " at " + std::to_string(at.fault.offset));
    Job job;
    if (!at.take(CommandKind::epsonLineSpacing, "\x1b" "3\x18") || !at.take(CommandKind::epsonCarriageReturn, "\r"))
        return failed("no prologue");
    job.pageRows.push_back(0);
    while (!at.atEnd()) {
        if (at.take(CommandKind::pageEject, "\x0c")) {
            // Here the last form feed must also be the last byte, as Epson has no epilogue to tell
            // it from a page break.
            if (at.atEnd()) return job;
            job.pageRows.push_back(0);
            continue;
        }
        const size_t rowStart = at.offset();
        Band band(16, std::vector<bool>(640));
        if (!at.take(CommandKind::epsonLineFeed, "\n")) return failed("no line feed before a row at " + std::to_string(at.offset()));
        // A pass prints eight dot rows, so two passes, upper half first, make up the 16 rows of a
        // band.
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < 9; ++i)
                if (!at.take(CommandKind::epsonSpace, " ")) return failed("no indent at " + std::to_string(at.offset()));
            // The last two header bytes give the column count, low byte first: 0x80 + 2 * 256 =
            // 640.
            if (!at.take(CommandKind::epsonBitImageColumns, std::string{'\x1b', 'L', '\x80', '\x02'}, 640))
                return failed("no bit-image header at " + std::to_string(at.offset()));
            // A data byte is a column of eight dots with the top bit uppermost: in the second pass
            // bit 0x10 (i = 3) lands in band row 11.
            const std::string& columns = at.taken();
            for (int x = 0; x < 640; ++x)
                for (int i = 0; i < 8; ++i)
                    band[8 * pass + i][x] = (static_cast<uint8_t>(columns[x]) & (0x80 >> i)) != 0;
            if (!at.take(CommandKind::epsonCarriageReturn, "\r") || !at.take(CommandKind::epsonLineFeed, "\n"))
                return failed("no CR LF after a pass");
        }
        // One line feed and two passes of 9 spaces, 4 header bytes, 640 columns, CR and LF: 1 + 2
        // * 655 = 1311.
        if (at.offset() - rowStart != 1311) return failed("a row of the wrong size");
        job.rows.push_back(band);
        ++job.pageRows.back();
    }
    return failed("no final form feed");
}

std::string lines(int n, bool lastLineEnd = true) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "line " + std::to_string(10 + i) + (i + 1 < n || lastLineEnd ? "\r\n" : "");
    return text;
}

struct PrintCase {
    const char* name;
    std::string text;
    const char* adapter;
    // A PCL page holds 39 rows and an Epson page 25, so 45 rows are expected as {39, 6} here and
    // {25, 20} below.
    std::vector<int> pclPages;
    std::vector<int> epsonPages;
};

// Runs the editor on t.txt, prints once by the click, leaves with key 27 and returns the bytes
// sent. The caller must have written t.txt.
std::string printWith(WorkFolder& work, const std::string& click, const char* adapter = "vga") {
    RunResult r = work.run({"t.txt"}, click + "key 27\n", {{"HZ_PRINTER", "printer.out"}, {"HZ_ADAPTER", adapter}});
    // EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(r.status, 0) << r.err;
    std::string bytes = work.read("printer.out");
    // Removing the file lets a second print in the same folder start from nothing, so its bytes
    // cannot be mixed up with the first.
    fs::remove(work.path("printer.out"));
    return bytes;
}

TEST(PrintRun, AnEmptyTextSendsThePrologueAndOneFormFeed) {
    WorkFolder work;
    work.write("t.txt", "");
    EXPECT_EQ(printWith(work, hpjetClick), pclPrologue + "\x0c" + pclEndRaster);
    EXPECT_EQ(printWith(work, epsonClick), epsonPrologue + "\x0c");
}

TEST(PrintRun, EveryScreenfulIsPrintedWholeInPages) {
    // Printing rounds up to whole screenfuls, 15 rows on vga and 10 on ega: 16 lines give 30 rows,
    // and 45 lines on ega give 50, split 39 + 11 for PCL.
    const PrintCase cases[] = {
        {"one short line: one screenful of 15 rows", "hello\r\n", "vga", {15}, {15}},
        {"45 rows: three screenfuls over two pages", lines(45), "vga", {39, 6}, {25, 20}},
        {"a text ending at the end of a screenful", lines(15), "vga", {15}, {15}},
        {"one row more: a second screenful", lines(16, false), "vga", {30}, {25, 5}},
        {"EGA: 10 rows a screenful", "hello", "ega", {10}, {10}},
        {"EGA, 45 rows", lines(45), "ega", {39, 11}, {25, 25}},
    };
    for (const auto& c : cases) {
        WorkFolder work;
        work.write("t.txt", c.text);
        Job pcl = parsePcl(printWith(work, hpjetClick, c.adapter));
        EXPECT_EQ(pcl.error, "") << c.name;
        EXPECT_EQ(pcl.pageRows, c.pclPages) << c.name;
        Job epson = parseEpson(printWith(work, epsonClick, c.adapter));
        EXPECT_EQ(epson.error, "") << c.name;
        EXPECT_EQ(epson.pageRows, c.epsonPages) << c.name;
    }
}

// The dots a glyph and an ASCII character leave in a band.
void expectGlyphAt(const Band& band, int x0, const std::vector<unsigned char>& glyph, const std::string& name) {
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // A glyph is two bytes a row, leftmost dot in the top bit: dot x = 9, y = 3 is bit
            // 0x40 of byte 7.
            bool ink = (glyph[static_cast<size_t>(2 * y + x / 8)] & (0x80 >> (x % 8))) != 0;
            // A failing ASSERT leaves this helper but not the test that called it.
            ASSERT_EQ(band[y][x0 + x], ink) << name << " glyph dot " << x << "," << y;
        }
}

// An ASCII character is 8 by 8 dots and sits in the lower half of the band; the upper eight rows
// of its cell must be blank.
void expectAsciiAt(const Band& band, int x0, char ch, const std::string& name) {
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            // The cast keeps the index from going negative for characters above 127 where char is
            // signed. Row y = 10 of 'A' (65) is byte 65 * 8 + 2 = 522.
            bool ink = y >= 8 && (asciiFont[static_cast<uint8_t>(ch) * 8 + y - 8] & (0x80 >> x)) != 0;
            ASSERT_EQ(band[y][x0 + x], ink) << name << " '" << ch << "' dot " << x << "," << y;
        }
}

TEST(PrintRun, APrintedRowHoldsTheScreensDots) {
    WorkFolder work;
    // The second line puts two ASCII characters, 8 dots each, before the glyph, which is why that
    // glyph is looked for at x = 16.
    work.write("t.txt", hanziBytes(658) + "A\r\n" + "xy" + hanziBytes(700));
    std::vector<unsigned char> first = fontGlyph(658), second = fontGlyph(700);
    // Both prints are made before the first check, one after the other in the same folder.
    for (const auto& [name, job] : {std::pair{"PCL", parsePcl(printWith(work, hpjetClick))},
                                    std::pair{"Epson", parseEpson(printWith(work, epsonClick))}}) {
        ASSERT_EQ(job.error, "") << name;
        ASSERT_EQ(job.rows.size(), 15u) << name;
        expectGlyphAt(job.rows[0], 0, first, name);
        expectAsciiAt(job.rows[0], 16, 'A', name);
        expectAsciiAt(job.rows[1], 0, 'x', name);
        expectGlyphAt(job.rows[1], 16, second, name);
        // The rest of the rows is blank: the cursor mark and the frame lines never print.
        for (size_t r = 0; r < job.rows.size(); ++r)
            for (int y = 0; y < 16; ++y)
                for (int x = 32; x < 640; ++x) ASSERT_FALSE(job.rows[r][y][x]) << name << " row " << r;
    }
}

// A glyph with a dot pattern of 0x1A somewhere: in a row's byte for PCL, in
// a column of eight dots for Epson.
int glyphWithByte1A(bool columns) {
    FontFile font;
    // A font that cannot be opened gives -1, the same answer as no match, and the caller's
    // ASSERT_GE stops on either.
    if (!openFont(font, HZ_BIN_DIR "/CCLIB.16")) return -1;
    int found = -1;
    for (int g = 658; g < 7426 && found < 0; ++g) {
        uint8_t bytes[glyphBytes];
        readGlyph(font, static_cast<GlyphIndex>(g), bytes);
        if (!columns) {
            // Even bytes are the left halves of the glyph's rows.
            for (int i = 0; i < glyphBytes && found < 0; i += 2)
                if (bytes[i] == 0x1A) found = g;  // left half of a row
            continue;
        }
        for (int x = 0; x < 16 && found < 0; ++x)
            for (int half = 0; half < 2 && found < 0; ++half) {
                // The column is packed as parseEpson unpacks it, top dot in the high bit: 0x1A
                // means ink at dots 3, 4 and 6 of the half.
                int column = 0;
                for (int i = 0; i < 8; ++i)
                    column = column << 1 | ((bytes[2 * (8 * half + i) + x / 8] >> (7 - x % 8)) & 1);
                if (column == 0x1A) found = g;
            }
    }
    // The loops end through found and not by a return, so the font is closed on every path after a
    // successful open.
    closeFont(font);
    return found;
}

TEST(PrintRun, ARasterByte1AIsSentUnchanged) {
    for (bool epson : {false, true}) {
        int g = glyphWithByte1A(epson);
        ASSERT_GE(g, 0) << "the font has such a glyph";
        WorkFolder work;
        // The glyph stands alone at the left edge, so its bytes fall on the byte borders of the
        // printed row and the pattern is sent as one byte.
        work.write("t.txt", hanziBytes(g));
        Job job = epson ? parseEpson(printWith(work, epsonClick)) : parsePcl(printWith(work, hpjetClick));
        ASSERT_EQ(job.error, "") << epson;
        expectGlyphAt(job.rows[0], 0, fontGlyph(g), epson ? "Epson" : "PCL");
    }
}

TEST(PrintRun, AfterPrintingTheCursorIsAtTheEndAndItsRowAtTheTop) {
    for (const std::string& click : {hpjetClick, epsonClick}) {
        WorkFolder work;
        work.write("t.txt", lines(20, false));  // ends with "line 29", on row 4 of the second screenful
        // The dump is taken after the print and before X is typed, so it shows where printing left
        // the cursor; key 26 then saves the text.
        RunResult r = work.run({"t.txt"}, "key 0 80\n" + click + "dump after.ppm\ntext X\nkey 26\n",
                               {{"HZ_PRINTER", "printer.out"}});
        EXPECT_EQ(r.status, 0) << r.err;
        Screen s = readDump(work.path("after.ppm"));
        ASSERT_TRUE(s.valid());
        // Text rows are 24 pixels apart, so 112 is the top row and 136 the one below it.
        EXPECT_EQ(textAt(s, 0, 112, 8), "line 29 ");
        EXPECT_EQ(textAt(s, 0, 136, 8), "        ") << "nothing below the end";
        EXPECT_EQ(s.at(56, 122), 14) << "the cursor mark after the last character";
        EXPECT_EQ(work.read("t.txt"), lines(20, false) + "X") << "typing goes on at the end";
    }
}

TEST(PrintRun, AnUnknownPrintFormEndsTheEditorBeforeAnythingIsWritten) {
    WorkFolder work;
    work.write("t.txt", "abc");
    // The script would add X and save it, so an unchanged t.txt shows that it was not carried out.
    RunResult r = work.run({"t.txt"}, "text X\nkey 26\n", {{"HZ_PRINT_AS", "postscript"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("HZ_PRINT_AS: unknown value 'postscript' (raw or pdf)"), std::string::npos) << r.err;
    EXPECT_EQ(work.read("t.txt"), "abc");
}

// A print that could not reach the printer changes nothing while the editor
// runs; once it has left graphics, one line says so, and the status is 1.
TEST(PrintRun, APrintThatDidNotReachThePrinterIsSaidAfterGraphics) {
    struct Case {
        const char* name;
        // An @ in a value or in reason stands for the work folder, whose path is known only once
        // the case runs.
        std::vector<std::pair<std::string, std::string>> env;
        std::string lp;  // the body of an lp first on the PATH; empty: none
        std::string reason;
    };
    const Case cases[] = {
        {"no spooler", {{"PATH", "@/empty-path"}}, "", "no spooler: lp is not on the PATH"},
        {"lp refuses the job", {{"PATH", "@/fake-bin:/usr/bin:/bin"}}, "cat > /dev/null; exit 1", "lp did not take the job"},
        {"lp refuses the job and says why", {{"PATH", "@/fake-bin:/usr/bin:/bin"}},
         "cat > /dev/null; echo 'lp: Error - No default destination.' >&2; exit 1",
         "lp did not take the job: lp: Error - No default destination."},
        {"HZ_PRINTER cannot be opened", {{"HZ_PRINTER", "@/no such folder/printer.out"}}, "",
         "@/no such folder/printer.out: No such file or directory"},
    };
    for (const Case& c : cases) {
        WorkFolder work;
        fs::create_directory(work.path("empty-path"));
        fs::create_directory(work.path("fake-bin"));
        if (!c.lp.empty()) {
            work.write("fake-bin/lp", "#!/bin/sh\n" + c.lp + "\n");
            // Without the execute permission the PATH search would not accept this file as lp.
            fs::permissions(work.path("fake-bin/lp"), fs::perms(0755));
        }
        // Only the first @ is replaced, and a string without one comes back unchanged.
        auto here = [&](std::string s) {
            if (size_t at = s.find('@'); at != std::string::npos) s.replace(at, 1, work.dir());
            return s;
        };
        std::vector<std::pair<std::string, std::string>> env;
        for (const auto& [name, value] : c.env) env.emplace_back(name, here(value));
        work.write("t.txt", "abc");
        // Two prints fail in this run, yet the check on r.err below expects a single line for
        // both.
        RunResult r = work.run({"t.txt"}, hpjetClick + epsonClick + "dump shown.ppm\ntext X\nkey 26\n", env);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, "hzedit: a print did not reach the printer: " + here(c.reason) + "\n") << c.name;
        EXPECT_EQ(work.read("t.txt"), "abcX") << c.name << ": the save is not stopped by it";
        EXPECT_EQ(textAt(readDump(work.path("shown.ppm")), 0, 0, 6), "t.txt ") << c.name << ": nothing on the screen";
    }
}

// Each print is one lp job named for the text, lp silent about it, and the
// editor's own output stays its own.
TEST(PrintRun, EachPrintIsAnLpJobNamedForTheText) {
    WorkFolder work;
    fs::create_directory(work.path("fake-bin"));
    work.write("fake-bin/lp", "#!/bin/sh\nprintf '%s|' \"$@\" >> \"$HZ_TEST_LP_RUNS\"; echo >> \"$HZ_TEST_LP_RUNS\"\n"
                              "cat > /dev/null\necho 'request id is fake-1 (1 file(s))'\n");
    fs::permissions(work.path("fake-bin/lp"), fs::perms(0755));
    // The space in the name shows that the title reaches lp as one argument: split, it would be
    // logged as my|notes.txt.
    work.write("my notes.txt", "abc");
    const std::string runs = work.keeping().path("runs");
    RunResult r = work.run({"my notes.txt"}, hpjetClick + epsonClick + "key 27\n",
                           {{"PATH", work.path("fake-bin") + ":/usr/bin:/bin"}, {"HZ_TEST_LP_RUNS", runs}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    // One line for each of the two clicks, so both printers go through the same raw lp call.
    EXPECT_EQ(readFile(runs), "-s|-t|my notes.txt|-o|raw|\n-s|-t|my notes.txt|-o|raw|\n");
}

}  // namespace
