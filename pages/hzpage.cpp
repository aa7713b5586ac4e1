// hzpage: a suite printer stream (hzpcl, hzepson, hzescpos, hzedit's print)
// turned back into pages, as a PDF or one PNG a page. A piped stream is first
// spooled whole so it fails before any output opens. Reports "%s: %s\n", exit
// 1 (2 after usage); a fault keeps the pages before it in a complete document
// and names its byte offset. An output appears only complete, never empty.
#include <fcntl.h>
#include <getopt.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/output_file.h"
#include "platform/same_file.h"
#include "pages/page_render.h"
#include "pages/paper_size.h"
#include "pages/printer_pages.h"
#include "platform/exit_status.h"
#include "platform/standard_options.h"
#include "platform/write_all.h"

namespace {

constexpr size_t blockSize = 64 * 1024;  // bytes of the stream read at a time
constexpr long progressAfterMs = 1000;   // a run shorter than this shows no progress
constexpr long progressStepMs = 200;

struct Run {
    std::string inputName;        // as reported: the file's name, or "standard input"
    std::string outputName;       // "-" for standard output
    bool png = false;             // one PNG a page rather than a PDF
    Paper paper;
    int input = -1;
    OutputFile output;            // the PDF, or the PNG being written
    int outputError = 0;          // errno of the first failed write
    std::string failedOutput;     // the file it failed on
    std::string outputProblem;    // what failed, when errno does not tell it
    PdfDocument document;
    PageReader reader;
    bool progress = false;        // standard error is a terminal
    bool progressShown = false;
    long startMs = 0, lastProgressMs = 0;
};

Run run;

// For the signal handler to remove.
char pendingTemporary[PATH_MAX];

void noteTemporary(const OutputFile& file) {
    const std::string& path = file.renamed ? file.path : std::string();
    std::snprintf(pendingTemporary, sizeof pendingTemporary, "%s", path.c_str());
}

void removeTemporaryAndDie(int signal) {
    if (pendingTemporary[0] != '\0') ::unlink(pendingTemporary);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

long nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

constexpr char usageText[] =
    "Usage: hzpage [-o OUTPUT] [--paper letter|a4] [FILE]\n"
    "Shows the pages of a printer stream of hzpcl, hzepson, hzescpos or hzedit (PCL,\n"
    "Epson or ESC/POS: a receipt is one page as long as the print), read from FILE\n"
    "or standard input, as a PDF or as PNG images.\n"
    "\n"
    "  -o OUTPUT  a PDF file (standard output), or NAME.png for one PNG a page:\n"
    "             NAME-1.png, NAME-2.png, ... (also --output OUTPUT)\n"
    "  --paper P  the paper P, letter or a4 (the system's paper, else letter)\n"
    "  --help     show this text and end\n"
    "  --version  show the version and end\n"
    "\n"
    "Environment:\n"
    "  PAPERSIZE  the system's paper, when set (also PAPERCONF, /etc/papersize)\n"
    "\n"
    "See hzpage(1).\n";

constexpr ProgramAbout about = {"hzpage", usageText};

void writeUsage(FILE* to) { std::fputs(usageText, to); }

void report(const std::string& what, const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", what.c_str(), why.c_str());
}

bool endsWithPng(const std::string& name) {
    return name.size() > 4 && ::strcasecmp(name.c_str() + name.size() - 4, ".png") == 0;
}

std::string pngName(const std::string& output, int number) {
    const size_t dot = output.size() - 4;
    return output.substr(0, dot) + "-" + std::to_string(number) + output.substr(dot);
}

// "-" is standard output.
bool overwritesInput(const std::string& name) {
    struct stat output {};
    if (name == "-") return ::fstat(STDOUT_FILENO, &output) == 0 && outputIsAnInput(output, {run.input});
    return outputIsAnInput(name.c_str(), {run.input});
}

void failOutput(const std::string& name, int err) {
    if (run.outputError != 0) return;
    run.outputError = err != 0 ? err : EIO;
    run.failedOutput = name;
}

void noteOverwrite(const std::string& name) {
    if (run.outputError != 0) return;
    run.outputError = EEXIST;
    run.failedOutput = name;
    run.outputProblem = "Output would overwrite an input";
}

void showProgress(bool last) {
    if (!run.progress) return;
    const long now = nowMs();
    if (!last && (now - run.startMs < progressAfterMs || now - run.lastProgressMs < progressStepMs)) return;
    if (last && !run.progressShown) return;
    run.lastProgressMs = now;
    run.progressShown = true;
    std::fprintf(stderr, "\r%s: %d pages done%s", run.inputName.c_str(), run.reader.pagesDone, last ? "\n" : "");
    std::fflush(stderr);
}

bool toOutput(const uint8_t* bytes, size_t size) {
    if (writeOutputFile(run.output, bytes, size)) return true;
    failOutput(run.output.target, run.output.error);
    return false;
}

// Made with the first page, so a stream of no page leaves no file.
bool pdfPage(const PrintedPage& page) {
    if (run.document.pages == 0 && run.output.fd < 0) {
        if (!createOutputFile(run.output, run.outputName)) {
            failOutput(run.outputName, errno);
            return false;
        }
        noteTemporary(run.output);
    }
    if (!addPdfPage(run.document, page)) {
        failOutput(run.outputName, run.output.error);
        return false;
    }
    showProgress(false);
    return true;
}

bool pngPage(const PrintedPage& page) {
    const std::string name = pngName(run.outputName, page.number);
    if (overwritesInput(name)) {
        noteOverwrite(name);
        return false;
    }
    if (!createOutputFile(run.output, name)) {
        failOutput(name, errno);
        return false;
    }
    noteTemporary(run.output);
    const bool drawn = writePagePng(page, toOutput);
    if (!drawn || !commitOutputFile(run.output)) {
        failOutput(name, run.output.error);
        discardOutputFile(run.output);
        pendingTemporary[0] = '\0';
        return false;
    }
    pendingTemporary[0] = '\0';
    showProgress(false);
    return true;
}

bool onPage(const PrintedPage& page) { return run.png ? pngPage(page) : pdfPage(page); }

// Returns the errno of a failed read, 0 when none.
int readStream() {
    static uint8_t block[blockSize];
    for (;;) {
        const ssize_t got = readSome(run.input, block, sizeof block);
        if (got < 0) return errno;
        if (got == 0) return 0;
        if (!readPages(run.reader, block, static_cast<size_t>(got), onPage)) return 0;
    }
}

// A failure counts as the output's (failOutput), as all others do.
void finishPdf() {
    const bool closed = closePdf(run.document);
    if (run.output.fd < 0) return;  // no page: no file
    if (!closed) {
        failOutput(run.outputName, run.output.error);
        discardOutputFile(run.output);
    } else if (!commitOutputFile(run.output)) {
        failOutput(run.outputName, errno);
    }
}

int parseOptions(int argc, char* argv[], std::string& inputFile) {
    static const option longOptions[] = {
        {"output", required_argument, nullptr, 'o'},
        {"paper", required_argument, nullptr, 'p'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'v'},
        {nullptr, 0, nullptr, 0},
    };
    bool paperGiven = false;
    int c;
    while ((c = getopt_long(argc, argv, "o:", longOptions, nullptr)) != -1) {
        switch (c) {
        case 'o': run.outputName = optarg; break;
        case 'p':
            if (!paperNamed(optarg, run.paper)) {
                report("--paper", std::string("unknown paper '") + optarg + "' (letter or a4)");
                return exitUsage;
            }
            paperGiven = true;
            break;
        default:  // --help and --version with other arguments, or an unknown option
            writeUsage(stderr);
            return exitUsage;
        }
    }
    if (argc - optind > 1) {
        writeUsage(stderr);
        return exitUsage;
    }
    inputFile = optind < argc ? argv[optind] : "-";
    if (!paperGiven) run.paper = systemPaper();
    return exitSuccess;
}

bool openInput(const std::string& file) {
    if (file == "-") {
        run.inputName = "standard input";
        run.input = STDIN_FILENO;
        return true;
    }
    run.inputName = file;
    run.input = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (run.input < 0) return false;
    struct stat info {};
    if (::fstat(run.input, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(run.input);
        errno = EISDIR;
        return false;
    }
    return true;
}

bool noPage(const PrintedPage&) { return true; }

// A pipe is read whole into an unnamed file under $TMPDIR, so a read failure
// or a stream too large fails before any output opens; only the part before a
// fault is copied. False with errno set and `where` naming what failed.
bool spoolStream(std::string& where) {
    struct stat info {};
    if (::fstat(run.input, &info) != 0 || S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) return true;
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string folder = tmpdir && *tmpdir ? tmpdir : "/tmp";
    int spool = -1;
#ifdef O_TMPFILE
    spool = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (spool < 0) {
        std::string name = folder + "/.hzpage-XXXXXX";
        spool = ::mkostemp(name.data(), O_CLOEXEC);
        if (spool >= 0) ::unlink(name.c_str());
    }
    if (spool < 0) {
        where = folder;
        return false;
    }
    static PageReader checking;
    startPages(checking, run.paper);
    static uint8_t block[blockSize];
    bool going = true;
    while (going) {
        const ssize_t got = readSome(run.input, block, sizeof block);
        if (got < 0) {
            where = run.inputName;
            const int error = errno;
            ::close(spool);
            errno = error;
            return false;
        }
        if (got == 0) break;
        going = readPages(checking, block, static_cast<size_t>(got), noPage);
        if (!writeAll(spool, block, static_cast<size_t>(got))) {
            where = folder;
            const int error = errno;
            ::close(spool);
            errno = error;
            return false;
        }
    }
    if (run.input != STDIN_FILENO) ::close(run.input);
    run.input = spool;
    return ::lseek(spool, 0, SEEK_SET) == 0 || (where = folder, false);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (auto status = answerStandardOption(about, argc, argv)) return *status;
    run.outputName = "-";
    std::string inputFile;
    if (int status = parseOptions(argc, argv, inputFile); status != exitSuccess) return status;
    run.png = endsWithPng(run.outputName);
    if (inputFile == "-" && ::isatty(STDIN_FILENO)) {
        // Printer bytes are not typed: without a FILE the stream comes through a pipe.
        writeUsage(stderr);
        return exitUsage;
    }
    if (!run.png && run.outputName == "-" && ::isatty(STDOUT_FILENO)) {
        report("standard output", "a terminal takes no PDF: give -o OUTPUT, or send it to a file or a pipe");
        return exitFailure;
    }
    if (!openInput(inputFile)) {
        report(inputFile, std::strerror(errno));
        return exitFailure;
    }
    // Existing PNG pages are checked first, so none is written before one turns
    // out to be the stream.
    for (int page = 1; run.png; ++page) {
        const std::string name = pngName(run.outputName, page);
        struct stat there {};
        if (::stat(name.c_str(), &there) != 0) break;
        if (overwritesInput(name)) {
            report(name, "Output would overwrite an input");
            return exitFailure;
        }
    }
    if (!run.png && overwritesInput(run.outputName)) {
        report(run.outputName == "-" ? "standard output" : run.outputName, "Output would overwrite an input");
        return exitFailure;
    }

    std::string spoolFailed;
    if (!spoolStream(spoolFailed)) {
        report(spoolFailed, std::strerror(errno));
        return exitFailure;
    }

    for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, removeTemporaryAndDie);
    run.progress = ::isatty(STDERR_FILENO);
    run.startMs = nowMs();
    startPages(run.reader, run.paper);
    openPdf(run.document, run.paper, toOutput);

    const int readError = readStream();
    endPages(run.reader, onPage);  // the sheet in progress, also after a fault
    if (!run.png) finishPdf();
    pendingTemporary[0] = '\0';
    showProgress(true);
    if (run.input != STDIN_FILENO) ::close(run.input);

    int status = exitSuccess;
    if (readError != 0) {
        report(run.inputName, std::strerror(readError));
        status = exitFailure;
    } else if (run.reader.fault.found) {
        report(run.inputName, describeFault(run.reader.fault));
        status = exitFailure;
    } else if (run.reader.pagesDone == 0) {
        report(run.inputName, "the stream prints no page");
        status = exitFailure;
    }
    if (run.outputError != 0) {
        report(run.failedOutput == "-" ? "standard output" : run.failedOutput,
               run.outputProblem.empty() ? std::strerror(run.outputError) : run.outputProblem);
        status = exitFailure;
    }
    return status;
}
