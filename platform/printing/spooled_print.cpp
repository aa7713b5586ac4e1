// A print through the spooler, raw or as PDF: in pdf form the bytes go through
// the module's page reader and each finished page goes to lp, started with the
// first. A failure marks the print failed and drops the rest; bytes outside the
// printer's language end reading (`fault`), the pages before still go out.
#include "platform/printing/spooled_print.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "font/installation.h"
#include "platform/pdf_print_module.h"
#include "text/shown_value.h"

namespace {

// Never unloaded: sanitizer reports and cairo's exit work may still point into
// its code.
struct PdfModule {
    const HzPdfPrintModule* table = nullptr;  // its functions, once loaded
};

PdfModule pdfModule;

// Relative to the executable's folder, else the built-in one. Always a full path,
// so LD_LIBRARY_PATH never chooses what code draws a print.
std::string pdfModulePath() {
    std::string path = installedFile(HZ_PDF_PRINT_MODULE, HZ_MODULE_FROM_BIN, HZ_MODULE_DIR);
    return path.empty() ? HZ_MODULE_DIR "/" HZ_PDF_PRINT_MODULE : path;
}

bool loadPdfModule(std::string& problem) {
    if (pdfModule.table != nullptr) return true;
    const std::string path = pdfModulePath();
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto entry = handle != nullptr ? reinterpret_cast<HzPdfPrintEntry>(::dlsym(handle, pdfPrintEntryName)) : nullptr;
    if (entry == nullptr) {
        const char* why = ::dlerror();
        problem = why != nullptr ? why : path + ": cannot be loaded";
        return false;
    }
    const HzPdfPrintModule* table = entry();
    if (table == nullptr || table->version != pdfPrintModuleVersion) {
        problem = path + ": a module of another version (" + (table ? std::to_string(table->version) : "none") +
                  ", this program needs " + std::to_string(pdfPrintModuleVersion) + ")";
        return false;
    }
    pdfModule.table = table;
    return true;
}

struct FormName {
    const char* name;
    PrintForm form;
};
constexpr FormName formNames[] = {{"raw", PrintForm::raw}, {"pdf", PrintForm::pdf}};

// lp starts at the first PDF byte.
bool toSpooler(SpooledPrint& print, const uint8_t* bytes, size_t size) {
    if (print.failed) return false;
    if (!print.started) {
        print.started = true;
        if (!startSpoolerJob(print.job, print.quiet, false, print.title)) {
            print.failed = true;
            return false;
        }
    }
    if (!spoolerWrite(print.job, bytes, size, print.writeTimeoutMs)) print.failed = true;
    return !print.failed;
}

int toSpoolerSink(void* print, const uint8_t* bytes, size_t size) {
    return toSpooler(*static_cast<SpooledPrint*>(print), bytes, size) ? 1 : 0;
}

void noteFault(SpooledPrint& print) {
    const char* fault = pdfModule.table->fault(print.pdf.get());
    if (fault != nullptr && print.fault.empty()) print.fault = fault;
}

}  // namespace

void EndPdfPrint::operator()(HzPdfPrint* print) const { pdfModule.table->end(print); }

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
    problem = "HZ_PRINT_AS: unknown value '" + shownValue(value) + "' (raw or pdf)";
    return false;
}

bool startSpooledPrint(SpooledPrint& print, PrintForm form, bool quiet, int writeTimeoutMs,
                       const std::string& title) {
    print = SpooledPrint{};
    print.form = form;
    print.quiet = quiet;
    print.writeTimeoutMs = writeTimeoutMs;
    print.title = title;
    if (form == PrintForm::raw) {
        print.started = startSpoolerJob(print.job, quiet, true, title);
        return print.started;
    }
    if (!spoolerPresent()) {
        errno = ENOENT;
        return false;
    }
    if (!loadPdfModule(print.fault)) {
        errno = ENOEXEC;
        return false;
    }
    print.pdf.reset(pdfModule.table->start(toSpoolerSink, &print));
    if (!print.pdf) errno = ENOMEM;
    return print.pdf != nullptr;
}

bool spooledPrintWrite(SpooledPrint& print, const void* bytes, size_t size) {
    if (print.failed || !print.fault.empty()) return false;
    const auto* data = static_cast<const uint8_t*>(bytes);
    if (print.form == PrintForm::raw) {
        if (!spoolerWrite(print.job, data, size, print.writeTimeoutMs)) print.failed = true;
        return !print.failed;
    }
    if (!pdfModule.table->push(print.pdf.get(), data, size)) noteFault(print);
    return !print.failed && print.fault.empty();
}

bool finishSpooledPrint(SpooledPrint& print, int timeoutMs) {
    if (print.form == PrintForm::pdf && print.pdf) {
        // The pages before a fault still go out as a whole document.
        if (!pdfModule.table->finish(print.pdf.get())) noteFault(print);
        print.pdf.reset();
    }
    const bool whole = !print.failed && print.fault.empty();
    if (!print.started) return print.form == PrintForm::pdf && whole;
    const bool accepted = finishSpoolerJob(print.job, timeoutMs);
    print.started = false;
    return accepted && whole;
}
