// The driver's command line, its reports and exit statuses, and what it
// leaves of the output when it cannot run.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "print_support.h"

namespace {

// A folder with an input, the fixture font and an output that already holds
// bytes. In arguments and texts, $IN, $FONT, $OUT and $DIR stand for them.
class DriverTest : public ::testing::Test {
protected:
    // Each test gets its own fixture object and so its own folder; the cases inside one test share
    // it, and with it whatever an earlier case left there.
    ScratchFolder dir;
    // Compared with the output after a failed run: truncating the file, replacing it or writing a
    // single byte to it would show.
    const std::string oldOutput = "bytes from before";

    // The input is one letter longer than hzepson's default line: at 8 dots a letter, 80 letters
    // fill 640 dots and the 81st starts a second line, hence the "640 8" of the option cases.
    // Nobody writes to the FIFO, so a plain blocking open of it for reading would wait forever
    // instead of failing.
    void SetUp() override {
        writeFile(dir.path("in.txt"), std::string(81, 'x'));
        writeFile(dir.path("font.16"), fixtureFontBytes());
        writeFile(dir.path("out"), oldOutput);
        ::mkfifo(dir.path("fifo").c_str(), 0600);
    }

    // Used for arguments and expected reports alike, so a table can name files before their folder
    // is known. Each search starts again at the beginning of the string, so the folder's path must
    // not itself contain a token.
    std::string expand(std::string s) const {
        // No token is the beginning of another, so their order does not matter.
        const std::pair<const char*, std::string> names[] = {
            {"$IN", dir.path("in.txt")}, {"$FONT", dir.path("font.16")}, {"$OUT", dir.path("out")}, {"$DIR", dir.dir()}};
        for (const auto& [token, value] : names)
            for (size_t at; (at = s.find(token)) != std::string::npos;) s.replace(at, std::strlen(token), value);
        return s;
    }

    // Expands copies, which leaves the constant case tables as they were.
    RunResult run(Printer printer, const std::vector<std::string>& args) {
        std::vector<std::string> expanded;
        for (const auto& a : args) expanded.push_back(expand(a));
        return runInProcess(printer, expanded);
    }

    // Reads the file anew at each call, so it shows what the latest run left.
    std::string output() const { return readFile(dir.path("out")); }
};

struct FailureCase {
    const char* name;
    Printer printer;
    std::vector<std::string> args;
    // The whole of the error output, not a part of it; tokens in it are expanded before the
    // comparison.
    const char* report;
};

TEST_F(DriverTest, EveryFailureIsReportedWithStatus1AndLeavesTheOutputAlone) {
    // The numbers are cut to 16 bits: 65536 leaves 0, and a number below a long's range becomes
    // the smallest long, whose low 16 bits are 0 too, so both fail as -c0 does. A value must be
    // joined to its letter: in "-c", "80" the option is empty and 80 is a separate argument.
    const FailureCase cases[] = {
        {"-c0", Printer::epson, {"-o$OUT", "-f$FONT", "-c0", "$IN"}, "maxcol/maxrow: Invalid argument\n"},
        {"-cx", Printer::epson, {"-o$OUT", "-f$FONT", "-cx", "$IN"}, "maxcol/maxrow: Invalid argument\n"},
        {"a lone -c", Printer::pcl, {"-o$OUT", "-f$FONT", "-c", "$IN"}, "maxcol/maxrow: Invalid argument\n"},
        {"-c and 80 apart", Printer::text, {"-o$OUT", "-f$FONT", "-c", "80"}, "maxcol/maxrow: Invalid argument\n"},
        {"-l0", Printer::epson, {"-o$OUT", "-f$FONT", "-l0", "$IN"}, "maxcol/maxrow: Invalid argument\n"},
        {"-lx", Printer::pcl, {"-o$OUT", "-f$FONT", "-lx", "$IN"}, "maxcol/maxrow: Invalid argument\n"},
        {"a lone -l", Printer::text, {"-o$OUT", "-f$FONT", "-l", "$IN"}, "maxcol/maxrow: Invalid argument\n"},
        {"-c65536 is 0 in 16 bits", Printer::epson, {"-o$OUT", "-f$FONT", "-c65536", "$IN"},
         "maxcol/maxrow: Invalid argument\n"},
        {"-c below a long's range is 0", Printer::epson, {"-o$OUT", "-f$FONT", "-c-99999999999999999999", "$IN"},
         "maxcol/maxrow: Invalid argument\n"},
        {"hzepson maxcol 993 is too wide", Printer::epson, {"-o$OUT", "-f$FONT", "-c993", "$IN"},
         "maxcol/maxrow: Invalid argument\n"},
        {"hzpcl maxcol 150 is too wide", Printer::pcl, {"-o$OUT", "-f$FONT", "-c150", "$IN"},
         "maxcol/maxrow: Invalid argument\n"},
        {"hztext maxcol 73 is too wide", Printer::text, {"-o$OUT", "-f$FONT", "-c73", "$IN"},
         "maxcol/maxrow: Invalid argument\n"},
        {"the settings are checked before the input", Printer::epson, {"-o$OUT", "-c0", "$DIR/missing.txt"},
         "maxcol/maxrow: Invalid argument\n"},
        {"no input file", Printer::epson, {"-o$OUT", "-f$FONT", "-c80"}, "no input file: No such file or directory\n"},
        {"a missing input", Printer::pcl, {"-o$OUT", "-f$FONT", "$DIR/missing.txt"},
         "$DIR/missing.txt: No such file or directory\n"},
        {"an empty input name", Printer::text, {"-o$OUT", "-f$FONT", ""}, ": No such file or directory\n"},
        {"an input that is a folder", Printer::epson, {"-o$OUT", "-f$FONT", "$DIR"}, "$DIR: Is a directory\n"},
        {"a missing font", Printer::epson, {"-o$OUT", "-f$DIR/nofont.16", "$IN"},
         "$DIR/nofont.16: No such file or directory\n"},
        {"an empty font name", Printer::pcl, {"-o$OUT", "-f", "$IN"}, ": No such file or directory\n"},
        {"a font that is a folder", Printer::text, {"-o$OUT", "-f$DIR", "$IN"}, "$DIR: Is a directory\n"},
        {"a font that is a FIFO", Printer::epson, {"-o$OUT", "-f$DIR/fifo", "$IN"},
         "$DIR/fifo: No such file or directory\n"},
        {"a font that is a device", Printer::pcl, {"-o$OUT", "-f/dev/zero", "$IN"}, "/dev/zero: No such file or directory\n"},
        {"an output that cannot be made", Printer::epson, {"-o$DIR/no/such/out", "-f$FONT", "$IN"},
         "$DIR/no/such/out: No such file or directory\n"},
        {"an empty output name", Printer::text, {"-o", "-f$FONT", "$IN"}, ": No such file or directory\n"},
    };
    for (const auto& c : cases) {
        RunResult r = run(c.printer, c.args);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, expand(c.report)) << c.name;
        // Standard output is where the usage text goes, so this also shows that a failure does not
        // print it.
        EXPECT_EQ(r.out, "") << c.name;
        // Where -o names another file or none, this shows that nothing was written to $OUT by
        // mistake.
        EXPECT_EQ(output(), oldOutput) << c.name;
    }
}

TEST_F(DriverTest, WithoutArgumentsOnlyTheUsageTextIsWritten) {
    const struct {
        Printer printer;
        const char* usage;
    } cases[] = {
        {Printer::epson,
         "\nUsage: hz [-option] file\n\n-oname\t: output file (default=PRN)\n-fname\t: font file (CCLIB.16)\n"
         "-c#\t: columns per line (640)\n-l#\t: lines per page (26)\n"},
        {Printer::pcl,
         "\nUsage: hz [-option] file\n\n-oname\t: output file (default=PRN)\n-fname\t: font file (CCLIB.16)\n"
         "-c#\t: columns per line (80)\n-l#\t: lines per page (36)\n"},
        {Printer::text,
         "\nUsage: hz [-option] file\n\n-oname\t: output file (default=CON)\n-fname\t: font file (CCLIB.16)\n"
         "-c#\t: columns per line (70)\n-l#\t: lines per page (9999)\n"},
    };
    for (const auto& c : cases) {
        RunResult r = run(c.printer, {});
        // Status 2 tells a call without arguments from the failures, which end with 1.
        EXPECT_EQ(r.status, 2) << infoOf(c.printer).name;
        EXPECT_EQ(r.out, c.usage) << infoOf(c.printer).name;
        EXPECT_EQ(r.err, "") << infoOf(c.printer).name;
    }
}

// The summary gives each line's width in dots, with an F before a line that follows a form feed.
struct OptionCase {
    const char* name;
    std::vector<std::string> args;
    std::string summary;  // hzepson's lines for the 81 x of the input
};

TEST_F(DriverTest, OptionsAreReadAsTheDriverAlwaysReadThem) {
    // With -c320 a line ends after 40 letters, so 81 letters give 40, 40 and 1: "320 320 8". 65856
    // is 65536 + 320 and so acts as 320. With -l3 a page holds two lines, and the form feed comes
    // before the third.
    const OptionCase cases[] = {
        {"the defaults", {"-o$OUT", "-f$FONT", "$IN"}, "640 8"},
        {"-C80, -x and a lone - are ignored", {"-o$OUT", "-f$FONT", "-C80", "-x", "-", "$IN"}, "640 8"},
        {"options after the file name are ignored", {"-o$OUT", "-f$FONT", "$IN", "-c0", "-o$DIR/other"}, "640 8"},
        {"the last of an option counts", {"-o$OUT", "-f$FONT", "-c8", "-c320", "$IN"}, "320 320 8"},
        {"leading blanks and a sign", {"-o$OUT", "-f$FONT", "-c +320", "$IN"}, "320 320 8"},
        {"digits up to the first non-digit", {"-o$OUT", "-f$FONT", "-c320dots", "$IN"}, "320 320 8"},
        {"cut to 16 bits", {"-o$OUT", "-f$FONT", "-c65856", "$IN"}, "320 320 8"},
        {"-l with a page of 2 lines", {"-o$OUT", "-f$FONT", "-l3", "-c320", "$IN"}, "320 320 F8"},
    };
    for (const auto& c : cases) {
        RunResult r = run(Printer::epson, c.args);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(lineSummary(decode(Printer::epson, output())), c.summary) << c.name;
    }
    // The -o after the file name must not even create its file.
    EXPECT_FALSE(fileExists(dir.path("other")));
}

// The current folder belongs to the whole process, so the test must change back before it ends.
// Until then it uses only EXPECT, because a failed ASSERT would return with later tests still in
// the scratch folder.
TEST_F(DriverTest, WithoutFTheFontIsLookedForInTheCurrentFolder) {
    char here[PATH_MAX];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(::chdir(dir.dir().c_str()), 0);
    // One Chinese character, glyph 0 of the fixture font, so that the result shows which font was
    // read.
    writeFile(dir.path("in.txt"), "\xa1\xa1\n");

    RunResult missing = run(Printer::pcl, {"-o$OUT", "$IN"});
    EXPECT_EQ(missing.status, 1);
    // Nor is one beside this test or in the folders of an installation.
    EXPECT_EQ(missing.err, "CCLIB.16: No such file or directory\nCCLIB.16 was looked for in " + fontFoldersText() +
                               "; name the font with -fFILE\n");
    EXPECT_EQ(output(), oldOutput);

    // The second run has the same arguments; the font now in the folder is the only difference.
    writeFile(dir.path("CCLIB.16"), fixtureFontBytes());
    RunResult found = run(Printer::pcl, {"-o$OUT", "$IN"});
    ASSERT_EQ(::chdir(here), 0);
    EXPECT_EQ(found.status, 0) << found.err;
    Decoded d = decode(Printer::pcl, output());
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_EQ(d.lines.size(), 1u);
    EXPECT_EQ(d.lines[0].rows, asPrinted(Printer::pcl, fixtureGlyph0));
}

// On Linux /dev/full opens normally and refuses every write for lack of space, so the error
// appears only once bytes are sent out.
TEST_F(DriverTest, AFailedWriteIsReportedOnceWhenTheRunEnds) {
    // A short run fails at its one write at the end; a long one at its first
    // full buffer, and goes on to the end without another word.
    const struct {
        const char* name;
        // 200000 letters make 2500 lines of 80, each with two passes of 640 graphics bytes: over
        // three million bytes.
        std::string input;
    } cases[] = {{"short", "A\n"}, {"long", std::string(200000, 'x')}};
    for (const auto& c : cases) {
        writeFile(dir.path("in.txt"), c.input);
        RunResult r = run(Printer::epson, {"-o/dev/full", "-f$FONT", "$IN"});
        EXPECT_EQ(r.status, 1) << c.name;
        // Comparing the whole error text also catches a report given twice.
        EXPECT_EQ(r.err, "/dev/full: No space left on device\n") << c.name;
    }
}

}  // namespace
