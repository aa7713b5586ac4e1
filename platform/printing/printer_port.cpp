// The editor's BIOS printer service, one byte a call. A job runs from its first
// byte to printerEndJob, buffered and handed on in large pieces: appended to
// HZ_PRINTER (read per job), else one spooler job in the HZ_PRINT_AS form. A
// printer that fails or stalls is dropped for the job, silently and within a
// few seconds, as DOS went on with a switched-off printer; the first reason is
// kept so the program can report it after leaving graphics mode.
#include "platform/printing/printer_port.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/printing/spooled_print.h"
#include "platform/write_all.h"

namespace {

constexpr size_t pieceSize = 64 * 1024;  // bytes gathered before they are handed on
constexpr int statusReady = 0x90;         // not busy, selected
constexpr int statusIoError = 0x08;

enum class Sink { none, file, spooler };

struct PrinterPort {
    bool jobOpen = false;       // a byte has been written since the last printerEndJob
    Sink sink = Sink::none;     // where this job's bytes go; none: dropped
    int fd = -1;                // Sink::file: HZ_PRINTER, opened for appending
    SpooledPrint spooler;       // Sink::spooler
    std::vector<uint8_t> pending;  // bytes not yet handed on
    std::string path;           // Sink::file: HZ_PRINTER as it was at the job's start
    std::string problem;        // why a print did not reach the printer, the first since it was taken
    std::string title;          // the spooler's name for the jobs
    int writeWaitMs = 5000;
    int finishWaitMs = 5000;
    bool exitHookInstalled = false;
};

// The PC's one printer port.
PrinterPort P;

void noteProblem(const std::string& why) {
    if (P.problem.empty()) P.problem = why;
}

// For the spooler it is asked once lp has ended, so lp's own words can follow.
void noteFailedWrite(Sink sink) {
    if (sink == Sink::file) {
        noteProblem(P.path + ": " + (errno == EAGAIN ? "the printer stopped taking bytes" : std::strerror(errno)));
        return;
    }
    if (!P.spooler.fault.empty()) return noteProblem(pdfProblem(P.spooler));
    const std::string& said = P.spooler.job.message;
    noteProblem(said.empty() ? "lp did not take the job" : "lp did not take the job: " + said);
}

void dropSink() {
    if (P.sink == Sink::file && P.fd >= 0) ::close(P.fd);
    if (P.sink == Sink::spooler) finishSpooledPrint(P.spooler, 0);
    P.fd = -1;
    P.sink = Sink::none;
}

void flushPending() {
    if (P.pending.empty()) return;
    bool ok = true;
    // HZ_PRINTER is opened non-blocking, so a device that stops taking
    // bytes is given up after the wait instead of holding the editor.
    if (P.sink == Sink::file) ok = writeAll(P.fd, P.pending.data(), P.pending.size(), P.writeWaitMs);
    else if (P.sink == Sink::spooler) ok = spooledPrintWrite(P.spooler, P.pending.data(), P.pending.size());
    P.pending.clear();
    if (!ok) {
        const Sink failed = P.sink;
        const int err = errno;
        dropSink();
        errno = err;
        noteFailedWrite(failed);
    }
}

void endJobAtExit() { printerEndJob(); }

void startJob() {
    P.jobOpen = true;
    P.pending.clear();
    P.pending.reserve(pieceSize);
    if (!P.exitHookInstalled) {
        std::atexit(endJobAtExit);
        P.exitHookInstalled = true;
    }
    // A printer pipe or device whose reader goes away must show as a failed
    // write, not end the editor with the user's text.
    ::signal(SIGPIPE, SIG_IGN);
    const char* path = std::getenv("HZ_PRINTER");
    if (path && *path) {
        P.path = path;
        P.fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
        P.sink = P.fd >= 0 ? Sink::file : Sink::none;
        if (P.fd < 0) noteProblem(P.path + ": " + std::strerror(errno));
        return;
    }
    // An unknown HZ_PRINT_AS has ended the editor before graphics; here it
    // can only drop the job.
    PrintForm form = PrintForm::raw;
    std::string problem;
    const bool started = readPrintForm(form, problem) && startSpooledPrint(P.spooler, form, true, P.writeWaitMs, P.title);
    P.sink = started ? Sink::spooler : Sink::none;
    if (!started)
        noteProblem(!problem.empty()             ? problem
                    : !P.spooler.fault.empty()   ? pdfProblem(P.spooler)
                    : errno == ENOENT            ? "no spooler: lp is not on the PATH"
                                                 : std::string("lp cannot be started: ") + std::strerror(errno));
}

}  // namespace

void setPrintTitle(const std::string& title) { P.title = title; }

// A test hook (printer_port_test_hooks.h): the tests' printers stop taking
// bytes on purpose, and wait less than a user's would.
void setPrinterWaitsForTest(int writeMs, int finishMs) {
    P.writeWaitMs = writeMs;
    P.finishWaitMs = finishMs;
}

int biosPrinterWrite(uint8_t byte) {
    if (!P.jobOpen) startJob();
    if (P.sink == Sink::none) return statusIoError;
    P.pending.push_back(byte);
    if (P.pending.size() >= pieceSize) flushPending();
    return P.sink == Sink::none ? statusIoError : statusReady;
}

void printerEndJob() {
    if (!P.jobOpen) return;
    flushPending();
    if (P.sink == Sink::file && ::close(P.fd) != 0) noteFailedWrite(Sink::file);
    if (P.sink == Sink::spooler && !finishSpooledPrint(P.spooler, P.finishWaitMs)) noteFailedWrite(Sink::spooler);
    P.fd = -1;
    P.sink = Sink::none;
    P.jobOpen = false;
    P.pending.clear();
}

std::string takePrinterProblem() {
    std::string problem;
    problem.swap(P.problem);
    return problem;
}
