#include "platform/printing/devices.h"

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/console/cp437.h"
#include "platform/write_all.h"

namespace {

bool isPrinterName(const char* name) {
    return ::strcasecmp(name, "PRN") == 0 || ::strcasecmp(name, "LPT1") == 0;
}

// fopen(name, "wb"), without the stdio buffer we would only copy through. A
// FIFO that nobody reads is refused (ENXIO) rather than waited for; what
// was opened then writes as usual, waiting for a slow reader.
int createFile(const char* name) {
    int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd >= 0) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

void noteFailure(OutputDevice& device, int err) {
    if (device.error == 0) device.error = err != 0 ? err : EIO;
}

// A spooled print that failed: EPROTO when its bytes could not be made a
// PDF, with the report saying why, else EIO (lp failed or stopped reading).
void noteSpoolerFailure(OutputDevice& device) {
    noteFailure(device, device.print.fault.empty() ? EIO : EPROTO);
}

// The report of a print as PDF that cannot be made, when that is what failed.
void reportPdfFault(OutputDevice& device) {
    if (!device.print.fault.empty()) device.report = device.name + ": " + pdfProblem(device.print);
}

void writeToDevice(OutputDevice& device, const uint8_t* bytes, size_t size) {
    if (!writeAll(device.fd, bytes, size)) noteFailure(device, errno);
}

}  // namespace

bool isConsoleName(const char* name) { return ::strcasecmp(name, "CON") == 0; }

bool outputDeviceFile(const char* name, struct stat& info) {
    struct stat found {};
    bool there = false;
    if (isPrinterName(name)) {
        const char* printer = std::getenv("HZ_PRINTER");
        there = printer != nullptr && printer[0] != '\0' && ::stat(printer, &found) == 0;
    } else if (isConsoleName(name)) {
        there = ::fstat(STDOUT_FILENO, &found) == 0;
    } else {
        there = ::stat(name, &found) == 0;
    }
    if (!there || !S_ISREG(found.st_mode)) return false;
    info = found;
    return true;
}

bool openOutputDevice(OutputDevice& device, const char* name, const std::string& jobTitle) {
    device = OutputDevice{};
    // A reader that goes away is a failed write ("Broken pipe"), reported
    // as every other one, not a death without a word.
    ::signal(SIGPIPE, SIG_IGN);

    if (isPrinterName(name)) {
        // A mistyped setting is refused whichever way the printer goes.
        PrintForm form = PrintForm::raw;
        if (!readPrintForm(form, device.report)) {
            errno = EINVAL;
            return false;
        }
        const char* printer = std::getenv("HZ_PRINTER");
        if (printer != nullptr && printer[0] != '\0') {
            device.fd = createFile(printer);
            return device.fd >= 0;
        }
        device.name = name;
        if (!startSpooledPrint(device.print, form, false, spoolerTimeoutMs, jobTitle)) {
            reportPdfFault(device);
            return false;
        }
        device.spooled = true;
        return true;
    }
    if (isConsoleName(name)) {
        if (::fcntl(STDOUT_FILENO, F_GETFD) < 0) return false;  // closed: EBADF
        device.fd = STDOUT_FILENO;
        device.console = true;
        device.consoleUtf8 = consoleWantsUtf8();
        return true;
    }
    device.fd = createFile(name);
    return device.fd >= 0;
}

void writeOutputDevice(OutputDevice& device, const void* bytes, size_t size) {
    if (device.error != 0 || size == 0) return;
    const auto* data = static_cast<const uint8_t*>(bytes);
    if (device.spooled) {
        if (!spooledPrintWrite(device.print, data, size)) noteSpoolerFailure(device);
        return;
    }
    if (device.fd < 0) {
        noteFailure(device, EBADF);
        return;
    }
    if (device.consoleUtf8) {
        device.shown.clear();
        appendConsoleBytes(device.shown, data, size, true);
        writeToDevice(device, reinterpret_cast<const uint8_t*>(device.shown.data()), device.shown.size());
        return;
    }
    writeToDevice(device, data, size);
}

bool closeOutputDevice(OutputDevice& device) {
    if (device.spooled) {
        // The job ends here even after a failed write: lp must be reaped.
        if (!finishSpooledPrint(device.print, spoolerTimeoutMs)) noteSpoolerFailure(device);
        reportPdfFault(device);
        device.spooled = false;
    } else if (device.fd >= 0 && !device.console) {
        if (::close(device.fd) != 0) noteFailure(device, errno);
    }
    device.fd = -1;
    if (device.error == 0) return true;
    errno = device.error;
    return false;
}
