// Printing as PDF in a module of its own (hz-pdf-print.so), loaded only for
// HZ_PRINT_AS=pdf: cairo and libpaper pull in two dozen libraries that every
// run would otherwise load. The sides share only this C table, so neither
// depends on how the other was compiled; it is found by `hzPdfPrintModule`
// (pdfPrintEntryName) and used only when its `version` matches. Order: start,
// push per piece, finish, fault (after a 0) for the reason, end. PDF goes to
// the sink a page at a time, on the system's paper (libpaper), else letter.
// Nothing here prints, exits or throws.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

struct HzPdfPrint;  // one print being made, the module's own

// Takes the next bytes of the PDF; returns 0 when they could not be written.
typedef int (*HzPdfSink)(void* context, const uint8_t* bytes, size_t size);

struct HzPdfPrintModule {
    uint32_t version;  // pdfPrintModuleVersion of the module's build
    // A new print whose PDF goes to sink(context, ...); null when memory runs out.
    HzPdfPrint* (*start)(HzPdfSink sink, void* context);
    // The next bytes of the print; 0 once they have left the printer's
    // language or the sink has failed (the rest is not read).
    int (*push)(HzPdfPrint* print, const uint8_t* bytes, size_t size);
    // 1 when the whole print was read and written; a print of no page writes
    // nothing, and after a fault the earlier pages still make a document.
    int (*finish)(HzPdfPrint* print);
    // Why the bytes are no printer stream, "byte N: what", valid until end;
    // null when they are one.
    const char* (*fault)(HzPdfPrint* print);
    void (*end)(HzPdfPrint* print);
};

typedef const HzPdfPrintModule* (*HzPdfPrintEntry)(void);

}  // extern "C"

// Raised whenever the table or the meaning of a call changes.
constexpr uint32_t pdfPrintModuleVersion = 1;
constexpr const char* pdfPrintEntryName = "hzPdfPrintModule";
