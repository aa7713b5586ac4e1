// The printer port: HZ_PRINTER files, the lp spooler, and printers that are
// absent or stop taking bytes.
#include "platform/printing/printer_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/printing/printer_port_test_hooks.h"
#include "platform_test_support.h"

namespace {

// Sets up each printer test with no printer chosen, no problem left over and a folder of its own
// for a fake lp, and puts the environment back afterwards. A test picks the target through
// HZ_PRINTER or the PATH, sends bytes with print, and then checks what arrived and what
// takePrinterProblem says. PATH and the printer variables belong to the whole process, so a test
// that changes HZ_PRINT_AS clears it again itself.
class PrinterPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        savedPath = path ? path : "/usr/bin:/bin";
        unsetenv("HZ_PRINTER");
        unsetenv("HZ_PRINT_AS");
        // Long waits, so that a slow machine does not make a job fail; the test of spoolers that
        // stall shortens them.
        setPrinterWaitsForTest(5000, 5000);
        // The reason for a failure is kept until it is taken, so one from an earlier test would
        // otherwise be found by this one.
        takePrinterProblem();
        binDir = tempPath("fake_bin_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(binDir);
        ASSERT_TRUE(std::filesystem::create_directories(binDir));
    }
    void TearDown() override {
        // Ends a job that a test may have left open while the PATH and HZ_PRINTER it was started
        // with are still set.
        printerEndJob();
        setenv("PATH", savedPath.c_str(), 1);
        unsetenv("HZ_PRINTER");
    }
    // Puts an `lp` running `body` first on the PATH.
    void fakeLp(const std::string& body) {
        // The fake lp is a shell script that comes before any real lp. The saved PATH stays behind
        // it because the bodies use cat, head and sleep. Building from savedPath each time keeps
        // repeated calls from piling up entries.
        std::string lp = binDir + "/lp";
        writeFile(lp, "#!/bin/sh\n" + body + "\n");
        ::chmod(lp.c_str(), 0755);
        setenv("PATH", (binDir + ":" + savedPath).c_str(), 1);
    }
    void print(const std::string& bytes) {
        // Bytes go out one at a time, as unsigned values, so those from 128 up do not turn
        // negative on the way.
        for (unsigned char b : bytes) biosPrinterWrite(b);
        printerEndJob();
    }
    std::string savedPath, binDir;
};

// Includes the zero byte and the control codes, so a path that treats the data as text would lose
// or change something.
std::string everyByte() {
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
}

std::string bigJob() {
    std::string s;
    // The job is larger than a pipe usually holds, so a spooler that does not read is noticed. The
    // i / 251 term breaks the repetition every 256 bytes: byte 0 is 0 but byte 256 is 1, so a
    // block lost or sent twice shows in the comparison.
    for (int i = 0; i < 300000; ++i) s += static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

TEST_F(PrinterPortTest, AppendsEachJobToThePrinterFileByteForByte) {
    std::string file = tempPath("printer.prn");
    // The file has contents already, so a job that truncated it instead of appending would be
    // caught.
    writeFile(file, "before\n");
    setenv("HZ_PRINTER", file.c_str(), 1);
    // The lengths are given because the last piece holds a zero byte, which would end a plain
    // literal.
    std::string first = std::string("\x1b*t100R\x1b*r0A", 12) + everyByte() + std::string("\x1a\x00\x0c", 3);
    print(first);
    EXPECT_EQ(readFile(file), "before\n" + first);
    std::string second = bigJob();
    print(second);
    EXPECT_EQ(readFile(file), "before\n" + first + second);
    EXPECT_EQ(takePrinterProblem(), "");
}

TEST_F(PrinterPortTest, APrinterFileThatCannotBeOpenedDropsTheJobQuietlyAndKeepsWhy) {
    const std::string missing = tempPath("no_such_dir/printer.prn");
    setenv("HZ_PRINTER", missing.c_str(), 1);
    ::testing::internal::CaptureStderr();
    print("abc");
    print("again");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    std::string file = tempPath("printer_after.prn");
    std::remove(file.c_str());
    // The printer is looked up again for each job, so the change takes effect without any reset.
    setenv("HZ_PRINTER", file.c_str(), 1);
    print("next");
    EXPECT_EQ(readFile(file), "next") << "the next job starts afresh";
    // The reason outlives the job that worked in between: success does not clear it, only taking
    // it does.
    EXPECT_EQ(takePrinterProblem(), missing + ": No such file or directory") << "the first reason";
    EXPECT_EQ(takePrinterProblem(), "") << "taken once";
}

// A printer device whose reader goes away in the middle of a job (a pipe, a
// printer server that dies): the job is dropped and the program goes on.
TEST_F(PrinterPortTest, APrinterPipeWhoseReaderGoesAwayDropsTheJobAndEndsNothing) {
    std::string fifo = binDir + "/printer.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string job = bigJob();
    // Runs in a child process, since an unhandled SIGPIPE would end the test program itself. Exit
    // code 0 means that the child got through the whole job. The reader opens the pipe without
    // blocking because there is no writer yet, and it must be there before the first byte opens
    // the pipe for writing.
    EXPECT_EXIT(
        {
            ::signal(SIGPIPE, SIG_DFL);  // as in a program that has started no spooler
            int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            if (reader < 0) std::_Exit(2);
            setenv("HZ_PRINTER", fifo.c_str(), 1);
            biosPrinterWrite(static_cast<uint8_t>(job[0]));  // the job opens the printer while it has a reader
            ::close(reader);
            for (size_t i = 1; i < job.size(); ++i) biosPrinterWrite(static_cast<uint8_t>(job[i]));
            printerEndJob();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// In graphics mode there is no console for lp to talk to: its "request id"
// line and its warnings go nowhere.
TEST_F(PrinterPortTest, TheSpoolersOwnMessagesAreNotShown) {
    std::string out = binDir + "/jobs";
    // This lp writes to both of its output streams and then saves its input, so the test can tell
    // silenced messages from a job that never arrived.
    fakeLp("echo 'request id is fake-1 (1 file(s))'; echo 'lp: a warning' >&2; cat > '" + out + "'");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    print("abc");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(readFile(out), "abc");
}

TEST_F(PrinterPortTest, EachJobIsOneRawSpoolerRun) {
    std::string out = binDir + "/jobs", runs = binDir + "/runs";
    // Each run adds one line to the runs file with a bar after every argument, so the line count
    // gives the number of runs and the bars show where arguments begin and end.
    fakeLp("printf '%s|' \"$@\" >> '" + runs + "'; echo >> '" + runs + "'; cat >> '" + out + "'");
    std::string first = everyByte() + std::string("\x1a\x00", 2);
    std::string second = bigJob();
    for (const char* printAs : {"raw", ""}) {
        std::remove(runs.c_str());
        std::remove(out.c_str());
        // Set directly, not with setOrUnset, because the second round needs a variable that exists
        // but is empty; it must act like "raw".
        setenv("HZ_PRINT_AS", printAs, 1);
        print(first);
        print(second);
        EXPECT_EQ(readFile(runs), "-s|-o|raw|\n-s|-o|raw|\n") << printAs;
        EXPECT_EQ(readFile(out), first + second) << printAs;
        EXPECT_EQ(takePrinterProblem(), "") << printAs;
    }
    unsetenv("HZ_PRINT_AS");
}

// Every job carries the text's name into the queue, as one argument
// whatever it holds.
TEST_F(PrinterPortTest, EachJobIsNamedForTheText) {
    std::string runs = binDir + "/runs";
    fakeLp("printf '%s|' \"$@\" >> '" + runs + "'; echo >> '" + runs + "'; cat > /dev/null");
    for (const char* printAs : {"raw", "pdf"}) {
        std::remove(runs.c_str());
        setenv("HZ_PRINT_AS", printAs, 1);
        // The title holds blanks and something that looks like an option. Between the bars it must
        // appear whole after -t, not split into words or taken as -o.
        setPrintTitle("my notes -o x.txt");
        // A real printer stream with a page in it is needed for the pdf round, where a job without
        // pages would start no lp.
        print(std::string("\x1b*t100R\x1b*r0A\x1b*b1W\x80\x0c\x1b*rB"));
        // The title stays set from job to job, and other tests expect runs without -t.
        setPrintTitle("");
        const std::string raw = std::string(printAs) == "raw" ? "-o|raw|" : "";
        EXPECT_EQ(readFile(runs), "-s|-t|my notes -o x.txt|" + raw + "\n") << printAs;
        EXPECT_EQ(takePrinterProblem(), "") << printAs;
    }
    unsetenv("HZ_PRINT_AS");
}

// As PDF, each job is one lp run without -o raw, fed a document of the
// job's pages; a job that is no printer stream has no page and starts none.
TEST_F(PrinterPortTest, AsPdfEachJobIsOneDocumentForTheSpooler) {
    std::string runs = binDir + "/runs";
    // $$ is the process number of the shell, left outside the quotes so that it is expanded when
    // lp runs. Each run thus saves its document in a file of its own.
    fakeLp("printf '%s|' \"$@\" >> '" + runs + "'; echo >> '" + runs + "'; cat > '" + binDir + "/job-'$$");
    setenv("HZ_PRINT_AS", "pdf", 1);
    const std::string pcl = std::string("\x1b*t100R\x1b*r0A\x1b*b1W\x80\x0c\x1b*b1W\x80\x0c\x1b*rB");
    // The first piece stands apart because "\x1b3" would be read as one longer hex escape. The
    // length of 14 keeps the zero byte inside.
    const std::string epson = std::string("\x1b" "3\x18\r\n\t\x1bL\x01\x00\xff\r\n\x0c", 14);
    print(pcl);
    print(epson);
    print(everyByte());
    unsetenv("HZ_PRINT_AS");
    // Three jobs but two lines: the last job added no run.
    EXPECT_EQ(readFile(runs), "-s|\n-s|\n");
    std::vector<std::string> jobs;
    // The folder also holds lp and the runs file, so names are filtered by prefix. The listing has
    // no fixed order, which is why both documents get the same checks.
    for (const auto& entry : std::filesystem::directory_iterator(binDir))
        if (entry.path().filename().string().rfind("job-", 0) == 0) jobs.push_back(readFile(entry.path()));
    ASSERT_EQ(jobs.size(), 2u);
    for (const std::string& job : jobs) {
        EXPECT_EQ(job.substr(0, 5), "%PDF-");
        EXPECT_EQ(job.substr(job.size() - 6), "%%EOF\n");
    }
}

TEST_F(PrinterPortTest, WithoutASpoolerThePrintGoesNowhereSilently) {
    // The PATH is the test's empty folder alone, so an lp installed on the machine cannot be
    // found.
    setenv("PATH", binDir.c_str(), 1);  // holds no lp
    std::string job = bigJob();
    ::testing::internal::CaptureStderr();
    // The writes go on long after the start of the spooler has failed; they must neither block nor
    // print anything.
    for (unsigned char b : job) biosPrinterWrite(b);
    printerEndJob();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(takePrinterProblem(), "no spooler: lp is not on the PATH");
}

TEST_F(PrinterPortTest, ASpoolerThatGoesAwayOrStopsReadingIsDropped) {
    struct Case {
        const char* name;
        const char* body;
        const char* problem;
    } cases[] = {
        {"exits at once", "exit 0", "lp did not take the job"},
        {"fails", "exit 1", "lp did not take the job"},
        {"fails and says why", "echo 'lp: Error - No default destination.' >&2; exit 1",
         "lp did not take the job: lp: Error - No default destination."},
        {"says why, then reads on and fails", "echo 'lp: Error - the queue is full.' >&2; cat > /dev/null; exit 1",
         "lp did not take the job: lp: Error - the queue is full."},
        {"never reads", "exec sleep 60", "lp did not take the job"},
        {"reads a little, then stops", "head -c 1000 > /dev/null; exec sleep 60", "lp did not take the job"},
    };
    // Two of the fakes sleep for 60 seconds without reading, and short waits let the port give up
    // on them well before that.
    setPrinterWaitsForTest(300, 300);
    for (const Case& c : cases) {
        fakeLp(c.body);
        // A short job could fit in the pipe and look delivered even if lp never read it. This one
        // cannot, so an lp that leaves early counts as a failure even with exit code 0. An lp that
        // reads it all but exits with 1 fails as well.
        std::string job = bigJob();
        for (unsigned char b : job) biosPrinterWrite(b);
        printerEndJob();
        EXPECT_EQ(takePrinterProblem(), c.problem) << c.name;
        // The port is free for the next job afterwards.
        std::string file = tempPath("printer_next.prn");
        std::remove(file.c_str());
        setenv("HZ_PRINTER", file.c_str(), 1);
        print("ok");
        // Without this the next case would print to the file and never reach its fake lp.
        unsetenv("HZ_PRINTER");
        EXPECT_EQ(readFile(file), "ok") << c.name;
    }
}

}  // namespace
