// The built programs, run as a user runs them: exit statuses, the printer
// devices (HZ_PRINTER, the lp spooler, no spooler at all) and the console.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "print_support.h"

namespace {

// HZ_BIN_DIR has to be a quoted string from the build, as it is joined to the "/" literal. The
// programs repeat this path in their usage text.
std::string programPath(const PrinterInfo& info) { return std::string(HZ_BIN_DIR "/") + info.name; }

// The first line is three ASCII cells and glyph 0, 24 + 16 = 40 dots wide; the second is glyph 160
// and one ASCII cell, 24 dots. The trail byte 0x41 is also the letter A, so a program that split
// the pair would print something else.
const std::string sampleText = "Hi \xa1\xa1\r\n\xa1\x41|\r\n";

// A folder with the input and the fixture font, and what the driver writes
// for them to a plain file.
class ProgramTest : public ::testing::Test {
protected:
    // The sample's A1 41 is a sign of GB18030 for `auto`: these runs read it
    // byte for byte, in this process and in the programs it starts.
    EncodingSetting byteForByte{"GB2312"};
    ScratchFolder dir;
    std::string input, font;

    // Runs before each test on a new fixture object, so no test sees files that another one
    // changed.
    void SetUp() override {
        input = dir.path("in.txt");
        font = dir.path("font.16");
        writeFile(input, sampleText);
        writeFile(font, fixtureFontBytes());
    }

    // Comes from the driver run inside the test process, in a scratch folder of its own. Comparing
    // with it shows that a built program delivers the same bytes to its device, not that the dots
    // are right. A failed run is reported, but the test goes on with whatever bytes were read.
    std::string expectedBytes(Printer printer) {
        std::string bytes;
        RunResult r = printText(printer, sampleText, {}, &bytes);
        EXPECT_EQ(r.status, 0) << r.err;
        return bytes;
    }

    // An lp of our own on the PATH: it keeps its arguments and the job, and
    // ends with HZ_TEST_LP_STATUS.
    std::string fakeLpPath() {
        // Returns a value for PATH, not the path of the script. The script joins its arguments
        // with spaces and adds a newline, so `-o raw` is kept as "-o raw\n" and no arguments at
        // all as a lone "\n". The job is whatever arrives on its standard input.
        std::string bin = dir.path("bin");
        ::mkdir(bin.c_str(), 0755);
        writeFile(bin + "/lp",
                  "#!/bin/sh\n"
                  "printf '%s\\n' \"$*\" > \"$HZ_TEST_LP_DIR/args\"\n"
                  "cat > \"$HZ_TEST_LP_DIR/job\"\n"
                  "exit \"${HZ_TEST_LP_STATUS:-0}\"\n");
        ::chmod((bin + "/lp").c_str(), 0755);
        // The folder comes first so that this lp is found ahead of an installed one. The system
        // folders stay on the path because the script itself needs cat.
        return bin + ":/usr/bin:/bin";
    }
};

TEST_F(ProgramTest, ExitStatusesAndTheUsageText) {
    for (const auto& info : printers) {
        std::string program = programPath(info);
        RunResult usage = runProgram(program, {});
        EXPECT_EQ(usage.status, 2) << info.name;
        EXPECT_EQ(usage.out.rfind("\nUsage: " + program + " [-option] file\n\n-oname\t: output file (default=", 0),
                  0u)
            << info.name << ": " << usage.out;
        EXPECT_EQ(usage.err, "") << info.name;

        RunResult ok = runProgram(program, {"-f" + font, "-o" + dir.path("out"), input});
        EXPECT_EQ(ok.status, 0) << info.name << ": " << ok.err;
        EXPECT_EQ(readFile(dir.path("out")), expectedBytes(info.printer)) << info.name;

        // The current folder has no CCLIB.16: the one the build put beside
        // the program serves (the font search's own test has the rest).
        RunResult besideIt = runProgram(program, {"-o" + dir.path("out2"), input}, {}, dir.dir());
        EXPECT_EQ(besideIt.status, 0) << info.name << ": " << besideIt.err;
        EXPECT_TRUE(fileExists(dir.path("out2"))) << info.name;
    }
}

TEST_F(ProgramTest, PrinterNamesWriteToHzPrinter) {
    // Device names count in any mix of upper and lower case. The Epson and PCL programs also go to
    // the printer without an option; hztext does not, as its default is the console, so it appears
    // only with a name.
    const struct {
        Printer printer;
        const char* option;  // nothing: the program's default output
    } cases[] = {
        {Printer::epson, nullptr}, {Printer::epson, "-oprn"}, {Printer::pcl, nullptr},
        {Printer::pcl, "-oLPT1"},  {Printer::pcl, "-olPt1"},  {Printer::text, "-oPRN"},
    };
    const std::string printer = dir.path("printer");
    for (const auto& c : cases) {
        const PrinterInfo& info = infoOf(c.printer);
        // Far longer than two printed lines, so old bytes left after the new ones would show up in
        // the comparison.
        writeFile(printer, std::string(100000, '?'));  // emptied first, as a file opened "wb"
        std::vector<std::string> args = {"-f" + font};
        if (c.option) args.push_back(c.option);
        args.push_back(input);
        RunResult r = runProgram(programPath(info), args, {{"HZ_PRINTER", printer}});
        const char* what = c.option ? c.option : "default";
        EXPECT_EQ(r.status, 0) << info.name << " " << what << ": " << r.err;
        EXPECT_EQ(r.out, "") << info.name << " " << what;
        EXPECT_EQ(readFile(printer), expectedBytes(c.printer)) << info.name << " " << what;
    }
}

TEST_F(ProgramTest, WithoutHzPrinterThePrintIsOneRawLpJob) {
    std::string path = fakeLpPath();
    std::map<std::string, std::string> env = {{"PATH", path}, {"HZ_TEST_LP_DIR", dir.dir()}};
    RunResult r = runProgram(programPath(infoOf(Printer::epson)), {"-f" + font, input}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(dir.path("args")), "-s -t in.txt -o raw\n");
    EXPECT_EQ(readFile(dir.path("job")), expectedBytes(Printer::epson));

    env["HZ_TEST_LP_STATUS"] = "3";
    RunResult failed = runProgram(programPath(infoOf(Printer::pcl)), {"-f" + font, "-oLpt1", input}, env);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "Lpt1: Input/output error\n");
}

// HZ_PRINT_AS changes only what the spooler gets: the printer's bytes, or a
// PDF of them for `lp` without `-o raw`. HZ_PRINTER always gets the bytes.
TEST_F(ProgramTest, HzPrintAsChoosesWhatTheSpoolerGets) {
    const struct {
        const char* name;
        Printer printer;
        const char* printAs;   // "" leaves it unset
        bool hzPrinter;        // print to HZ_PRINTER rather than lp
        int status;
        const char* report;    // a prefix of standard error
        const char* lpArgs;    // nullptr: lp never ran
        const char* job;       // "raw", "pdf", or nullptr
    } cases[] = {
        {"unset", Printer::pcl, "", false, 0, "", "-s -t in.txt -o raw\n", "raw"},
        {"raw", Printer::pcl, "raw", false, 0, "", "-s -t in.txt -o raw\n", "raw"},
        {"pdf", Printer::pcl, "pdf", false, 0, "", "-s -t in.txt\n", "pdf"},
        {"pdf, Epson", Printer::epson, "pdf", false, 0, "", "-s -t in.txt\n", "pdf"},
        {"pdf with HZ_PRINTER: the printer's bytes", Printer::epson, "pdf", true, 0, "", nullptr, nullptr},
        {"an unknown value", Printer::pcl, "PDF", false, 1, "HZ_PRINT_AS: unknown value 'PDF' (raw or pdf)\n", nullptr, nullptr},
        {"an unknown value with HZ_PRINTER", Printer::pcl, "ps", true, 1, "HZ_PRINT_AS: unknown value 'ps' (raw or pdf)\n", nullptr,
         nullptr},
        {"text art is no printer graphics", Printer::text, "pdf", false, 1, "PRN: cannot print as PDF: byte ", nullptr, nullptr},
    };
    const std::string path = fakeLpPath();
    for (const auto& c : cases) {
        ::unlink(dir.path("args").c_str());
        ::unlink(dir.path("job").c_str());
        writeFile(dir.path("printer"), "old");
        std::map<std::string, std::string> env = {{"PATH", path}, {"HZ_TEST_LP_DIR", dir.dir()}, {"HZ_PRINT_AS", c.printAs}};
        if (c.hzPrinter) env["HZ_PRINTER"] = dir.path("printer");
        RunResult r = runProgram(programPath(infoOf(c.printer)), {"-f" + font, "-oPRN", input}, env);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        EXPECT_EQ(r.err.substr(0, std::string(c.report).size()), c.report) << c.name;
        if (c.report[0] == '\0') {
            EXPECT_EQ(r.err, "") << c.name;
        }
        EXPECT_EQ(fileExists(dir.path("args")), c.lpArgs != nullptr) << c.name;
        if (c.lpArgs) {
            EXPECT_EQ(readFile(dir.path("args")), c.lpArgs) << c.name;
        }
        const std::string job = readFile(dir.path("job"));
        if (c.job && std::string(c.job) == "raw") {
            EXPECT_EQ(job, expectedBytes(c.printer)) << c.name;
        }
        if (c.job && std::string(c.job) == "pdf") {
            EXPECT_EQ(job.substr(0, 5), "%PDF-") << c.name;
            EXPECT_EQ(job.substr(job.size() - 6), "%%EOF\n") << c.name;
        }
        const bool toPrinterFile = c.hzPrinter && c.status == 0;
        EXPECT_EQ(readFile(dir.path("printer")), toPrinterFile ? expectedBytes(c.printer) : "old") << c.name;
    }
}

TEST_F(ProgramTest, WithNoLpThePrinterCannotBeOpened) {
    // An empty folder as the whole PATH makes the search for lp fail. The programs themselves
    // still start, since they are run by their full path.
    ScratchFolder empty;
    const struct {
        Printer printer;
        const char* option;
        const char* printAs;
        const char* report;
    } cases[] = {
        {Printer::epson, nullptr, "", "PRN: No such file or directory\n"},
        {Printer::pcl, "-oprn", "", "prn: No such file or directory\n"},
        {Printer::text, "-oLPT1", "", "LPT1: No such file or directory\n"},
        {Printer::pcl, "-oPRN", "pdf", "PRN: No such file or directory\n"},
    };
    // The report carries the device name as typed, so "prn" stays in lower case, and PRN when the
    // default was used. Asking for a PDF does not change the message.
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-f" + font};
        if (c.option) args.push_back(c.option);
        args.push_back(input);
        RunResult r = runProgram(programPath(infoOf(c.printer)), args, {{"PATH", empty.dir()}, {"HZ_PRINT_AS", c.printAs}});
        EXPECT_EQ(r.status, 1) << infoOf(c.printer).name << " " << c.printAs;
        EXPECT_EQ(r.err, c.report) << infoOf(c.printer).name << " " << c.printAs;
        EXPECT_EQ(r.out, "") << infoOf(c.printer).name << " " << c.printAs;
    }
}

// The streams hold control bytes, and the PCL one zero bytes in its margins. Comparing standard
// output with the bytes written to a plain file shows that none is dropped or translated on the
// way.
TEST_F(ProgramTest, TheConsoleThroughAPipePassesEveryByte) {
    const struct {
        Printer printer;
        const char* option;  // nothing: hztext's default, CON
    } cases[] = {{Printer::text, nullptr}, {Printer::text, "-ocon"}, {Printer::epson, "-oCON"}, {Printer::pcl, "-oCon"}};
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-f" + font};
        if (c.option) args.push_back(c.option);
        args.push_back(input);
        RunResult r = runProgram(programPath(infoOf(c.printer)), args);
        EXPECT_EQ(r.status, 0) << infoOf(c.printer).name << ": " << r.err;
        EXPECT_EQ(r.out, expectedBytes(c.printer)) << infoOf(c.printer).name;
    }
}

TEST_F(ProgramTest, AnOutputThatIsTheInputOrTheFontIsRefusedAndLeftAlone) {
    // In the folder: in.txt, its hard link same.txt, and font.16.
    ASSERT_EQ(::link(input.c_str(), dir.path("same.txt").c_str()), 0);
    // A comparison of names would miss the hard link, the "./" form and the full path, so these
    // cases need a check of which file a name leads to. Each report still uses the name as it was
    // given, or the device name when HZ_PRINTER chose the file.
    const struct {
        const char* name;
        Printer printer;
        std::vector<std::string> args;  // run in the folder
        std::string printerFile;        // HZ_PRINTER, relative to the folder; empty: none
        std::string report;
    } cases[] = {
        {"the input's own name", Printer::pcl, {"-ffont.16", "-oin.txt", "in.txt"}, "",
         "in.txt: Output would overwrite an input\n"},
        {"a hard link of the input", Printer::epson, {"-ffont.16", "-osame.txt", "in.txt"}, "",
         "same.txt: Output would overwrite an input\n"},
        {"another way to the same name", Printer::text, {"-ffont.16", "-o./in.txt", "in.txt"}, "",
         "./in.txt: Output would overwrite an input\n"},
        {"the full path of the input", Printer::pcl, {"-ffont.16", "-o" + input, "in.txt"}, "",
         input + ": Output would overwrite an input\n"},
        {"the font", Printer::epson, {"-ffont.16", "-ofont.16", "in.txt"}, "",
         "font.16: Output would overwrite an input\n"},
        {"the printer, HZ_PRINTER naming the input", Printer::epson, {"-ffont.16", "in.txt"}, "same.txt",
         "PRN: Output would overwrite an input\n"},
        {"the printer, HZ_PRINTER naming the font", Printer::pcl, {"-ffont.16", "-olpt1", "in.txt"}, "font.16",
         "lpt1: Output would overwrite an input\n"},
    };
    // Read once before the runs, so that every case is compared with the untouched font.
    const std::string fontBytes = readFile(font);
    for (const auto& c : cases) {
        std::map<std::string, std::string> env;
        if (!c.printerFile.empty()) env["HZ_PRINTER"] = c.printerFile;
        // Run inside the folder, because the arguments and the HZ_PRINTER values are relative
        // names.
        RunResult r = runProgram(programPath(infoOf(c.printer)), c.args, env, dir.dir());
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, c.report) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        // Opening an output for writing empties it, so the contents survive only if the refusal
        // comes first.
        EXPECT_EQ(readFile(input), sampleText) << c.name;
        EXPECT_EQ(readFile(font), fontBytes) << c.name;
    }

    // The console is standard output: a text added to itself.
    RunResult added = runProgram("/bin/sh", {"-c", "exec \"$0\" -ffont.16 in.txt >> in.txt",
                                             programPath(infoOf(Printer::text))}, {}, dir.dir());
    // The shell puts the program in its own place with exec, so this is the program's status. `$0`
    // is the first argument after the command text, here the program's path. Opening with >> does
    // not empty the file, so the input is still whole when the program compares the two.
    EXPECT_EQ(added.status, 1);
    EXPECT_EQ(added.err, "CON: Output would overwrite an input\n");
    EXPECT_EQ(readFile(input), sampleText);

    // Another file, and a device read as the input, still print.
    RunResult other = runProgram(programPath(infoOf(Printer::pcl)), {"-ffont.16", "-oout.pcl", "in.txt"}, {}, dir.dir());
    // out.pcl does not exist yet, so it cannot be the same file as the input or the font.
    EXPECT_EQ(other.status, 0) << other.err;
    // Input and output are the same device here, yet the run must succeed: the refusal is meant
    // for files whose contents would be lost.
    RunResult device = runProgram(programPath(infoOf(Printer::pcl)), {"-ffont.16", "-o/dev/null", "/dev/null"}, {}, dir.dir());
    EXPECT_EQ(device.status, 0) << device.err;
}

}  // namespace
