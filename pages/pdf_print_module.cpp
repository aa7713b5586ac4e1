// The module hz-pdf-print.so: pdf_print.h behind the C table of
// pdf_print_module.h. No exception may leave it, as its caller is C: one that
// would (memory ran out) becomes a failed call.
#include "platform/pdf_print_module.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "pages/paper_size.h"
#include "pages/pdf_print.h"

struct HzPdfPrint {
    PdfPrint print;     // the pages being made
    std::string fault;  // the text fault() hands out
};

namespace {

HzPdfPrint* start(HzPdfSink sink, void* context) noexcept {
    try {
        auto made = std::make_unique<HzPdfPrint>();
        startPdfPrint(made->print, systemPaper(),
                      [sink, context](const uint8_t* bytes, size_t size) { return sink(context, bytes, size) != 0; });
        return made.release();
    } catch (...) {
        return nullptr;
    }
}

int push(HzPdfPrint* print, const uint8_t* bytes, size_t size) noexcept {
    try {
        return pushPdfPrint(print->print, bytes, size) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int finish(HzPdfPrint* print) noexcept {
    try {
        return finishPdfPrint(print->print) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

const char* fault(HzPdfPrint* print) noexcept {
    const StreamFault& found = print->print.reader.fault;
    if (!found.found) return nullptr;
    try {
        if (print->fault.empty()) print->fault = describeFault(found);
        return print->fault.c_str();
    } catch (...) {
        return "the reason does not fit in memory";
    }
}

void end(HzPdfPrint* print) noexcept { delete print; }

constexpr HzPdfPrintModule table = {pdfPrintModuleVersion, start, push, finish, fault, end};

}  // namespace

extern "C" __attribute__((visibility("default"))) const HzPdfPrintModule* hzPdfPrintModule() { return &table; }

// The program looks the entry up by its name.
static_assert(std::string_view(pdfPrintEntryName) == "hzPdfPrintModule");
static_assert(std::is_same_v<decltype(&hzPdfPrintModule), HzPdfPrintEntry>);
