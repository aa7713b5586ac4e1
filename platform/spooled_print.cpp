// A print through the spooler, raw or as PDF. In the pdf form the print's
// bytes go through the page reader as they come; each finished page comes
// out as PDF bytes, and those go to lp, which is started with the first.
//
// Error policy: as the spooler's: a failure marks the print failed, drops
// the rest and is returned; nothing is reported here. Bytes that leave the
// printer's language end the reading (`fault`), and the pages before them
// still go to lp as a whole document.
#include "platform/spooled_print.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pages/paper_size.h"
#include "pages/pdf_print.h"

namespace {

struct FormName {
    const char* name;
    PrintForm form;
};
constexpr FormName formNames[] = {{"raw", PrintForm::raw}, {"pdf", PrintForm::pdf}};

// Where the PDF's bytes go: lp, started at the first of them.
bool toSpooler(SpooledPrint& print, const uint8_t* bytes, size_t size) {
    if (print.failed) return false;
    if (!print.started) {
        print.started = true;
        if (!startSpoolerJob(print.job, print.quiet, false)) {
            print.failed = true;
            return false;
        }
    }
    if (!spoolerWrite(print.job, bytes, size, print.writeTimeoutMs)) print.failed = true;
    return !print.failed;
}

void noteFault(SpooledPrint& print) {
    const StreamFault& fault = print.pdf->reader.fault;
    if (fault.found && print.fault.empty())
        print.fault = "byte " + std::to_string(fault.offset) + ": " + fault.what;
}

}  // namespace

SpooledPrint::SpooledPrint() = default;
SpooledPrint::SpooledPrint(SpooledPrint&&) noexcept = default;
SpooledPrint& SpooledPrint::operator=(SpooledPrint&&) noexcept = default;
SpooledPrint::~SpooledPrint() = default;

bool readPrintForm(PrintForm& form, std::string& problem) {
    const char* value = std::getenv("HZ_PRINT_AS");
    if (value == nullptr || *value == '\0') {
        form = PrintForm::raw;
        return true;
    }
    for (const FormName& f : formNames) {
        if (std::strcmp(value, f.name) != 0) continue;
        form = f.form;
        return true;
    }
    problem = std::string("HZ_PRINT_AS: unknown value '") + value + "' (raw or pdf)";
    return false;
}

bool startSpooledPrint(SpooledPrint& print, PrintForm form, bool quiet, int writeTimeoutMs) {
    print = SpooledPrint{};
    print.form = form;
    print.quiet = quiet;
    print.writeTimeoutMs = writeTimeoutMs;
    if (form == PrintForm::raw) {
        print.started = startSpoolerJob(print.job, quiet, true);
        return print.started;
    }
    if (!spoolerPresent()) {
        errno = ENOENT;
        return false;
    }
    print.pdf = std::make_unique<PdfPrint>();
    SpooledPrint* self = &print;
    startPdfPrint(*print.pdf, systemPaper(),
                  [self](const uint8_t* bytes, size_t size) { return toSpooler(*self, bytes, size); });
    return true;
}

bool spooledPrintWrite(SpooledPrint& print, const void* bytes, size_t size) {
    if (print.failed || !print.fault.empty()) return false;
    const auto* data = static_cast<const uint8_t*>(bytes);
    if (print.form == PrintForm::raw) {
        if (!spoolerWrite(print.job, data, size, print.writeTimeoutMs)) print.failed = true;
        return !print.failed;
    }
    if (!pushPdfPrint(*print.pdf, data, size)) noteFault(print);
    return !print.failed && print.fault.empty();
}

bool finishSpooledPrint(SpooledPrint& print, int timeoutMs) {
    if (print.form == PrintForm::pdf && print.pdf) {
        // The pages before a fault still go out as a whole document.
        if (!finishPdfPrint(*print.pdf)) noteFault(print);
        print.pdf.reset();
    }
    const bool whole = !print.failed && print.fault.empty();
    if (!print.started) return print.form == PrintForm::pdf && whole;
    const bool accepted = finishSpoolerJob(print.job, timeoutMs);
    print.started = false;
    return accepted && whole;
}
