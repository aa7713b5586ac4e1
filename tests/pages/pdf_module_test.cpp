// Printing as PDF through the module hz-pdf-print.so: the batch printers and
// the editor map cairo, libpaper and the module only in a run that prints as
// PDF, read from /proc/PID/maps of the running program while it is held in
// the middle of its print; and a module that is missing, is no shared
// object, has no entry or is of another version fails the print with the
// reason, in each program's way. Every run has a fake lp of the test's own
// first on its PATH, which keeps the job.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pdf_print_module.h"
#include "pages_test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string text = "Hi \xa1\xa1\r\nok\r\n";
const char* const editorPrints = "click 330 28\n";  // "Hpjet"

constexpr int waitLimitMs = 30000;  // a safety net for a program that never gets there

// What a running program has mapped, one mapping a line with the file it is of.
std::string mappedFiles(pid_t pid) { return readFile("/proc/" + std::to_string(pid) + "/maps"); }

class PdfModuleTest : public ::testing::Test {
protected:
    ScratchFolder dir;

    void SetUp() override {
        writeFile(dir.path("in.txt"), text);
        writeFile(dir.path("CCLIB.16"), fixtureFont());
        // The job goes to job; with HOLD set, lp then waits for release, so
        // that the printer waits for lp, in the middle of its print.
        fs::create_directory(dir.path("fake-bin"));
        writeFile(dir.path("fake-bin/lp"),
                  "#!/bin/sh\n"
                  "cat > \"$HZ_TEST_LP/job\"\n"
                  ": > \"$HZ_TEST_LP/taken\"\n"
                  "while [ -n \"$HZ_TEST_LP_HOLD\" ] && [ ! -e \"$HZ_TEST_LP/release\" ]; do sleep 0.01; done\n");
        ::chmod(dir.path("fake-bin/lp").c_str(), 0755);
    }

    RunOptions settings(const std::string& printAs, bool holdLp) const {
        RunOptions options;
        options.folder = dir.dir();
        options.environment = {{"PATH", dir.path("fake-bin") + ":/usr/bin:/bin"},
                               {"HZ_TEST_LP", dir.dir()},
                               {"HZ_TEST_LP_HOLD", holdLp ? std::optional<std::string>("1") : std::nullopt},
                               {"HZ_PRINT_AS", printAs},
                               {"HZ_PRINTER", std::nullopt},
                               {"HZ_DISPLAY", "headless"},
                               {"HZ_KEYS", dir.path("keys")},
                               {"HOME", dir.dir()},
                               {"XDG_STATE_HOME", dir.path("state")},
                               {"PAPERSIZE", "letter"}};
        return options;
    }

    // A batch printer's print to PRN, held while lp has its job and the
    // printer waits for lp to end. Returns what the printer had mapped then.
    std::string batchMaps(const std::string& program, const std::string& printAs, int& status) {
        pid_t pid = startProgram({binPath(program), "-fCCLIB.16", "-oPRN", "in.txt"}, settings(printAs, true),
                                 "/dev/null", dir.path("err"));
        EXPECT_GT(pid, 0) << program;
        if (pid <= 0) return {};
        const bool taken = waitForFile(dir.path("taken"));
        const std::string maps = taken ? mappedFiles(pid) : "";
        writeFile(dir.path("release"), "");
        status = waitForProgramEnd(pid, waitLimitMs);
        EXPECT_TRUE(taken) << program << ": lp never got the job: " << readFile(dir.path("err"));
        return maps;
    }

    // The editor's print ("Hpjet"), then a screen dump into a FIFO: the
    // editor is held in that dump, after its print, until it is read out.
    std::string editorMaps(const std::string& printAs, int& status) {
        const std::string fifo = dir.path("held.ppm");
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        writeFile(dir.path("keys"), std::string(editorPrints) + "dump " + fifo + "\nkey 27\n");
        pid_t pid = startProgram({binPath("hzedit"), "in.txt"}, settings(printAs, false), "/dev/null", dir.path("err"));
        EXPECT_GT(pid, 0);
        if (pid <= 0) return {};
        // Opened without waiting for a writer; readable once the editor dumps.
        int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(reader, 0);
        pollfd wait = {reader, POLLIN, 0};
        const bool dumping = ::poll(&wait, 1, waitLimitMs) == 1;
        const std::string maps = dumping ? mappedFiles(pid) : "";
        EXPECT_TRUE(dumping) << "the editor never dumped its screen: " << readFile(dir.path("err"));
        char buffer[65536];
        for (ssize_t got = 1; dumping && got != 0;) {
            got = ::read(reader, buffer, sizeof buffer);
            if (got < 0 && errno == EAGAIN) ::poll(&wait, 1, waitLimitMs);
            else if (got < 0) break;
        }
        ::close(reader);
        status = waitForProgramEnd(pid, waitLimitMs);
        return maps;
    }
};

TEST_F(PdfModuleTest, OnlyAPrintAsPdfLoadsCairo) {
    const struct {
        const char* name;
        const char* program;
        const char* printAs;
        bool pdf;  // the job is a PDF, drawn by the module with cairo
    } cases[] = {
        {"hzepson", "hzepson", "raw", false},     {"hzepson as PDF", "hzepson", "pdf", true},
        {"hzpcl", "hzpcl", "", false},            {"hzpcl as PDF", "hzpcl", "pdf", true},
        {"hztext", "hztext", "raw", false},       {"hzedit", "hzedit", "raw", false},
        {"hzedit as PDF", "hzedit", "pdf", true},
    };
    for (const auto& c : cases) {
        for (const char* f : {"job", "taken", "release", "held.ppm"}) fs::remove(dir.path(f));
        int status = -1;
        const std::string program = c.program;
        const std::string maps = program == "hzedit" ? editorMaps(c.printAs, status)
                                                     : batchMaps(program, c.printAs, status);
        EXPECT_EQ(status, 0) << c.name << ": " << readFile(dir.path("err"));
        ASSERT_NE(maps.find(binPath(program)), std::string::npos) << c.name << ": not the program's maps";
        for (const char* library : {"/libcairo.so", "/libpaper.so", "/" HZ_PDF_PRINT_MODULE})
            EXPECT_EQ(maps.find(library) != std::string::npos, c.pdf) << c.name << ": " << library;
        const std::string job = readFile(dir.path("job"));
        EXPECT_FALSE(job.empty()) << c.name;
        EXPECT_EQ(job.rfind("%PDF-", 0) == 0, c.pdf) << c.name;
    }
}

// The programs copied into a folder of their own find the module only in
// its library folder there (or in the folder the suite was built for, which
// a test build never fills).
TEST_F(PdfModuleTest, AModuleThatCannotServeFailsThePrint) {
    const std::string bin = dir.path("copy/bin");
    fs::create_directories(bin);
    for (const char* program : {"hzpcl", "hzedit"}) fs::copy_file(binPath(program), bin + "/" + program);
    const std::string besides = fs::canonical(bin).string() + "/" HZ_MODULE_FROM_BIN;
    const std::string otherVersion = std::to_string(pdfPrintModuleVersion + 1);

    const struct {
        const char* name;
        const char* module;  // what stands in the module's place: a file to copy, "" for text, nullptr for nothing
        std::string reason;  // the reason, after the module's path
    } cases[] = {
        {"no module", nullptr, ": cannot open shared object file: No such file or directory"},
        {"no shared object", "", ": invalid ELF header"},
        {"no entry", HZ_STAND_IN_NO_ENTRY, ": undefined symbol: hzPdfPrintModule"},
        {"another version", HZ_STAND_IN_OTHER_VERSION,
         ": a module of another version (" + otherVersion + ", this program needs " +
             std::to_string(pdfPrintModuleVersion) + ")"},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir.path("copy/lib"));
        std::string path = HZ_MODULE_DIR "/" HZ_PDF_PRINT_MODULE;
        if (c.module != nullptr) {
            fs::create_directories(besides);
            path = besides + "/" HZ_PDF_PRINT_MODULE;
            if (*c.module) fs::copy_file(c.module, path);
            else writeFile(path, std::string(200, 'x') + "\nno machine code in here\n");
        }
        fs::remove(dir.path("taken"));
        writeFile(dir.path("keys"), std::string(editorPrints) + "key 27\n");
        ProgramRun batch = runProgram({bin + "/hzpcl", "-fCCLIB.16", "in.txt"}, settings("pdf", false));
        ProgramRun editor = runProgram({bin + "/hzedit", "in.txt"}, settings("pdf", false));
        EXPECT_EQ(batch.exitStatus, 1) << c.name;
        EXPECT_EQ(batch.err, "PRN: cannot print as PDF: " + path + c.reason + "\n") << c.name;
        EXPECT_EQ(editor.exitStatus, 1) << c.name;
        EXPECT_EQ(editor.err, "hzedit: a print did not reach the printer: cannot print as PDF: " + path + c.reason + "\n")
            << c.name;
        EXPECT_FALSE(fs::exists(dir.path("taken"))) << c.name << ": lp ran";
    }
}

}  // namespace
