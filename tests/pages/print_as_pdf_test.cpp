// HZ_PRINT_AS=pdf against a real spooler: a CUPS scheduler of the test's
// own (its configuration, its socket, its spool, all in a scratch folder),
// with one queue whose backend copies each job to a file. hzpcl, hzescpos
// and the editor print through `lp`; each job must be one PDF whose pages
// hold the printed dots, or, printed raw, the printer's bytes as they were. The scheduler is stopped by its process id; nothing reaches
// the machine's own CUPS or printers (CUPS_SERVER names the private socket,
// and HOME, LPDEST and PRINTER are the test's).
//
// CUPS runs a backend as root only when the scheduler runs as root, so the
// test runs only then (as CI does) and says why it skips elsewhere.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pages_test_support.h"

namespace {

const std::string hanzi0 = "\xa1\xa1", hanzi1 = "\xa1\xa2";
const std::vector<std::string> lines = {"Hz " + hanzi0 + hanzi1, hanzi1 + "ok" + hanzi0, "- " + hanzi1 + " -"};

class PrintAsPdfTest : public ::testing::Test {
protected:
    ScratchFolder dir;
    std::string cupsd, lp;
    pid_t scheduler = -1;

    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "CUPS runs the test's backend as root only under a root scheduler";
        cupsd = findOnPath("cupsd");
        if (cupsd.empty() && std::filesystem::exists("/usr/sbin/cupsd")) cupsd = "/usr/sbin/cupsd";
        lp = findOnPath("lp");
        if (cupsd.empty() || lp.empty()) GTEST_SKIP() << "no cupsd or lp (Debian cups-daemon, cups-client)";
        ::chmod(dir.dir().c_str(), 0755);  // the scheduler's own user reads its spool below it
        startScheduler();
        writeFile(dir.path("font.16"), fixtureFont());
        writeFile(dir.path("CCLIB.16"), fixtureFont());
        writeFile(dir.path("in.txt"), lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n");
    }

    void TearDown() override {
        if (scheduler > 0) stopProgram(scheduler);
    }

    void startScheduler() {
        const std::string d = dir.dir();
        for (const char* sub : {"conf", "bin", "bin/backend", "bin/filter", "bin/daemon", "spool", "cache", "state",
                                "log", "tmp", "jobs", "home"})
            std::filesystem::create_directories(d + "/" + sub);
        std::filesystem::create_symlink("/usr/lib/cups/daemon/cups-exec", d + "/bin/daemon/cups-exec");
        writeFile(d + "/conf/cupsd.conf",
                  "LogLevel warn\n"
                  "Listen " + d + "/cups.sock\n"
                  "Browsing No\n"
                  "WebInterface No\n"
                  "DefaultAuthType None\n"
                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                  "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
        writeFile(d + "/conf/cups-files.conf",
                  "ServerRoot " + d + "/conf\n"
                  "ServerBin " + d + "/bin\n"
                  "DataDir /usr/share/cups\n"
                  "RequestRoot " + d + "/spool\n"
                  "TempDir " + d + "/tmp\n"
                  "CacheDir " + d + "/cache\n"
                  "StateDir " + d + "/state\n"
                  "Printcap " + d + "/printcap\n"
                  "AccessLog " + d + "/log/access_log\n"
                  "ErrorLog " + d + "/log/error_log\n"
                  "PageLog " + d + "/log/page_log\n");
        // A queue without a driver: CUPS hands each job to the backend as it came.
        writeFile(d + "/conf/printers.conf",
                  "<DefaultPrinter hztest>\nDeviceURI hzcopy:" + d + "/jobs\nState Idle\nAccepting Yes\nShared No\n"
                  "</DefaultPrinter>\n");
        // The backend: job N's file to jobs/job-N, then a mark that it is whole.
        const std::string backend = d + "/bin/backend/hzcopy";
        writeFile(backend,
                  "#!/bin/sh\n"
                  "[ $# -eq 0 ] && { echo 'direct hzcopy \"Unknown\" \"hz test copy\"'; exit 0; }\n"
                  "dir=${DEVICE_URI#hzcopy:}\n"
                  "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"$dir/job-$1\"\n"
                  "touch \"$dir/done-$1\"\n");
        ::chmod(backend.c_str(), 0700);  // run as root

        RunOptions options;
        options.folder = d;
        scheduler = startProgram({cupsd, "-f", "-c", d + "/conf/cupsd.conf", "-s", d + "/conf/cups-files.conf"},
                                 options, d + "/log/out", d + "/log/err");
        ASSERT_GT(scheduler, 0) << "cupsd did not start";
        ASSERT_TRUE(waitForFile(d + "/cups.sock")) << readFile(d + "/log/err") << readFile(d + "/log/error_log");
    }

    // The printing programs see only the private scheduler.
    RunOptions printerSettings() const {
        RunOptions options;
        options.folder = dir.dir();
        options.environment = {{"CUPS_SERVER", dir.path("cups.sock")}, {"HZ_PRINT_AS", "pdf"},
                               {"HZ_PRINTER", std::nullopt},          {"LPDEST", std::nullopt},
                               {"PRINTER", std::nullopt},             {"HOME", dir.path("home")},
                               {"PAPERSIZE", "letter"},               {"XDG_STATE_HOME", dir.path("home")}};
        return options;
    }

    // Job `n` as the backend got it.
    std::string job(int n) {
        const std::string name = dir.path("jobs/job-" + std::to_string(n));
        EXPECT_TRUE(waitForFile(dir.path("jobs/done-" + std::to_string(n))))
            << "job " << n << " never reached the backend: " << readFile(dir.path("log/error_log"));
        return name;
    }

    // Each page of the PDF holds the lines given for it, from dot (x, top)
    // on, a line every 24 dot rows.
    void expectPages(const std::string& pdf, const std::vector<std::vector<std::string>>& pages, int dpi, int across,
                     int down, int width, int height, int x, int top, const std::string& name) {
        ASSERT_EQ(pdfInfo(pdf).pages, static_cast<int>(pages.size())) << name << ": " << readFile(pdf).substr(0, 8);
        for (size_t p = 0; p < pages.size(); ++p) {
            Bitmap expected = blankSheet(width, height);
            for (size_t i = 0; i < pages[p].size(); ++i)
                place(expected, textLine(pages[p][i]), x, top + 24 * static_cast<int>(i));
            EXPECT_EQ(firstDifference(expected, pdfDots(pdf, static_cast<int>(p) + 1, dpi, across, down)), "")
                << name << ", page " << p + 1;
        }
    }
};

TEST_F(PrintAsPdfTest, EachPrintIsOnePdfJobHoldingItsPages) {
    ProgramRun batch = runProgram({binPath("hzpcl"), "-f" + dir.path("font.16"), "-l3", dir.path("in.txt")},
                                  printerSettings());
    ASSERT_EQ(batch.exitStatus, 0) << batch.err;
    EXPECT_EQ(readFile(job(1)).substr(0, 5), "%PDF-");
    expectPages(dir.path("jobs/job-1"), {{lines[0], lines[1]}, {lines[2]}}, 400, 4, 4, 850, 1100, 25 + 48, 62 + 8,
                "hzpcl");

    // The editor, headless: "Hpjet", then "Epson", then Esc: two jobs.
    writeFile(dir.path("keys"), "click 330 28\nclick 390 28\nkey 27\n");
    RunOptions editor = printerSettings();
    editor.environment.emplace_back("HZ_DISPLAY", "headless");
    editor.environment.emplace_back("HZ_KEYS", dir.path("keys"));
    ProgramRun run = runProgram({binPath("hzedit"), "in.txt"}, editor);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    std::vector<std::string> screenful = lines;
    screenful.resize(15);  // a whole screenful prints, its empty rows blank
    expectPages(job(2), {screenful}, 400, 4, 4, 850, 1100, 25 + 64, 62 + 8, "Hpjet");
    expectPages(job(3), {screenful}, 720, 6, 10, 1020, 792, 30 + 108, 8, "Epson");
    EXPECT_FALSE(std::filesystem::exists(dir.path("jobs/job-4"))) << "one job for each print";
}

// A receipt through the raw queue is the printer's bytes as hzescpos wrote
// them; as PDF it is one page the size of the piece of roll.
TEST_F(PrintAsPdfTest, AReceiptReachesTheQueueByteForByteOrAsOnePage) {
    ProgramRun file = runProgram({binPath("hzescpos"), "-f" + dir.path("font.16"), "-w576", "-x1", "-o" + dir.path("receipt"),
                                  dir.path("in.txt")});
    ASSERT_EQ(file.exitStatus, 0) << file.err;
    RunOptions raw = printerSettings();
    raw.environment.emplace_back("HZ_PRINT_AS", "raw");
    ProgramRun printed = runProgram({binPath("hzescpos"), "-f" + dir.path("font.16"), "-w576", "-x1", dir.path("in.txt")}, raw);
    ASSERT_EQ(printed.exitStatus, 0) << printed.err;
    EXPECT_EQ(readFile(job(1)), readFile(dir.path("receipt")));

    ProgramRun pdf = runProgram({binPath("hzescpos"), "-f" + dir.path("font.16"), "-w576", "-x1", dir.path("in.txt")},
                                printerSettings());
    ASSERT_EQ(pdf.exitStatus, 0) << pdf.err;
    const std::string page = job(2);
    PdfInfo info = pdfInfo(page);
    EXPECT_EQ(info.pages, 1);
    EXPECT_NEAR(info.widthPoints, 576 * 72.0 / 203, 0.01);
    EXPECT_NEAR(info.heightPoints, 120 * 72.0 / 203, 0.01);
    Bitmap expected = blankSheet(576, 120);
    for (size_t i = 0; i < lines.size(); ++i) place(expected, textLine(lines[i]), 0, 20 * static_cast<int>(i));
    EXPECT_EQ(firstDifference(expected, pdfDots(page, 1, 4 * 203, 4, 4)), "");
}

}  // namespace
