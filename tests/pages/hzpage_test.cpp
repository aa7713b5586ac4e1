// hzpage run as a user runs it: printer streams of hzpcl, hzepson and the
// editor turned into PDF and PNG pages, read back by poppler and
// ImageMagick dot by dot; where the dots land on the paper; what it does
// with streams that are broken, empty or not printer streams at all.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "pages/printer_commands.h"
#include "pages_test_support.h"

namespace {

// The PDF rasterised at 4 times the printer's grid: PCL at 400 dpi, a dot
// 4 x 4 pixels; Epson at 720 dpi, a dot 6 x 10 pixels.
struct Grid {
    int dpi, across, down;
    int width, height;  // a letter sheet in dots
};
constexpr Grid pclGrid{400, 4, 4, 850, 1100};
constexpr Grid epsonGrid{720, 6, 10, 1020, 792};

const std::string hanzi0 = "\xa1\xa1", hanzi1 = "\xa1\xa2";

// The three lines of the fixture text, and the text itself.
const std::vector<std::string> fixtureLines = {"Hz " + hanzi0 + hanzi1, hanzi1 + "ok" + hanzi0, "- " + hanzi1 + " -"};
std::string fixtureText() { return fixtureLines[0] + "\r\n" + fixtureLines[1] + "\r\n" + fixtureLines[2] + "\r\n"; }

class HzpageTest : public ::testing::Test {
protected:
    ScratchFolder dir;

    void SetUp() override {
        writeFile(dir.path("font.16"), fixtureFont());
        writeFile(dir.path("in.txt"), fixtureText());
    }

    // A batch printer's output for the fixture text.
    std::string printWith(const std::string& program, const std::vector<std::string>& options = {}) {
        std::vector<std::string> args = {binPath(program), "-f" + dir.path("font.16"), "-o" + dir.path("out.prn")};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(dir.path("in.txt"));
        ProgramRun run = runTool(args);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        return dir.path("out.prn");
    }

    // The editor's print of the fixture text: "Hpjet" or "Epson" clicked in
    // the menu, then Esc.
    std::string printFromEditor(int menuX) {
        writeFile(dir.path("CCLIB.16"), fixtureFont());
        std::filesystem::remove(dir.path("print.bin"));  // the editor appends each print
        writeFile(dir.path("keys"), "click " + std::to_string(menuX) + " 28\nkey 27\n");
        RunOptions options;
        options.folder = dir.dir();
        options.environment = {{"HZ_DISPLAY", "headless"}, {"HZ_KEYS", dir.path("keys")},
                               {"HZ_PRINTER", dir.path("print.bin")}, {"XDG_STATE_HOME", dir.dir()}};
        ProgramRun run = runProgram({binPath("hzedit"), "in.txt"}, options);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        return dir.path("print.bin");
    }

    ProgramRun hzpage(const std::vector<std::string>& args, const RunOptions& options = {}) {
        std::vector<std::string> all = {binPath("hzpage")};
        all.insert(all.end(), args.begin(), args.end());
        return runTool(all, options);
    }
};

TEST_F(HzpageTest, EveryPageHoldsTheDotsOfTheTextWhereThePrinterPutsThem) {
    const int pclLeft = 25, pclTop = 62, epsonLeft = 30;
    const struct {
        const char* name;
        std::string program;  // a batch printer, or "Hpjet" / "Epson" of the editor
        Grid grid;
        int x;                // where the text starts on the sheet, in dots
        int lineTop;          // the first line's top dot row
        std::vector<int> linesOnPages;
    } cases[] = {
        // 6 zero bytes of margin; 8 empty raster rows above each line.
        {"hzpcl, two lines a page", "hzpcl", pclGrid, pclLeft + 48, pclTop + 8, {2, 1}},
        // The tab stop at 0.8 inch; a line feed of 8 dot rows above each line.
        {"hzepson, two lines a page", "hzepson", epsonGrid, epsonLeft + 96, 8, {2, 1}},
        // 8 zero bytes of margin; one screenful of 15 rows.
        {"the editor's Hpjet", "Hpjet", pclGrid, pclLeft + 64, pclTop + 8, {15}},
        // 9 spaces of 0.1 inch.
        {"the editor's Epson", "Epson", epsonGrid, epsonLeft + 108, 8, {15}},
    };
    for (const auto& c : cases) {
        const std::string stream = c.program == "Hpjet"   ? printFromEditor(330)
                                   : c.program == "Epson" ? printFromEditor(390)
                                                          : printWith(c.program, {"-l3"});
        ProgramRun run = hzpage({"--paper", "letter", "-o", dir.path("out.pdf"), stream});
        ASSERT_EQ(run.exitStatus, 0) << c.name << ": " << run.err;
        EXPECT_EQ(run.err, "") << c.name;
        PdfInfo info = pdfInfo(dir.path("out.pdf"));
        ASSERT_EQ(info.pages, static_cast<int>(c.linesOnPages.size())) << c.name;
        EXPECT_NEAR(info.widthPoints, 612, 0.01) << c.name;
        EXPECT_NEAR(info.heightPoints, 792, 0.01) << c.name;
        size_t line = 0;
        for (size_t page = 0; page < c.linesOnPages.size(); ++page) {
            Bitmap expected = blankSheet(c.grid.width, c.grid.height);
            for (int i = 0; i < c.linesOnPages[page]; ++i, ++line)
                if (line < fixtureLines.size()) place(expected, textLine(fixtureLines[line]), c.x, c.lineTop + 24 * i);
            Bitmap got = pdfDots(dir.path("out.pdf"), static_cast<int>(page) + 1, c.grid.dpi, c.grid.across, c.grid.down);
            EXPECT_EQ(firstDifference(expected, got), "") << c.name << ", page " << page + 1;
        }
    }
}

TEST_F(HzpageTest, ThePageLengthGivesThePages) {
    // The sample through the build's font: 47 lines, 48 with a long one broken.
    const std::string sample = HZ_SOURCE_DIR "/samples/sample.txt";
    const struct {
        std::string program;
        const char* length;
        int pages;
    } cases[] = {
        {"hzpcl", "-l5", 12},     // 48 printed lines, 4 a page
        {"hzepson", "-l5", 12},
        {"hzpcl", "-l36", 2},     // 35 a page, the default
        {"hzepson", "-l26", 2},   // 25 a page, the default
        {"hzepson", "-l9999", 2}, // one page of 48 lines is 16 inches: continuous paper goes on to a second sheet
    };
    for (const auto& c : cases) {
        ProgramRun print = runTool({binPath(c.program), "-f" HZ_BIN_DIR "/CCLIB.16", c.length, "-o" + dir.path("s.prn"), sample});
        ASSERT_EQ(print.exitStatus, 0) << print.err;
        ProgramRun run = hzpage({"-o", dir.path("s.pdf"), dir.path("s.prn")});
        EXPECT_EQ(run.exitStatus, 0) << c.program << " " << c.length << ": " << run.err;
        EXPECT_EQ(pdfInfo(dir.path("s.pdf")).pages, c.pages) << c.program << " " << c.length;
    }
}

// The first ink on the page, less where the stream puts it in the raster,
// is where the raster starts on the paper.
TEST_F(HzpageTest, TheRasterStartsAtTheLogicalPagesCornerOnLetterAndA4) {
    const std::string stream = printWith("hzpcl");
    int firstRow = -1, firstDot = -1, row = 0;
    CommandReader reader;
    const std::string bytes = readFile(stream);
    readCommands(reader, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), [&](const PrinterCommand& c) {
        if (c.kind != CommandKind::pclRasterRow) return true;
        for (int i = 0; i < c.value; ++i)
            for (int k = 0; k < 8 && c.data[i] != 0; ++k)
                if ((c.data[i] & (0x80 >> k)) && (firstDot < 0 || 8 * i + k < firstDot)) firstDot = 8 * i + k;
        if (firstRow < 0 && firstDot >= 0) firstRow = row;
        ++row;
        return true;
    });
    ASSERT_TRUE(endCommands(reader)) << reader.fault.what;
    ASSERT_GE(firstRow, 0);

    const struct {
        const char* paper;
        double left, top;        // inches
        double width, height;    // points
    } cases[] = {{"letter", 0.25, 0.62, 612, 792}, {"a4", 0.24, 0.62, 595.28, 841.89}};
    for (const auto& c : cases) {
        ProgramRun run = hzpage({"--paper", c.paper, "-o", dir.path("p.pdf"), stream});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        PdfInfo info = pdfInfo(dir.path("p.pdf"));
        EXPECT_NEAR(info.widthPoints, c.width, 0.01) << c.paper;
        EXPECT_NEAR(info.heightPoints, c.height, 0.01) << c.paper;
        const auto [top, left] = pdfFirstInk(dir.path("p.pdf"), 1, 400);
        EXPECT_NEAR((left / 400.0 - firstDot / 100.0), c.left, 0.01) << c.paper;
        EXPECT_NEAR((top / 400.0 - firstRow / 100.0), c.top, 0.01) << c.paper;
    }
}

TEST_F(HzpageTest, ThePaperIsTheSystemsWhenNotGiven) {
    const std::string stream = printWith("hzpcl");
    const struct {
        const char* papersize;
        double width;
    } cases[] = {{"a4", 595.28}, {"letter", 612}, {"no-such-paper", 612}};
    for (const auto& c : cases) {
        RunOptions options;
        options.environment = {{"PAPERSIZE", c.papersize}};
        ProgramRun run = hzpage({"-o", dir.path("p.pdf"), stream}, options);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_NEAR(pdfInfo(dir.path("p.pdf")).widthPoints, c.width, 0.01) << c.papersize;
    }
}

TEST_F(HzpageTest, AStreamThroughAPipeAndPngPagesAtTheStreamsGrid) {
    // hzpcl -oCON letter.txt | hzpage > letter.pdf
    RunOptions pipe;
    pipe.input = readFile(printWith("hzpcl", {"-l3"}));
    ProgramRun run = hzpage({"--paper", "letter"}, pipe);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    writeFile(dir.path("piped.pdf"), run.out);
    EXPECT_EQ(pdfInfo(dir.path("piped.pdf")).pages, 2);

    const struct {
        std::string program;
        int across, down;      // PNG pixels a dot
        int width, height;     // a letter sheet in pixels
        int x, y;              // the first line's place in dots
    } cases[] = {{"hzpcl", 1, 1, 850, 1100, 25 + 48, 62 + 8}, {"hzepson", 3, 5, 3060, 3960, 30 + 96, 8}};
    for (const auto& c : cases) {
        const std::string stream = printWith(c.program, {"-l3"});
        ProgramRun png = hzpage({"--paper", "letter", "-o", dir.path("page.png"), stream});
        ASSERT_EQ(png.exitStatus, 0) << png.err;
        std::pair<int, int> size;
        Bitmap got = pngDots(dir.path("page-2.png"), c.across, c.down, &size);
        EXPECT_EQ(size, std::make_pair(c.width, c.height)) << c.program;
        Bitmap expected = blankSheet(c.width / c.across, c.height / c.down);
        place(expected, textLine(fixtureLines[2]), c.x, c.y);
        EXPECT_EQ(firstDifference(expected, got), "") << c.program;
        // One bit a pixel, grey: the IHDR's bit depth and colour type.
        const std::string header = readFile(dir.path("page-2.png")).substr(0, 26);
        EXPECT_EQ(header.substr(24, 2), std::string("\x01\x00", 2)) << c.program;
        std::vector<std::string> names = dir.names();
        EXPECT_NE(std::find(names.begin(), names.end(), "page-1.png"), names.end()) << c.program;
        EXPECT_EQ(std::find(names.begin(), names.end(), "page-3.png"), names.end()) << c.program;
    }
}

// hzpage killed (kill -9) at random moments of long runs: its outputs are
// written unnamed, so nothing is ever left beside them. (An output that
// replaces an older file passes through a temporary name for two system
// calls, which a kill can still fall between: each run here writes new
// files.)
TEST_F(HzpageTest, AKilledRunLeavesNoFileBehind) {
    std::string text;
    for (int i = 0; i < 600; ++i) text += fixtureText();
    writeFile(dir.path("in.txt"), text);
    const std::string stream = printWith("hzpcl");
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> moment(0, 300);
    for (int k = 0; k < 20; ++k) {
        const std::string output = dir.path("run" + std::to_string(k) + (k % 2 ? ".pdf" : ".png"));
        RunOptions options;
        pid_t pid = startProgram({binPath("hzpage"), "-o", output, stream}, options);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        ::kill(pid, SIGKILL);
        waitForProgramEnd(pid, 60000);
        for (const std::string& name : dir.names())
            EXPECT_NE(name.rfind(".hzpage-", 0), 0u) << "kill " << k << " left " << name;
    }
}

// A receipt is one page as wide as the roll and as long as the print: three
// lines of 20 font rows (16 and the spacing), then three empty lines' feed.
TEST_F(HzpageTest, AReceiptIsOnePageAsLongAsThePrint) {
    const struct {
        std::vector<std::string> options;
        int dots, scale, dpi;
        bool png;
    } cases[] = {
        {{"-x1"}, 384, 1, 203, false},
        {{"-w512", "-x1"}, 512, 1, 180, false},
        {{"-w576"}, 576, 2, 203, true},
    };
    for (const auto& c : cases) {
        const std::string name = testing::PrintToString(c.options);
        const std::string stream = printWith("hzescpos", c.options);
        const int length = (3 * 20 + 60) * c.scale;
        Bitmap expected = blankSheet(c.dots / c.scale, length / c.scale);
        for (int i = 0; i < 3; ++i) place(expected, textLine(fixtureLines[static_cast<size_t>(i)]), 0, 20 * i);
        if (c.png) {
            ProgramRun run = hzpage({"-o", dir.path("roll.png"), stream});
            ASSERT_EQ(run.exitStatus, 0) << name << ": " << run.err;
            std::pair<int, int> size;
            Bitmap got = pngDots(dir.path("roll-1.png"), c.scale, c.scale, &size);
            EXPECT_EQ(size, std::make_pair(c.dots, length)) << name;
            EXPECT_EQ(firstDifference(expected, got), "") << name;
            EXPECT_FALSE(fileExists(dir.path("roll-2.png"))) << name;
            continue;
        }
        ProgramRun run = hzpage({"--paper", "a4", "-o", dir.path("roll.pdf"), stream});
        ASSERT_EQ(run.exitStatus, 0) << name << ": " << run.err;
        PdfInfo info = pdfInfo(dir.path("roll.pdf"));
        EXPECT_EQ(info.pages, 1) << name;
        EXPECT_NEAR(info.widthPoints, c.dots * 72.0 / c.dpi, 0.01) << name;
        EXPECT_NEAR(info.heightPoints, length * 72.0 / c.dpi, 0.01) << name;
        EXPECT_EQ(firstDifference(expected, pdfDots(dir.path("roll.pdf"), 1, 4 * c.dpi, 4, 4)), "") << name;
    }

    // Two prints in one stream: two pages, each as long as its own print.
    writeFile(dir.path("short.txt"), fixtureLines[1] + "\r\n");
    ProgramRun first = runTool({binPath("hzescpos"), "-f" + dir.path("font.16"), "-x1", "-o" + dir.path("short.prn"),
                                dir.path("short.txt")});
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    const std::string longer = readFile(printWith("hzescpos", {"-x1"}));
    writeFile(dir.path("two.prn"), readFile(dir.path("short.prn")) + longer);
    ProgramRun run = hzpage({"-o", dir.path("two.pdf"), dir.path("two.prn")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(pdfInfo(dir.path("two.pdf")).pages, 2);
    Bitmap one = blankSheet(384, 20 + 60), three = blankSheet(384, 3 * 20 + 60);
    place(one, textLine(fixtureLines[1]), 0, 0);
    for (int i = 0; i < 3; ++i) place(three, textLine(fixtureLines[static_cast<size_t>(i)]), 0, 20 * i);
    EXPECT_EQ(firstDifference(one, pdfDots(dir.path("two.pdf"), 1, 4 * 203, 4, 4)), "");
    EXPECT_EQ(firstDifference(three, pdfDots(dir.path("two.pdf"), 2, 4 * 203, 4, 4)), "");
}

// A broken stream: the pages before the fault in a complete document, the
// fault with its offset, status 1, and never a half-written file.
TEST_F(HzpageTest, ABrokenStreamIsReportedWithItsOffset) {
    const std::string good = readFile(printWith("hzpcl", {"-l3"}));
    // The first form feed (a byte 12 of raster data is none).
    size_t firstPageEnd = 0;
    CommandReader reader;
    readCommands(reader, reinterpret_cast<const uint8_t*>(good.data()), good.size(), [&](const PrinterCommand& c) {
        if (c.kind != CommandKind::pageEject) return true;
        firstPageEnd = c.offset;
        return false;
    });
    ASSERT_GT(firstPageEnd, 0u);
    const struct {
        const char* name;
        std::string stream;
        std::string report;  // after "NAME: "
        int pages;           // in the output; 0: no output file
    } cases[] = {
        {"an unknown escape", "\x1b*t100R\x1b&l0H", "byte 7: unknown command ESC & l 0 H in a PCL stream", 0},
        {"a raster row longer than declared", "\x1b*t100R\x1b*r0A\x1b*b1W\x01\x02", "byte 18: 0x02 is no printer command in a PCL stream", 1},
        // After the form feed: 8 empty rows of 5 bytes, then the third line's
        // first row, "ESC * b 12 W" and 12 bytes, cut after 3 of them.
        {"cut off inside a raster row", good.substr(0, firstPageEnd + 1 + 40 + 6 + 3),
         "byte " + std::to_string(firstPageEnd + 41) + ": the stream ends inside ESC * b 12 W (3 of its 12 data bytes)", 2},
        {"an unknown byte after the first page", good.substr(0, firstPageEnd + 1) + "\x07",
         "byte " + std::to_string(firstPageEnd + 1) + ": 0x07 is no printer command in a PCL stream", 1},
        {"an empty file", "", "byte 0: the stream is empty", 0},
        {"a text file given by mistake", fixtureText(), "byte 0: 'H' (0x48) is no printer command", 0},
    };
    for (const auto& c : cases) {
        ScratchFolder out;
        writeFile(out.path("bad.prn"), c.stream);
        ProgramRun run = hzpage({"-o", out.path("bad.pdf"), out.path("bad.prn")});
        EXPECT_EQ(run.exitStatus, 1) << c.name;
        EXPECT_EQ(run.err, out.path("bad.prn") + ": " + c.report + "\n") << c.name;
        const std::vector<std::string> expectedNames =
            c.pages > 0 ? std::vector<std::string>{"bad.pdf", "bad.prn"} : std::vector<std::string>{"bad.prn"};
        EXPECT_EQ(out.names(), expectedNames) << c.name << ": no other file, no temporary one";
        if (c.pages > 0) {
            EXPECT_EQ(pdfInfo(out.path("bad.pdf")).pages, c.pages) << c.name;
        }
    }
}

TEST_F(HzpageTest, CommandLinesAndWhatPrintsNothing) {
    writeFile(dir.path("empty.txt"), "");
    const std::string stream = printWith("hzpcl");
    const std::string streamBytes = readFile(stream);
    ProgramRun emptyText = runTool({binPath("hzpcl"), "-f" + dir.path("font.16"), "-o" + dir.path("nothing.prn"),
                                    dir.path("empty.txt")});
    ASSERT_EQ(emptyText.exitStatus, 0);
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string out;  // a prefix of standard output
        std::string err;  // a prefix of standard error
    } cases[] = {
        {"--help", {"--help"}, 0, "Usage: hzpage [-o OUTPUT] [--paper letter|a4] [FILE]\n", ""},
        {"--version", {"--version"}, 0, "hzpage (hz) " HZ_TEST_VERSION "\n", ""},
        {"--help among other arguments", {"--help", stream}, 2, "", "Usage: hzpage"},
        {"an unknown option", {"-x", stream}, 2, "", ""},
        {"an unknown paper", {"--paper", "a5", stream}, 2, "", "--paper: unknown paper 'a5' (letter or a4)\n"},
        {"two files", {stream, stream}, 2, "", "Usage: hzpage"},
        {"a missing file", {dir.path("missing")}, 1, "", dir.path("missing") + ": No such file or directory\n"},
        {"a folder", {dir.dir()}, 1, "", dir.dir() + ": Is a directory\n"},
        {"a stream that prints nothing: no page, no file", {"-o", dir.path("none.pdf"), dir.path("nothing.prn")}, 1, "",
         dir.path("nothing.prn") + ": the stream prints no page\n"},
        {"the output is the input", {"-o", stream, stream}, 1, "", stream + ": Output would overwrite an input\n"},
    };
    for (const auto& c : cases) {
        ProgramRun run = hzpage(c.args);
        EXPECT_EQ(run.exitStatus, c.status) << c.name << ": " << run.err;
        EXPECT_EQ(run.out.substr(0, c.out.size()), c.out) << c.name;
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path("none.pdf")));
    EXPECT_EQ(readFile(stream), streamBytes) << "the input is untouched";

    // A device is written, never replaced by a file.
    ProgramRun toNull = hzpage({"-o", "/dev/null", stream});
    EXPECT_EQ(toNull.exitStatus, 0) << toNull.err;
    struct stat info {};
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

}  // namespace
