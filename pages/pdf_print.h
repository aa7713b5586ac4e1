// Printing as PDF: one print's printer bytes, read as the printer would, made
// into one PDF for a spooler, each page sent to the sink as its sheet is done.
// Order: startPdfPrint, pushPdfPrint per piece, finishPdfPrint. The record
// must not move from start to finish. Nothing here prints or exits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pages/page_render.h"
#include "pages/paper_size.h"
#include "pages/printer_pages.h"

struct PdfPrint {
    PageReader reader;      // the sheets of the print, and a fault of its bytes
    PdfDocument document;   // their PDF
};

void startPdfPrint(PdfPrint& print, const Paper& paper, ByteSink sink);

// False once the bytes have left the printer's language (print.reader.fault)
// or the sink has failed.
bool pushPdfPrint(PdfPrint& print, const uint8_t* bytes, size_t size);

// True when the whole print was read and its PDF sent; a print of no page
// writes nothing, and after a fault the earlier pages still make a document.
bool finishPdfPrint(PdfPrint& print);
