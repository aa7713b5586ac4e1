/*
 * Joins a page reader to a PDF document, so each sheet the reader completes is added to the
 * document at once.
 */
#include "pages/pdf_print.h"

#include <utility>

namespace {

PageSink pagesInto(PdfDocument& document) {
    return [&document](const PrintedPage& page) { return addPdfPage(document, page); };
}

}  // namespace

void startPdfPrint(PdfPrint& print, const Paper& paper, ByteSink sink) {
    startPages(print.reader, paper);
    openPdf(print.document, paper, std::move(sink));
}

bool pushPdfPrint(PdfPrint& print, const uint8_t* bytes, size_t size) {
    return readPages(print.reader, bytes, size, pagesInto(print.document));
}

bool finishPdfPrint(PdfPrint& print) {
    const bool read = endPages(print.reader, pagesInto(print.document));
    // Closed even after a failed read; calling it inside the && below would skip it then.
    const bool written = closePdf(print.document);
    return read && written;
}
