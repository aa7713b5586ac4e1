// Printing as PDF, as a module of its own (hz-pdf-print.so) that a printing
// program loads only when a print asks for PDF. Drawing pages takes cairo
// and libpaper, two dozen shared libraries in all: linked into the batch
// printers and the editor, every run would load them, start later and hold
// more memory, though only HZ_PRINT_AS=pdf through the spooler uses them.
//
// The program and the module share nothing but this table of C functions
// and plain types, so neither depends on how the other was compiled. The
// module's one exported symbol, `hzPdfPrintModule` (pdfPrintEntryName),
// returns the table; a program uses it only when its `version` is the
// pdfPrintModuleVersion it was built with.
//
// Order of calls: start; push with each piece of the print, as it comes;
// finish; fault, when push or finish returned 0, for the reason; end, which
// frees the print. The PDF's bytes go to the sink during push and finish, a
// page at a time. The pages are on the system's paper (libpaper), else
// letter. Nothing here prints, exits or throws.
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
    // The last page and the end of the document, nothing at all for a print
    // of no page; 1 when the whole print was read and its PDF written. After
    // a fault the pages before it still make a whole document.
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
